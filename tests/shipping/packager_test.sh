#!/usr/bin/env bash
# packager_test.sh <java> <veltrix-packager.jar> <launcher stamped for the archive> <archive>
#                  <stand-in javaw.exe> <wine-session.sh> <wine prefix> <work dir>
# The packager as a shipper runs it: its veltrix.exe is byte for byte the
# build's launcher stamped for the same archive, two runs in two time zones
# give the same ZIP, and the installation starts under Wine: past the
# archive check with its own archive, stopped by it with another.
set -euo pipefail
java=$1 packager=$2 stamped=$3 archive=$4 standin=$5 session=$6 prefix=$7 work=$(realpath -m "$8")
rm -rf "$work"
mkdir -p "$work/runtime/bin"
cp "$standin" "$work/runtime/bin/javaw.exe"

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

# The two runs in time zones on either side of UTC: the ZIP's bytes must not follow them.
zones=(unused America/New_York Asia/Tokyo)
for run in 1 2; do
  echo "=== packager run $run, TZ=${zones[$run]}"
  TZ=${zones[$run]} "$java" -jar "$packager" --archive "$archive" --runtime "$work/runtime" \
      --output "$work/out$run" --zip "$work/veltrix-$run.zip" | tee "$work/out$run.txt"
done
digest=$(md5sum "$archive" | cut -c1-32)
printf '%s\n' veltrix.exe libs/veltrix.jar 'runtime/ (1 files)' "zip: $work/veltrix-1.zip" "md5: $digest" \
  > "$work/expected.txt"
check diff "$work/expected.txt" "$work/out1.txt"

echo "=== veltrix.exe against the build's launcher stamped for the same archive"
if cmp "$stamped" "$work/out1/veltrix.exe"; then
  echo "byte-identical: $(wc -c < "$stamped") bytes, $stamped"
else
  echo "FAIL: the packager's veltrix.exe differs from $stamped"; fail=1
fi
check cmp "$archive" "$work/out1/libs/veltrix.jar"
check cmp "$standin" "$work/out1/runtime/bin/javaw.exe"

echo "=== two runs in two time zones give the same ZIP, holding the tree"
check cmp "$work/veltrix-1.zip" "$work/veltrix-2.zip"
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$work/veltrix-1.zip")
check diff -r "$work/out1" "$work/unzipped"

# run_launcher <installation>: runs its veltrix.exe under Wine from that
# directory, the stand-in recording its start and playing an application
# that presents the token and closes.
run_launcher() {
  local dir=$1
  rm -f "$work/record.txt"
  (cd "$dir" && VELTRIX_STANDIN_RECORD="Z:${work//\//\\}\\record.txt" VELTRIX_STANDIN_CONNECT=1 \
     timeout 60 sh "$session" "$prefix" run ./veltrix.exe >"$work/stdout.txt" 2>"$work/stderr.txt") || echo "status $?"
  cat "$work/stderr.txt"
}

echo "=== the installation under Wine"
run_launcher "$work/out1"
check grep -q -x 'connection is closed' "$work/stderr.txt"
check test -f "$work/record.txt"

echo "=== another archive in its place"
printf 'another archive\n' > "$work/out2/libs/veltrix.jar"
run_launcher "$work/out2"
check grep -q -x 'cannot run: detect file is damaged' "$work/stderr.txt"
check test ! -e "$work/record.txt"

exit $fail
