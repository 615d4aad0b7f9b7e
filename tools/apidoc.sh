#!/usr/bin/env bash
# Rewrites docs/api/, the reference of the built-in game API, from the
# compiler's built-in tables: builds the generator in a build with the tests
# (the sanitize preset unless one is named; configured when missing) and runs
# it. Review the diff and commit it with the change of the tables.
#
#     tools/apidoc.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-sanitize}
if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" --target api-docs -j4
