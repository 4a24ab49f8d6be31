#!/usr/bin/env bash
# Builds and runs every test: the portable core natively (plain and under
# ASan + UBSan), its fuzz targets over their corpora (clang, ASan + UBSan),
# then the Windows build with all its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Tests run side by side as far as they can: those that must run alone (the
# end-to-end areas, each of which stops the Wine session at its end, and
# the shipping builds) say so themselves (RUN_SERIAL).
jobs=$(nproc)
for preset in native native-asan fuzz windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
