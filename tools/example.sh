#!/usr/bin/env bash
# Installs what is missing (as root), builds the tools (not the tests) and
# compiles the bundled example script into a module.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
install_missing $BUILD_PACKAGES
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
out=build/release/examples
mkdir -p "$out"
build/release/orvanc/orvanc -w- examples/patrol.src "$out/patrol.bin"
echo "wrote $out/patrol.bin ($(wc -c < "$out/patrol.bin") bytes)"
