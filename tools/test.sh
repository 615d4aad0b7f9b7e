#!/usr/bin/env bash
# Installs what is missing (as root), builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
install_missing
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)" "$@"
