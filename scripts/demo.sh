#!/usr/bin/env bash
# The whole system with a real JVM: builds the demo application into
# veltrix.jar, builds veltrix.exe stamped with that archive's digest, installs
# both with a runtime whose javaw.exe is a bridge to this machine's JDK, runs
# veltrix.exe under Wine and shows what each side did:
#   build/demo/install/veltrix.exe
#   build/demo/install/libs/veltrix.jar        (the demo application, client library inside)
#   build/demo/install/runtime/bin/javaw.exe   (demo/bridge/javaw.exe)
# The application connects, calls keepAlive, asks for its client id, has the
# launcher write a shortcut to its archive on the Wine user's Desktop, and
# ends; the launcher then ends with "connection is closed".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

root=$PWD/build/demo
install=$root/install
jobs=2

echo "=== building the demo application (veltrix.jar, with the client library inside)"
cmake --preset native -B "$root/native" -DVELTRIX_TESTS=OFF >/dev/null
cmake --build "$root/native" --target veltrix_demo -j "$jobs" >/dev/null
jar=$root/native/demo/veltrix.jar

echo "=== the runtime: a bridge from javaw.exe to $(command -v java)"
rm -rf "$root/runtime"
mkdir -p "$root/runtime/bin"
cp demo/bridge/javaw.exe "$root/runtime/bin/javaw.exe"
chmod 755 "$root/runtime/bin/javaw.exe"

echo "=== veltrix.exe stamped with the digest of veltrix.jar ($(md5sum "$jar" | cut -c1-32)), installed"
cmake --preset windows -B "$root/windows" -DVELTRIX_TESTS=OFF \
      -DVELTRIX_JAR="$jar" -DVELTRIX_RUNTIME="$root/runtime" >/dev/null
cmake --build "$root/windows" --target veltrix lnk_read -j "$jobs" >/dev/null
rm -rf "$install"
cmake --install "$root/windows" --prefix "$install" >/dev/null
(cd "$install" && find . -type f | LC_ALL=C sort | sed 's/^/    /')

wine="sh $PWD/scripts/wine-session.sh $root/wineprefix"
$wine start
# Wine links the user's Desktop to the Unix home folder; the demo keeps its
# shortcut inside its own prefix instead.
desktop=$root/wineprefix/drive_c/users/$(id -un)/Desktop
if [ -L "$desktop" ]; then rm "$desktop"; fi
mkdir -p "$desktop"
rm -f "$desktop/veltrix.lnk"

app_log=$root/app.log
rm -f "$app_log" "$root/launcher.err" "$root/launcher.out"
echo "=== running veltrix.exe in $install"
set +e
(cd "$install" && VELTRIX_APP_LOG=$app_log $wine run ./veltrix.exe 2>"$root/launcher.err" >"$root/launcher.out")
status=$?
set -e
# The launcher never waits for the JVM; give the application time to finish its output.
for _ in $(seq 1 100); do
  grep -q '^bridge: java ended' "$app_log" 2>/dev/null && break
  sleep 0.1
done

echo
echo "=== veltrix.exe: standard error (trace lines and notices), exit status $status"
sed 's/^/  | /' "$root/launcher.err"
[ -s "$root/launcher.out" ] && { echo "=== veltrix.exe: standard output"; sed 's/^/  | /' "$root/launcher.out"; }
echo
echo "=== the application (the bridge's and the JVM's output)"
if [ -f "$app_log" ]; then sed 's/^/  | /' "$app_log"; else echo "  | (nothing: javaw.exe was not started)"; fi
echo
lnk=$desktop/veltrix.lnk
echo "=== the shortcut, read by Debian's lnkinfo: $lnk"
if [ -f "$lnk" ]; then lnkinfo "$lnk" | sed 's/^/  | /'; else echo "  | (no shortcut)"; fi
echo
echo "=== the shortcut, read by Wine's shell link object (lnk_read.exe)"
if [ -f "$lnk" ]; then
  $wine run "$root/windows/demo/lnk_read.exe" "C:\\users\\$(id -un)\\Desktop\\veltrix.lnk" | sed 's/^/  | /'
else
  echo "  | (no shortcut)"
fi
$wine stop

# Loud failure when any part did not happen.
problems=()
grep -q 'connection is closed' "$root/launcher.err" || problems+=("the launcher did not end with \"connection is closed\"")
[ "$status" = 0 ] || problems+=("veltrix.exe exit status $status")
grep -q '^bridge: java ended with status 0$' "$app_log" 2>/dev/null ||
  problems+=("the JVM did not run the application to its end (see the application's output above)")
[ -f "$lnk" ] || problems+=("no shortcut on the Desktop")
if ((${#problems[@]})); then
  echo
  printf 'DEMO FAILED: %s\n' "${problems[@]}"
  exit 1
fi
echo
echo "=== demo complete"
