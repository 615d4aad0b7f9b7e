#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says (the seed
# corpora of the fuzz targets are inputs, not sources). With --fix it
# rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find lib orvanc quarn zvpack tests fuzz tools examples \
  \( -path fuzz/corpus -o -path fuzz/crashes \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run -Werror "${files[@]}"
  echo "format-check: ${#files[@]} sources as .clang-format lays them out"
fi
