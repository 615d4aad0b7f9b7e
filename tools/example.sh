#!/usr/bin/env bash
# Installs what is missing (as root), builds the tools and runs them on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
install_missing
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
# No tool runs on a bundled example yet: run the tests instead.
exec bash tools/test.sh
