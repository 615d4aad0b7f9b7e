#!/usr/bin/env bash
# Runs of zvpack at the same time on one archive, as `make -j` starts them:
#   tools/concurrency.sh [--rounds N] ZVPACK WORKDIR
# Each round: 8 runs adding different files to one archive (existing, then
# new); a deleting and an adding run at once; a run killed during its commit
# while another waits for the archive. Every run must exit 0 and the archive
# must hold every entry, read back equal by the independent reader
# (tests/support/zvreader.py). Exits 1 with the reason on the first failure.
set -u
rounds=20
if [ "${1:-}" = "--rounds" ]; then
    rounds=$2
    shift 2
fi
zv=${1:?zvpack executable}
work=${2:?work directory}
reader="$(cd "$(dirname "$0")/.." && pwd)/tests/support/zvreader.py"

fail() {
    echo "concurrency: $*" >&2
    exit 1
}

mkdir -p "$work" && cd "$work" || fail "no work directory $work"
rm -rf data big && mkdir -p data big
for n in 0 1 2 3 4 5 6 7; do
    for k in 0 1 2 3 4; do
        head -c 20000 /dev/urandom >"data/w${n}_$k.bin"
    done
done
echo first >data/first.txt
for k in $(seq 10 29); do head -c 1000000 /dev/urandom >"big/b$k.bin"; done
echo late >data/late.txt

# name<TAB>size<TAB>crc of every entry, sorted; fails on an unsound archive.
entries() {
    python3 "$reader" "$1" | tail -n +2 | sort || fail "$1 is no sound archive"
}
# The same for the sources (their names without the directory, as the
# archive holds them): what it must hold for them. One process for all.
expected() {
    python3 -c '
import sys, zlib
for f in sys.argv[1:]:
    d = open(f, "rb").read()
    print("%s\t%d\t%08x" % (f.split("/", 1)[1], len(d), zlib.crc32(d)))
' "$@" | sort
}

# 8 runs adding data/wN_*.* at once; all must succeed.
eight() {
    local pids=() n
    for n in 0 1 2 3 4 5 6 7; do
        "$zv" "$1" p "data/w${n}_*.*" </dev/null >"out$n.txt" 2>&1 &
        pids+=($!)
    done
    for n in 0 1 2 3 4 5 6 7; do
        wait "${pids[$n]}" || fail "round $round: run $n on $1 failed: $(cat "out$n.txt")"
    done
}

for round in $(seq 1 "$rounds"); do
    # Existing archive of one entry.
    rm -f a.zv a.zv.rollback
    "$zv" a.zv p data/first.txt </dev/null >/dev/null || fail "cannot make a.zv"
    eight a.zv
    [ "$(entries a.zv)" = "$(expected data/first.txt data/w*_*.bin)" ] ||
        fail "round $round: a.zv lost entries"
    # New archive.
    rm -f n.zv
    eight n.zv
    [ "$(entries n.zv)" = "$(expected data/w*_*.bin)" ] || fail "round $round: n.zv lost entries"
    # A delete and an add at once: both effects.
    "$zv" a.zv d "data/w0_*.*" </dev/null >del.txt 2>&1 &
    d=$!
    "$zv" a.zv a data/late.txt </dev/null >add.txt 2>&1 &
    p=$!
    wait $d || fail "round $round: delete failed: $(cat del.txt)"
    wait $p || fail "round $round: add failed: $(cat add.txt)"
    [ "$(entries a.zv)" = "$(expected data/first.txt data/late.txt data/w[1-7]_*.bin)" ] ||
        fail "round $round: delete and add did not both take effect"
    # A run killed during its commit while another waits: the waiting run
    # restores the record and goes on.
    before=$(entries a.zv)
    for try in 1 2 3 4 5; do
        "$zv" a.zv a "big/*.bin" </dev/null >/dev/null 2>&1 &
        big=$!
        for _ in $(seq 1 2000); do
            [ -e a.zv.rollback ] && break
            kill -0 $big 2>/dev/null || break
            sleep 0.005
        done
        # The directory part of a delete pattern is no filter: the big
        # files' entries are told by their names, b10.bin to b29.bin.
        if [ ! -e a.zv.rollback ]; then
            wait $big
            "$zv" a.zv d "big/b??.bin" </dev/null >/dev/null 2>&1
            continue
        fi
        "$zv" a.zv a data/w0_0.bin </dev/null >wait.txt 2>&1 &
        waiter=$!
        sleep 0.2
        kill -9 $big 2>/dev/null
        wait $big 2>/dev/null
        wait $waiter || fail "round $round: the waiting run failed: $(cat wait.txt)"
        grep -q "Restored ZVFile after an interrupted update: a.zv" wait.txt || {
            # The commit ended before the kill: undo it and try again.
            "$zv" a.zv d "big/b??.bin" </dev/null >/dev/null 2>&1
            "$zv" a.zv d data/w0_0.bin </dev/null >/dev/null 2>&1
            continue
        }
        [ ! -e a.zv.rollback ] || fail "round $round: the record stayed"
        [ "$(entries a.zv)" = "$(printf '%s\n%s\n' "$before" "$(expected data/w0_0.bin)" | sort)" ] ||
            fail "round $round: after the killed run the archive is not the old one plus the waiting run's entry"
        break
    done
done
echo "concurrency: $rounds rounds passed"
