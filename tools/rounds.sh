#!/usr/bin/env bash
# The many-round forms of the checks that the test suite runs one strong round
# of, too slow for every run on a small machine; run by hand:
#   tools/rounds.sh [--rounds N] [PRESET]
# PRESET is a built test preset (sanitize by default; linux-i686 runs under
# qemu-i386). Runs every damaged language file against every index file and
# command line (ORVAN_FULL_ROUNDS=1), the killed-commit tests N times (20 by
# default), and N rounds of tools/concurrency.sh on the preset's zvpack.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=20
if [ "${1:-}" = "--rounds" ]; then
  rounds=$2
  shift 2
fi
preset=${1:-sanitize}
build=$PWD/build/$preset
[ -x "$build/zvpack/zvpack" ] || { echo "rounds: no build in $build" >&2; exit 1; }
export ORVAN_FULL_ROUNDS=1

ctest --preset "$preset" --output-on-failure \
  -R '^OrvancMistakes\.DamagedLanguageFileWarnsBeforeAnythingElse$'
ctest --preset "$preset" --output-on-failure --repeat until-fail:"$rounds" \
  -R '^ZvpackCutShort\.(KilledCommitsLeaveTheOldOrTheNewArchive|TheRecordIsFoundFromAnyPath)$'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zvpack=$build/zvpack/zvpack
if [ "$preset" = linux-i686 ]; then
  # One path that becomes the emulator, so that a kill reaches the run.
  zvpack=$work/zvpack.sh
  printf '#!/bin/sh\nexec qemu-i386 %q "$@"\n' "$build/zvpack/zvpack" >"$zvpack"
  chmod +x "$zvpack"
fi
bash tools/concurrency.sh --rounds "$rounds" "$zvpack" "$work/concurrency"
echo "rounds: every many-round check passed ($rounds rounds)"
