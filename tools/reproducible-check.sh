#!/usr/bin/env bash
# Builds the zip for 32-bit Windows twice, from two copies of the sources in
# two directories of different names, and checks that the zips are the same
# bytes (no build path, no link time, fixed entry times and order). The first
# build is that of this tree (build/windows-i686, which the test command has
# just made: only brought up to date here), the second one of a copy in a
# temporary directory. Prints the SHA-256 of each: the value that users
# compare with `certutil -hashfile ZIP SHA256` or `sha256sum ZIP`.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ORVAN_JOBS:-$(nproc)}
# The entries' time: that of the commit, for both builds.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The zip alone made again: it may be older than the commit whose time it takes.
cmake --preset windows-i686 >/dev/null
rm -f build/windows-i686/orvan-tools-*.zip
cmake --build --preset windows-i686 -j"$jobs" --target zip >/dev/null
zips=("$(ls "$PWD"/build/windows-i686/orvan-tools-*-windows-i686.zip)")
dir=$work/second-tree/sources
mkdir -p "$dir"
# The files of the commit and the work on it, without the builds.
git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - | tar -xf - -C "$dir"
(cd "$dir" && cmake --preset windows-i686 >/dev/null &&
   cmake --build --preset windows-i686 -j"$jobs" --target zip >/dev/null)
zips+=("$(ls "$dir"/build/windows-i686/orvan-tools-*-windows-i686.zip)")
sha256sum "${zips[@]}" | sed "s|$work/||; s|$PWD/||"
if cmp -s "${zips[0]}" "${zips[1]}"; then
  echo "reproducible-check: two builds in two directories wrote the same zip"
else
  echo "reproducible-check: the zips of two builds differ" >&2
  [ -z "${ORVAN_CHECK_FAILURES:-}" ] || echo "the zips of two builds differ" >>"$ORVAN_CHECK_FAILURES"
  exit 1
fi
