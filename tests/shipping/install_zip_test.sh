#!/usr/bin/env bash
# install_zip_test.sh <source dir> <work dir> <archive> <version>
# The README's shipping commands, as written, on fresh build directories.
set -euo pipefail
src=$(realpath "$1") work=$(realpath -m "$2") archive=$(realpath "$3") version=$4
rm -rf "$work"
mkdir -p "$work/runtime/bin" "$work/runtime/lib/security"
printf '#!/bin/sh\necho runtime\n' > "$work/runtime/bin/javaw.exe"
chmod 755 "$work/runtime/bin/javaw.exe"
printf 'policy\n' > "$work/runtime/lib/security/java.policy"

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

for b in a b; do
  echo "=== build $b"
  (cd "$src" && cmake --preset windows -B "$work/build-$b" -DVELTRIX_TESTS=OFF \
       -DVELTRIX_JAR="$archive" -DVELTRIX_RUNTIME="$work/runtime" >/dev/null)
  cmake --build "$work/build-$b" --target veltrix -j 2 >/dev/null
done

echo "=== two builds in different directories give the same veltrix.exe"
check cmp "$work/build-a/veltrix.exe" "$work/build-b/veltrix.exe"
if grep -q -a -F "$work" "$work/build-a/veltrix.exe"; then echo "FAIL: a build path is in veltrix.exe"; fail=1; fi

echo "=== cmake --install"
cmake --install "$work/build-a" --prefix "$work/install"
(cd "$work/install" && find . -type f | LC_ALL=C sort) > "$work/installed.txt"
cat "$work/installed.txt"
printf '%s\n' ./libs/veltrix.jar ./runtime/bin/javaw.exe ./runtime/lib/security/java.policy ./veltrix.exe \
  > "$work/expected.txt"
check diff "$work/expected.txt" "$work/installed.txt"
check cmp "$archive" "$work/install/libs/veltrix.jar"
check cmp "$work/build-a/veltrix.exe" "$work/install/veltrix.exe"
check cmp "$work/runtime/lib/security/java.policy" "$work/install/runtime/lib/security/java.policy"
check test -x "$work/install/runtime/bin/javaw.exe"
# The launcher accepts exactly the archive installed beside it.
digest=$(md5sum "$work/install/libs/veltrix.jar" | cut -c1-32)
check grep -q -a -F "$digest" "$work/install/veltrix.exe"

echo "=== cpack -G ZIP"
(cd "$work/build-a" && cpack -G ZIP >/dev/null)
zip=$work/build-a/veltrix-$version-win64.zip
check test -f "$zip"
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
check diff -r "$work/install" "$work/unzipped"
check test -x "$work/unzipped/runtime/bin/javaw.exe"

exit $fail
