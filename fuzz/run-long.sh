#!/usr/bin/env bash
# Runs one fuzz target for as long as asked:
#   bash fuzz/run-long.sh <target> <seconds> [more libFuzzer options]
# e.g. bash fuzz/run-long.sh channel_fuzz 3600
# Builds the target with the fuzz preset (clang, ASan + UBSan) and fuzzes in
# one process, starting from the committed corpus, which it only reads. The
# corpus it grows, any failing input (crash-*, leak-*, timeout-*, oom-*) and
# the whole log go to build/fuzz/long/<target>/; the last lines of the log,
# printed at the end, give the executions per second, the coverage (cov:
# edges, ft: features) and the corpus size. A failing input is replayed by
# running the target with that file as its only argument.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 <target> <seconds> [libFuzzer options]" >&2; exit 2; }
target=$1 seconds=$2
shift 2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "$target"
out=build/fuzz/long/$target
mkdir -p "$out/corpus"
status=0
"build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/" "$@" "$out/corpus" "fuzz/corpus/$target" >"$out/log" 2>&1 || status=$?
tail -n 12 "$out/log"
exit "$status"
