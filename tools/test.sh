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
# Ends with a table of the parts (tools/parts.sh): tests passed, failed and
# skipped, the reasons of the skips, and the time of each; a failing part ends
# the command there, names its failing tests and exits non-zero.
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

. tools/parts.sh

# The sources as .clang-format lays them out (tools/format-check.sh --fix).
part "format check"
bash tools/format-check.sh
part "sanitized suite"
cmake --preset sanitize -DORVAN_REQUIRE_TEST_ORACLES=ON >/dev/null
cmake --build --preset sanitize -j"$jobs"
part_built
ctest --preset sanitize -j"$jobs" --output-junit "$(part_junit)" "$@"
# The build that users install must write what the tested one writes.
part "release check"
bash tools/release-check.sh
if [ $linux_only = 1 ]; then
  exit 0
fi

# 32-bit size_t and pointers, as in the game's own build.
part "32-bit suite"
cmake --preset linux-i686 >/dev/null
cmake --build --preset linux-i686 -j"$jobs"
part_built
ctest --preset linux-i686 -j"$jobs" --output-junit "$(part_junit)" "$@"

# What Windows users get: the tools and their zips. The 64-bit tools and zip
# come from the build that also holds the Windows tests: the same programs,
# built once.
part "Windows builds and zips"
for preset in windows-i686 windows-x64-tests; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs" --target all zip
done
# The Windows tests, under wine64 in a prefix made on first use, without a display.
# wine now and then fails to start a test process on a busy machine, so a
# failed test gets one more run there; a real fault fails both (the Linux
# suites above run every test once).
part "Windows suite"
ctest --preset windows-x64-tests -j"$jobs" --repeat until-pass:2 --output-junit "$(part_junit)" "$@"
part "identity checks"
bash tools/windows-check.sh
part "reproducibility"
bash tools/reproducible-check.sh
