#!/usr/bin/env bash
# Installs what is missing (as root), builds with the sanitizers and runs every
# test; then builds the tools for 32- and 64-bit Windows, checks them against
# the Linux build and runs the 64-bit Windows test suite under wine. A missing
# test oracle fails the configure step instead of dropping the tests that need
# it. Arguments go to both ctest runs (e.g. -R zvpack).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
install_missing $BUILD_PACKAGES $TEST_PACKAGES $WINDOWS_PACKAGES
jobs=$(nproc)

cmake --preset sanitize -DORVAN_REQUIRE_TEST_ORACLES=ON >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs" "$@"

for preset in windows-i686 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  cmake --build --preset "$preset" --target package >/dev/null
done
# The wine prefix is made on first use, without a display.
bash tools/windows-check.sh
ctest --preset windows-x64 -j"$jobs" "$@"
