#!/usr/bin/env bash
# Installs what is missing (as root), checks the sources' layout, builds with
# the sanitizers and runs every test; checks that the release build writes
# what the tested one writes; builds the 32-bit Linux programs and runs their
# tests under qemu-i386; builds the tools and zips for 32- and 64-bit
# Windows, checks them against the Linux builds, runs the 64-bit Windows test
# suite under wine and checks that two builds of the 32-bit Windows zip are
# the same bytes. A missing test oracle
# fails the configure step instead of dropping the tests that need it.
# With --linux first, only the sanitized suite and the release check run (no
# 32-bit, no Windows). The other arguments go to every ctest run (e.g.
# -R zvpack); ORVAN_JOBS caps the parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
linux_only=0
if [ "${1-}" = --linux ]; then
  linux_only=1
  shift
fi
. tools/deps.sh
if [ $linux_only = 1 ]; then
  install_missing $BUILD_PACKAGES $TEST_PACKAGES
else
  install_missing $BUILD_PACKAGES $TEST_PACKAGES $LINUX32_PACKAGES $WINDOWS_PACKAGES
fi
export ORVAN_JOBS=${ORVAN_JOBS:-$(nproc)}
jobs=$ORVAN_JOBS

# The sources as .clang-format lays them out (tools/format-check.sh --fix).
bash tools/format-check.sh
cmake --preset sanitize -DORVAN_REQUIRE_TEST_ORACLES=ON >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs" "$@"
# The build that users install must write what the tested one writes.
bash tools/release-check.sh
if [ $linux_only = 1 ]; then
  exit 0
fi

# 32-bit size_t and pointers, as in the game's own build.
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j"$jobs"
ctest --preset linux-i686 -j"$jobs" "$@"

# What Windows users get: the tools alone, and their zips.
for preset in windows-i686 windows-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target all zip
done
# The Windows tests, under wine64 in a prefix made on first use, without a display.
# wine now and then fails to start a test process on a busy machine, so a
# failed test gets one more run there; a real fault fails both (the Linux
# suites above run every test once).
cmake --preset windows-x64-tests >/dev/null
cmake --build --preset windows-x64-tests -j"$jobs"
ctest --preset windows-x64-tests -j"$jobs" --repeat until-pass:2 "$@"
bash tools/windows-check.sh
bash tools/reproducible-check.sh
