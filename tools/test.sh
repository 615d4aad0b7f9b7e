#!/usr/bin/env bash
# Installs what is missing (as root), builds with the sanitizers and runs every
# test. A missing test oracle fails the configure step instead of dropping the
# tests that need it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
install_missing $BUILD_PACKAGES $TEST_PACKAGES
cmake --preset sanitize -DORVAN_REQUIRE_TEST_ORACLES=ON >/dev/null
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)" "$@"
