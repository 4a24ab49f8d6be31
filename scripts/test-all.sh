#!/usr/bin/env bash
# Builds and runs every test: the portable core natively (plain and under
# ASan + UBSan), its fuzz targets over their corpora (clang, ASan + UBSan),
# then the Windows build with all its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Tests run side by side where they may. Those that must not say so
# themselves: the Windows tests of one Wine prefix hold its lock (two test
# programs starting processes at once in one prefix now and then get an
# internal error from CreateProcessW, and an end-to-end area stops the
# prefix's wineserver at its end), and the shipping builds run alone
# (RUN_SERIAL).
jobs=$(nproc)
for preset in native native-asan fuzz windows; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
