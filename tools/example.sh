#!/usr/bin/env bash
# Installs what is missing (as root), builds the tools (not the tests),
# compiles the bundled example script into a module and builds the example
# mod (examples/mod) from a copy of it in the build folder.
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
# A fresh copy each time: the mod builds into its own out/.
rm -rf "$out/mod"
cp -r examples/mod "$out/mod"
rm -rf "$out/mod/out"
make -s -C "$out/mod" -j"$(nproc)" TOOLS="$PWD/build/release" >"$out/mod.log" ||
  { cat "$out/mod.log"; exit 1; }
echo "wrote $out/mod/out/mod.zv ($(wc -c < "$out/mod/out/mod.zv") bytes), the example mod's archive"
