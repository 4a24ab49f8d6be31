#!/usr/bin/env bash
# digest_reconfigure_test.sh <source dir> <work dir> <archive>
# One build directory configured in turn with an archive, with no archive,
# and with an explicit digest: each build of veltrix.exe is stamped with the
# digest of that configuration, never with an earlier one. Then the desktop
# notices switched on and off again: the second slot follows, the digest
# stays.
set -euo pipefail
src=$(realpath "$1") work=$(realpath -m "$2") archive=$(realpath "$3")
rm -rf "$work"
build=$work/build
default=28b2316280593899298f108ff0111fb1
explicit=0123456789abcdef0123456789abcdef

fail=0
# stamped_with <configure options...> <expected digest>: configures, builds
# veltrix.exe and compares the digest in its slot.
stamped_with() {
  local expected=${*: -1}
  (cd "$src" && cmake --preset windows -B "$build" -DVELTRIX_TESTS=OFF "${@:1:$#-1}" >/dev/null)
  cmake --build "$build" --target veltrix -j 2 >/dev/null
  local slots
  slots=$(grep -a -o 'VELTRIX_JAR_MD5=[0-9a-f]\{32\}' "$build/veltrix.exe" | cut -d= -f2)
  echo "configured with $*: veltrix.exe holds $slots"
  if [ "$slots" != "$expected" ]; then echo "FAIL: expected $expected"; fail=1; fi
}

stamped_with -DVELTRIX_JAR="$archive" "$(md5sum "$archive" | cut -c1-32)"
stamped_with -DVELTRIX_JAR= "$default"
stamped_with -DEXPECTED_JAR_MD5="$explicit" "$explicit"

# notices_with <configure option> <expected 0 or 1>
notices_with() {
  stamped_with "$1" "$explicit"
  local switch
  switch=$(grep -a -o 'VELTRIX_NOTICES=[01]' "$build/veltrix.exe" | cut -d= -f2)
  echo "configured with $1: the notices slot holds $switch"
  if [ "$switch" != "$2" ]; then echo "FAIL: expected $2"; fail=1; fi
}
notices_with -DVELTRIX_DESKTOP_NOTICES=ON 1
notices_with -DVELTRIX_DESKTOP_NOTICES=OFF 0
exit $fail
