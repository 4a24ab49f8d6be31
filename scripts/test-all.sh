#!/usr/bin/env bash
# Builds and runs every test: the portable core natively (plain and under
# ASan + UBSan), its fuzz targets over their corpora (clang, ASan + UBSan),
# then the Windows build with all its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The native tests and the fuzz targets run side by side. The Windows tests
# run one at a time: Wine, starting two processes at once from two test
# programs, now and then fails a CreateProcessW with an internal error
# (1359), and those tests take seconds, not minutes, anyway.
jobs=$(nproc)
for preset in native native-asan fuzz windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = windows ]; then
    ctest --preset "$preset" -j 1
  else
    ctest --preset "$preset" -j "$jobs"
  fi
done
