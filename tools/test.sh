#!/usr/bin/env bash
# Installs what is missing (as root), builds with the sanitizers and runs every
# test; checks that the release build writes what the tested one writes; then
# builds the tools for 32- and 64-bit Windows, checks them against the Linux
# build and runs the 64-bit Windows test suite under wine. A missing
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
# The build that users install must write what the tested one writes.
bash tools/release-check.sh

for preset in windows-i686 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  cmake --build --preset "$preset" --target package >/dev/null
done
# The wine prefix is made on first use, without a display.
bash tools/windows-check.sh
ctest --preset windows-x64 -j"$jobs" "$@"
