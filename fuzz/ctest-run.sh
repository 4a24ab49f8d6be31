#!/bin/sh
# One fuzz target as CTest runs it: every input of its committed corpus, then
# a fixed number of new inputs from a fixed seed.
#   ctest-run.sh <fuzzer> <committed corpus> <scratch directory> <runs>
# New inputs go to the scratch directory (emptied first), never into the
# committed corpus; so does an input that fails, with its crash- name.
set -eu
fuzzer=$1 corpus=$2 work=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/new"
exec "$fuzzer" -seed=1 -runs="$runs" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/new" "$corpus"
