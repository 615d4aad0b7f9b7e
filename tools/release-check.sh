#!/usr/bin/env bash
# Checks the optimised, statically linked build that users install (the
# release preset) against the sanitized build that the test suite runs: the
# same module for the same source and GUID, on the bundled example, the
# identity sources and a generated script large enough that the compiler's
# heap grows well past its first megabytes; and the same language file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tested=$root/build/sanitize
release=$root/build/release
failed=0
fail() { echo "release-check: $*" >&2; failed=1; }

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/patrol.src tests/identity/guard.src tests/identity/simple.src "$work/"
python3 tools/bench/gen.py orvanc-script "$work/gen" 100000
cp "$work/gen/bench.src" "$work/large.src"
guid=01234567-89ab-cdef-0123-456789abcdef
for name in patrol guard simple large; do
  (cd "$work" && "$tested/orvanc/orvanc" -w- -g $guid "$name.src" "$name.tested" >/dev/null 2>&1)
  (cd "$work" && "$release/orvanc/orvanc" -w- -g $guid "$name.src" "$name.release" >/dev/null 2>&1)
  [ -s "$work/$name.tested" ] || fail "the tested orvanc wrote no module for $name.src"
  cmp -s "$work/$name.tested" "$work/$name.release" || fail "the orvanc modules of $name.src differ"
done

for side in tested release; do
  mkdir -p "$work/q-$side"
  cp -r tests/identity/. "$work/q-$side/"
done
(cd "$work/q-tested" && "$tested/quarn/quarn" lang.ini >/dev/null)
(cd "$work/q-release" && "$release/quarn/quarn" lang.ini >/dev/null)
[ -s "$work/q-tested/out/lang.lan" ] || fail "the tested quarn wrote no language file"
cmp -s "$work/q-tested/out/lang.lan" "$work/q-release/out/lang.lan" ||
  fail "the quarn language files differ"

[ $failed -eq 0 ] && echo "release-check: the release build writes the same files as the tested one"
exit $failed
