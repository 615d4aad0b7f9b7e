#!/usr/bin/env bash
# Checks the optimised, statically linked build that users install (the
# release preset) against the sanitized build that the test suite runs: the
# same module for the same source and GUID, on the bundled example, the
# identity sources and a generated script large enough that the compiler's
# heap grows well past its first megabytes; and the same language file. Its
# programs must not need the shared C++ runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tested=$root/build/sanitize
release=$root/build/release
failed=0
# Each failure is also named in the test command's summary.
fail() {
  echo "release-check: $*" >&2
  failed=1
  [ -z "${ORVAN_CHECK_FAILURES:-}" ] || echo "$*" >>"$ORVAN_CHECK_FAILURES"
}

cmake --preset release >/dev/null
# The programs that the check compares, and nothing else.
cmake --build --preset release -j"${ORVAN_JOBS:-$(nproc)}" --target orvanc quarn >/dev/null

# A program of a data build starts once per file: the release build's must
# not have the dynamic loader bind the C++ runtime at each start (it is
# linked statically; without a dynamic section nothing is loaded at all).
for t in orvanc quarn; do
  needed=$(readelf -d "$release/$t/$t" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
           grep -E '^(libstdc\+\+|libgcc_s)' || true)
  [ -z "$needed" ] || fail "$t needs the shared C++ runtime: $(echo $needed)"
done

# Large enough that the compiler's heap grows well past its first megabytes.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/bench/gen.py orvanc-script "$work" 100000
mv "$work/bench.src" "$work/large.src"
tested_tool() { local t=$1; shift; "$tested/$t/$t" "$@"; }
release_tool() { local t=$1; shift; "$release/$t/$t" "$@"; }
. tools/same-outputs.sh
same_outputs tested_tool release_tool "$work/large.src"

[ $failed -eq 0 ] && echo "release-check: the release build writes the same files as the tested one"
exit $failed
