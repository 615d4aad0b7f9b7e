#!/usr/bin/env bash
# Fuzzes the tools' readers: tools/fuzz.sh [target] [minutes]
#
# target: one of the fuzz targets (TARGETS below), "all" (the default: each in
# turn for the given minutes) or "diff" (random programs through the code
# generator and the CPU emulator, compared with their independent
# evaluation). minutes: 10 unless given.
#
# New corpus entries go to build/fuzz/corpus/<target>/ (a scratch corpus:
# copy what is worth keeping into fuzz/corpus/<target>/), crashes, timeouts
# and memory blow-ups to fuzz/crashes/<target>/. A crash fixed becomes a
# regression case: its input goes into fuzz/corpus/<target>/, which the test
# suite replays.
#
# The targets need Clang with libFuzzer (build preset "fuzz"); "diff" uses
# the sanitize build's exec_tests. ORVAN_FUZZ_JOBS sets the build's jobs;
# ORVAN_DIFF_SEED_START the first seed of "diff" (else the current time, so
# that runs go on to new programs).
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS="compile lan lanplace index zstream archive source script translation check ini checktree select cmdline rollback"
target=${1:-all}
minutes=${2:-10}
jobs=${ORVAN_FUZZ_JOBS:-6}

if ! [[ $minutes =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
    echo "minutes must be a whole number above 0: $minutes" >&2
    exit 2
fi
case " $TARGETS all diff " in
*" $target "*) ;;
*)
    echo "unknown target $target; one of: $TARGETS all diff" >&2
    exit 2
    ;;
esac

# Differential runs in batches of seeds until the time is up.
run_diff() {
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j"$jobs" --target exec_tests orvanc >/dev/null
    local tests=build/sanitize/tests/exec_tests
    local seed=${ORVAN_DIFF_SEED_START:-$(date +%s)} batch=20 programs=0 failed=0
    local deadline=$((SECONDS + minutes * 60)) log
    mkdir -p fuzz/crashes/diff
    while [ $SECONDS -lt $deadline ]; do
        log=fuzz/crashes/diff/seeds-$seed.log
        if ORVAN_DIFF_SEED_START=$seed ORVAN_DIFF_RUNS=$batch "$tests" \
            --gtest_filter=ExecDifferentialOpen.Run >"$log" 2>&1; then
            rm -f "$log"
        else
            failed=$((failed + 1))
            echo "diff: a mismatch in seeds $seed..$((seed + batch - 1)): $log" >&2
        fi
        programs=$((programs + batch))
        seed=$((seed + batch))
    done
    echo "diff: $programs programs, $failed failing batches"
    [ $failed -eq 0 ]
}

# One target for the given time; prints its runs and what it found. The paths
# are absolute: a target works in a directory of its own.
run_target() {
    local t=$1 binary=$PWD/build/fuzz/fuzz/fuzz_$1 scratch=$PWD/build/fuzz/corpus/$1
    local crashes=$PWD/fuzz/crashes/$1 log=$PWD/build/fuzz/fuzz-$1.log
    mkdir -p "$scratch" "$crashes"
    local before
    before=$(find "$crashes" -type f | wc -l)
    # -close_fd_mask=3: the tools' own output would drown the engine's.
    # A target without a dictionary of its own goes without one.
    local dict=()
    [ -f "$PWD/fuzz/dict/$t.dict" ] && dict=(-dict="$PWD/fuzz/dict/$t.dict")
    "$binary" -rss_limit_mb=2048 -timeout=10 -max_total_time=$((minutes * 60)) \
        "${dict[@]}" -artifact_prefix="$crashes/" -close_fd_mask=3 \
        -print_final_stats=1 "$scratch" "$PWD/fuzz/corpus/$t" >"$log" 2>&1 || true
    local runs found
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(($(find "$crashes" -type f | wc -l) - before))
    echo "$t: ${runs:-?} runs in $minutes min, corpus $(find "$scratch" -type f | wc -l)" \
        "entries, $found new findings in $crashes (log $log)"
    [ "$found" -eq 0 ]
}

if [ "$target" = diff ]; then
    run_diff
    exit
fi

if ! command -v clang++ >/dev/null; then
    echo "the fuzz targets need clang++ with libFuzzer" >&2
    exit 2
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" >/dev/null

status=0
list=$TARGETS
[ "$target" = all ] || list=$target
for t in $list; do
    run_target "$t" || status=1
done
exit $status
