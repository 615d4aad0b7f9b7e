#!/usr/bin/env bash
# Benchmark of the three tools against peers of their kind: generates the
# inputs, runs each tool, its peer and the limit alternately several times and
# prints one table of medians, ratios and peak memory. Not part of the test suite.
#
#   tools/bench.sh [--runs N] [--bin DIR] [--scale DIVISOR] [--cpus LIST] [--cores N]
#                  [--work DIR] [ROW...]
#
# --bin DIR takes quarn, zvpack and orvanc from DIR instead of a fresh Release
# build; --scale 10 divides every input size by ten (a quick look); --cpus LIST
# (as taskset takes it: 4-7, 0,2; default 0-3) are the cores that the rows of
# many cores and processes run pinned to, and their number is what xargs -P,
# pigz -p and the limit get; --cores N is short for --cpus 0-(N-1); ROW names
# the rows to run (default: all of them, see ROWS below). Each row puts the tool
# beside its peer and, where there is one, beside the limit: the least the same
# work costs (a C program that only deflates and writes, or only writes). The
# "cores" figures are each command's processor time over its wall-clock time;
# each time is the median of the rounds (7 unless --runs says), with the
# processor time beside it and the spread: the fastest and the slowest round;
# the orvanc rows give the processor time per file too, and the ratios in both.
# A row is a function row_<name> that generates its inputs under $WORK/<name>
# and calls `measure`; add a row by writing one and listing it in ROWS.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
HERE="$ROOT/tools/bench"

RUNS=7
BIN=""
SCALE=1
WORK="${TMPDIR:-/tmp}/orvan-bench"
CPUS=""
ROWS=(quarn_entries quarn_check quarn_check_rg orvanc_20k orvanc_300k
      orvanc_files orvanc_files_parallel orvanc_files_bare orvanc_files_bare_parallel
      orvanc_files_floor orvanc_files_floor_nosync
      zvpack_p_small zvpack_p_small_pigz zvpack_p_small_one zvpack_a_small
      zvpack_p_tiny zvpack_p_tiny_one zvpack_d_one zvpack_p_one
      zvpack_p_mixed zvpack_p_mixed_zip zvpack_p_mixed_pigz zvpack_p_set zvpack_p_big
      zvpack_a_big zvpack_a_big_synced
      growth_orvanc_members growth_orvanc_constants growth_orvanc_long_text
      growth_orvanc_statements
      growth_zvpack_long_line growth_zvpack_defines growth_quarn_ini)
selected=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift 2 ;;
    --bin) BIN="$(cd "$2" && pwd)"; shift 2 ;;
    --scale) SCALE="$2"; shift 2 ;;
    --cpus) CPUS="$2"; shift 2 ;;
    --cores)
      case "$2" in ''|*[!0-9]*|0) echo "--cores takes a number of cores above 0" >&2; exit 2 ;; esac
      CPUS="0-$(($2 - 1))"; shift 2 ;;
    --work) WORK="$2"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) selected+=("$1"); shift ;;
  esac
done
[ ${#selected[@]} -gt 0 ] && ROWS=("${selected[@]}")

# The peers, installed as root when missing, the way the build's packages are.
. "$ROOT/tools/deps.sh"
install_missing gettext zip tcc time python3 pigz tar util-linux

mkdir -p "$WORK"
RESULTS="$WORK/results.jsonl"
: >"$RESULTS"

# The rows of many cores run pinned to CPUS, so that a tool that takes every
# core it sees meets its peer and the limit on the same ones, and not on cores
# that others use. Without --cpus, cores 0-3, where the machine has them.
# cpu_list LIST: the cores of LIST, comma-separated, if this process may run on all of them.
cpu_list() {
  python3 - "$1" <<'PY'
import os, re, sys
cpus = set()
for part in sys.argv[1].split(","):
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", part.strip())
    if not m or (m[2] and int(m[2]) < int(m[1])):
        sys.exit("--cpus takes cores as taskset does (4-7, 0,2), not %r" % sys.argv[1])
    cpus.update(range(int(m[1]), int(m[2] or m[1]) + 1))
allowed = os.sched_getaffinity(0)
if not cpus <= allowed:
    sys.exit("--cpus %s: this process may run only on cores %s" % (
        sys.argv[1], ",".join(map(str, sorted(allowed)))))
print(",".join(map(str, sorted(cpus))))
PY
}
PIN=""
if [ -n "$CPUS" ]; then
  CPUS="$(cpu_list "$CPUS")" || exit 2
  command -v taskset >/dev/null || { echo "taskset is missing: cannot pin to $CPUS" >&2; exit 2; }
  PIN="taskset -c $CPUS "
elif command -v taskset >/dev/null && CPUS="$(cpu_list 0-3 2>/dev/null)"; then
  PIN="taskset -c $CPUS "
else
  echo "not pinned: cores 0-3 are not all there" >&2
  CPUS="0,1,2,3"
fi
CORES=$(echo "$CPUS" | tr ',' '\n' | wc -l)
# The rows of one core run on the first of them.
PIN_ONE=""
[ -n "$PIN" ] && PIN_ONE="taskset -c ${CPUS%%,*} "

# The tools are built on the cores the rows get, as many jobs as there are of them.
if [ -z "$BIN" ]; then
  (cd "$ROOT" && ${PIN}cmake --preset release >/dev/null &&
    ${PIN}cmake --build --preset release -j"$CORES" >/dev/null)
  BIN="$ROOT/build/release/bin"
  mkdir -p "$BIN"
  for t in quarn zvpack orvanc; do cp "$ROOT/build/release/$t/$t" "$BIN/$t"; done
fi
QUARN="$BIN/quarn"
ZVPACK="$BIN/zvpack"
ORVANC="$BIN/orvanc"

# n / SCALE, at least 1.
scaled() { local n=$(( $1 / SCALE )); echo $(( n > 0 ? n : 1 )); }

# gen KIND DIR SIZE: inputs of one kind, made once per size and kept for later runs.
gen() {
  if [ ! -e "$2/.done" ]; then
    rm -rf "$2"
    mkdir -p "$2"
    python3 "$HERE/gen.py" "$1" "$2" "$3"
    touch "$2/.done"
  fi
}

# measure ROW-LABEL DIR TARGET TOOL-CMD PEER-LABEL PEER-CMD [extra measure.py options]
measure() {
  local label="$1" dir="$2" target="$3" tool="$4" peer_label="$5" peer="$6"
  shift 6
  echo "$label: $tool | $peer" >&2
  python3 "$HERE/measure.py" --out "$RESULTS" --runs "$RUNS" --row "$label" --cwd "$dir" \
    --target "$target" --tool "$tool" --peer-label "$peer_label" --peer "$peer" "$@"
}

# inputs KIND SIZE: the inputs of SIZE and of a tenth of it (for the "10x input"
# column), in the folders BIG and SMALL.
inputs() {
  BIG="$WORK/$1/$2"
  SMALL="$WORK/$1/$(($2 / 10))"
  gen "$1" "$BIG" "$2"
  gen "$1" "$SMALL" $(($2 / 10))
}

row_quarn_entries() {
  local n; n=$(scaled 50000)
  inputs quarn-entries "$n"
  measure "quarn, $n entries" "$BIG" "<= 1x" "$QUARN lang.ini" "msgfmt on the same .po" \
    "msgfmt -o out.mo src.po" --small "cd $SMALL && $QUARN lang.ini"
}

# skip ROW-LABEL REASON: a row that could not run, in the table with its reason.
skip() {
  echo "$1: skipped, $2" >&2
  python3 -c 'import json, sys; print(json.dumps({"row": sys.argv[1], "skipped": sys.argv[2]}))' \
    "$1" "$2" >>"$RESULTS"
}

# The cross-check reads its files on threads: it and its peers run pinned.
# quarn_check_row PEER-LABEL PEER-CMD
quarn_check_row() {
  local n; n=$(scaled 20000)
  inputs quarn-check "$n"
  measure "quarn cross-check, $n source files" "$BIG" "<= 1.0x" "${PIN}$QUARN lang.ini check.ini" \
    "$1" "$2" --small "cd $SMALL && ${PIN}$QUARN lang.ini check.ini"
}
row_quarn_check() {
  quarn_check_row "grep -r -o of the strings" "${PIN}grep -r -o '\"translate[^\"]*\"' src >grep.txt"
}
# rg leaves out no file here (-uu: hidden ones and those a .gitignore names too).
row_quarn_check_rg() {
  install_missing ripgrep
  if ! command -v rg >/dev/null; then
    skip "quarn cross-check, $(scaled 20000) source files" "rg -o (ripgrep) is not installed"
    return 0
  fi
  quarn_check_row "rg -o of the strings" "${PIN}rg -uu -o '\"translate[^\"]*\"' src >rg.txt"
}

# orvanc_row LINES TARGET
orvanc_row() {
  local n; n=$(scaled "$1")
  inputs orvanc-script "$n"
  measure "orvanc, script of $n lines" "$BIG" "$2" "$ORVANC -w- bench.src bench.bin" \
    "tcc on the same program in C" "tcc -c -o bench.o bench.c" --cpu-time \
    --small "cd $SMALL && $ORVANC -w- bench.src bench.bin"
}
row_orvanc_20k() { orvanc_row 20000 "<= 1.5x"; }
row_orvanc_300k() { orvanc_row 300000 "<= 1.5x, <= 100 MB"; }

# The shape of a game's data build: one orvanc per small script. orvanc reads
# "language.lan" and "OrvanCMPEx.idx" beside its executable, so the compiler runs
# as a copy in a folder of its own: with the language file that quarn makes of
# generated sources and an index file, or alone.
# orvanc_tool lang|bare: that folder, in TOOL.
orvanc_tool() {
  if [ "$1" = lang ]; then
    local entries lang
    entries=$(scaled 20000)
    lang="$WORK/orvanc-language/$entries"
    gen orvanc-language "$lang" "$entries"
    [ -e "$lang/language.lan" ] || (cd "$lang" && "$QUARN" lang.ini >/dev/null)
    TOOL="$lang/tool"
    mkdir -p "$TOOL"
    cp "$lang/language.lan" "$lang/OrvanCMPEx.idx" "$TOOL/"
    TOOL_WHAT="$entries-entry language.lan and index file"
  else
    TOOL="$WORK/orvanc-bare"
    rm -rf "$TOOL"
    mkdir -p "$TOOL"
    TOOL_WHAT="no language file"
  fi
  # A fresh copy each time: --bin may name another build than the last run's.
  cp "$ORVANC" "$TOOL/orvanc"
}

# The floor: a static program that reads each script and writes, syncs and renames
# 2 KB, what one compile must cost the system at the least; built into FLOOR.
build_floor() {
  FLOOR="$WORK/floor"
  cc -O2 -static -o "$FLOOR" "$HERE/floor.c"
}

# orvanc_files_row lang|bare JOBS TARGET: every script of the folder through its own
# orvanc, JOBS at a time, against tcc -c on the same programs in C and beside the
# floor the same way.
orvanc_files_row() {
  local n how run peer
  n=$(scaled 300)
  inputs orvanc-files "$n"
  orvanc_tool "$1"
  build_floor
  how="in sequence"
  [ "$2" -gt 1 ] && how="xargs -P$2"
  run="mkdir -p out && ${PIN}xargs -P$2 -I{} $TOOL/orvanc scripts/{}.src out/{}.bin <names.txt"
  peer="${PIN}xargs -P$2 -I{} tcc -c -o out/{}.o c/{}.c <names.txt"
  measure "orvanc per file, $n scripts, $how, $TOOL_WHAT" "$BIG" "$3" \
    "$run" "tcc -c per file, $how" "$peer" \
    --limit-label "floor per file, $how" \
    --limit "${PIN}xargs -P$2 -I{} $FLOOR scripts/{}.src out/{}.bin <names.txt" \
    --setup "rm -rf out && mkdir out" --per "$n" --cpu-time \
    --small "cd $SMALL && rm -rf out && $run"
}
row_orvanc_files() { orvanc_files_row lang 1 "<= 1.0x, floor <= 1.1x"; }
row_orvanc_files_parallel() { orvanc_files_row lang "$CORES" "<= 1.0x, floor <= 1.1x"; }
row_orvanc_files_bare() { orvanc_files_row bare 1 "(comparison)"; }
row_orvanc_files_bare_parallel() { orvanc_files_row bare "$CORES" "(comparison)"; }
# What the system alone costs per file: a static program that reads each script
# and writes, syncs and renames 2 KB, against the same tcc runs; and the same
# without the sync, which tcc does not do.
floor_row() {
  local n
  n=$(scaled 300)
  inputs orvanc-files "$n"
  build_floor
  local run="mkdir -p out && ${PIN}xargs -P1 -I{} $FLOOR scripts/{}.src out/{}.bin $2<names.txt"
  measure "floor per file, $n scripts, in sequence: $1" \
    "$BIG" "(comparison)" "$run" "tcc -c per file, in sequence" \
    "${PIN}xargs -P1 -I{} tcc -c -o out/{}.o c/{}.c <names.txt" \
    --setup "rm -rf out && mkdir out" --per "$n" --cpu-time \
    --small "cd $SMALL && rm -rf out && $run"
}
row_orvanc_files_floor() { floor_row "read the script, write, sync, rename 2 KB" ""; }
row_orvanc_files_floor_nosync() { floor_row "read the script, write, rename 2 KB, no sync" "nosync "; }

# The limit of packing: CORES processes that deflate each file through one level-6
# zlib stream and write what it makes into one file, synced; built into LIMIT.
build_limit() {
  LIMIT="$WORK/limit"
  cc -O2 -o "$LIMIT" "$HERE/limit.c" -lz
}

# zvpack_row KIND SIZE LETTER TARGET PEER-LABEL PEER-CMD [NOTE]: zvpack LETTER over
# data/*.* ("*" alone names only files without a dot); NOTE goes after the row's label.
# Packing (p) compresses, which may take every core: it, its peer and the limit run
# pinned, and the row has the limit.
zvpack_row() {
  local size what run pin="" limit=() outputs="arch.zv arch.zip arch.tgz copy.bin limit.out"
  size=$(scaled "$2")
  inputs "$1" "$size"
  case "$1" in
    small-files) what="$size small files" ;;
    tiny-files) what="$size tiny files" ;;
    mixed-set) what="121 files of $size MB (40% text, 30% binary, 30% random)" ;;
    big-mixed) what="one file of $size MiB (40% text, 30% binary, 30% random)" ;;
    *) what="$size MiB" ;;
  esac
  local peer="$6"
  if [ "$3" = p ]; then
    what="$what, $CORES core"
    [ "$CORES" -eq 1 ] || what="${what}s"
    build_limit
    if [ -n "$PIN" ]; then
      pin="$PIN"
      # The whole peer pinned, pipelines included (its text holds no double quote).
      peer="$PIN/bin/sh -c \"$6\""
    fi
    local procs="$CORES processes"
    [ "$CORES" -eq 1 ] && procs="1 process"
    limit=(--limit-label "$procs, a level-6 zlib stream per file"
           --limit "$pin$LIMIT $CORES limit.out data")
  fi
  # The archive tool waits for a key at the end: its input is empty.
  run="rm -f arch.zv && $pin$ZVPACK arch.zv $3 'data/*.*' </dev/null"
  measure "zvpack $3, $what${7:+ $7}" "$BIG" "$4" "$pin$ZVPACK arch.zv $3 'data/*.*' </dev/null" \
    "$5" "$peer" "${limit[@]}" --small "cd $SMALL && $run" --setup "rm -f $outputs"
  # The outputs of a GiB go; the inputs stay for the next time.
  (cd "$BIG" && rm -f $outputs) && (cd "$SMALL" && rm -f $outputs)
}
pigz_label() { echo "tar piped into pigz -p$CORES"; }
pigz_cmd() { echo "tar cf - data | pigz -p$CORES >arch.tgz"; }
PACK_TARGET="<= 1.0x, limit <= 1.1x, <= 64 MB"
row_zvpack_p_small() {
  zvpack_row small-files 10000 p "<= 0.5x" "zip -q -r (level 6)" "zip -q -r arch.zip data"
}
row_zvpack_p_small_pigz() {
  zvpack_row small-files 10000 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
# one_core LABEL: whether a row of one core can run (the cores are pinned);
# else the row LABEL is skipped with the reason.
one_core() {
  [ -n "$PIN_ONE" ] && return 0
  skip "$1" "not pinned, so not on one core"
  return 1
}
# The same on the first core alone, against the peer of one core.
row_zvpack_p_small_one() {
  one_core "zvpack p, $(scaled 10000) small files, 1 core" || return 0
  local PIN="$PIN_ONE" CORES=1
  zvpack_row small-files 10000 p "limit <= 1.1x" "zip -q -r (level 6)" "zip -q -r arch.zip data"
}
# 60,000 files of 16 to 256 bytes: what each entry costs beyond its data.
row_zvpack_p_tiny() {
  zvpack_row tiny-files 60000 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
row_zvpack_p_tiny_one() {
  one_core "zvpack p, $(scaled 60000) tiny files, 1 core" || return 0
  local PIN="$PIN_ONE" CORES=1
  zvpack_row tiny-files 60000 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
# One entry changed in an archive of 60,000 tiny files, against the same change in one of
# 1,000: what a change costs for each entry that it leaves alone (the directory is read,
# written and deflated whole). Each run starts from a copy of the archive that p made.
# zvpack_change_row LETTER PATTERN
zvpack_change_row() {
  local big small d
  big=$(scaled 60000)
  small=$(scaled 1000)
  for d in "$big" "$small"; do
    gen tiny-files "$WORK/tiny-files/$d" "$d"
    (cd "$WORK/tiny-files/$d" && { [ -e base.zv ] || "$ZVPACK" base.zv p 'data/*.*' </dev/null >/dev/null; })
  done
  local run="${PIN}$ZVPACK arch.zv $1 $2 </dev/null"
  measure "zvpack $1 of one entry, an archive of $big entries, $CORES cores" \
    "$WORK/tiny-files/$big" "<= 6x" "$run" "the same, an archive of $small entries" \
    "cd $WORK/tiny-files/$small && $run" \
    --setup "cp base.zv arch.zv && cp $WORK/tiny-files/$small/base.zv $WORK/tiny-files/$small/arch.zv"
  rm -f "$WORK/tiny-files/$big/arch.zv" "$WORK/tiny-files/$small/arch.zv"
}
row_zvpack_d_one() { zvpack_change_row d data/t00005.txt; }
row_zvpack_p_one() { zvpack_change_row p data/t00005.txt; }
row_zvpack_a_small() {
  zvpack_row small-files 10000 a "<= 2x" "zip -q -r -0" "zip -q -r -0 arch.zip data"
}
# 286 MiB: 300 MB of mixed files.
row_zvpack_p_mixed() {
  zvpack_row mixed-files 286 p "<= 1.0x" "Python's zlib, level 6" \
    "python3 $HERE/zlib6.py data"
}
row_zvpack_p_mixed_zip() {
  zvpack_row mixed-files 286 p "<= 0.5x" "zip -q -r (level 6)" "zip -q -r arch.zip data"
}
row_zvpack_p_mixed_pigz() {
  zvpack_row mixed-files 286 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
# Files from a few KiB to 16 MiB, most bytes in files larger than a job's buffers.
row_zvpack_p_set() {
  zvpack_row mixed-set 300 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
# One file that only pieces deflated side by side can spread over the cores; the
# limit, one stream per file, runs on one.
row_zvpack_p_big() {
  zvpack_row big-mixed 1024 p "$PACK_TARGET" "$(pigz_label)" "$(pigz_cmd)"
}
row_zvpack_a_big() {
  zvpack_row big-file 1024 a "<= 3x cat, <= 64 MB" "cat" "cat data/big.bin >copy.bin"
}
# The same add against a copy that also reaches the disk, as the archive's
# commit does before it reports success (cat leaves it in the page cache).
row_zvpack_a_big_synced() {
  zvpack_row big-file 1024 a "(comparison)" "cat, then sync of the copy" \
    "cat data/big.bin >copy.bin && sync copy.bin" "(synced peer)"
}

# growth_row LABEL KIND SIZE COMMAND [SETUP]: the tool alone on an oversized input of one
# kind and on a tenth of it; the row's figure is its "10x input" column (at most 12x).
growth_row() {
  local label="$1" kind="$2" size cmd="$4" setup="${5:-}"
  size=$(scaled "$3")
  inputs "$kind" "$size"
  echo "$label: $cmd" >&2
  python3 "$HERE/measure.py" --out "$RESULTS" --runs "$RUNS" --row "$label" --cwd "$BIG" \
    --target "10x input <= 12x" --tool "$cmd" --small "cd $SMALL && $cmd" \
    ${setup:+--setup "$setup"}
}
row_growth_orvanc_members() {
  growth_row "orvanc, $(scaled 80000) member variables" orvanc-members 80000 \
    "$ORVANC -w- bench.src bench.bin"
}
row_growth_orvanc_constants() {
  growth_row "orvanc, $(scaled 200000) named constants" orvanc-constants 200000 \
    "$ORVANC -w- bench.src bench.bin"
}
# One state of wide statements (about 40 MB at full size): the peak memory is the column
# to read, against the source's size.
row_growth_orvanc_statements() {
  growth_row "orvanc, $(scaled 10000) statements of 1,000 operands" orvanc-long-statements 10000 \
    "$ORVANC -w- bench.src bench.bin"
}
# orvanc reads "language.lan" beside its executable: each input folder gets a copy of
# the compiler and the language file that quarn makes of the long text.
row_growth_orvanc_long_text() {
  local size d
  size=$(scaled 40960)
  inputs orvanc-long-text "$size"
  for d in "$BIG" "$SMALL"; do
    (cd "$d" && { [ -e language.lan ] || "$QUARN" lang.ini >/dev/null; } && cp "$ORVANC" orvanc)
  done
  growth_row "orvanc start, a $((size / 1024)) MiB text in language.lan" orvanc-long-text 40960 \
    "./orvanc -w- bench.src bench.bin"
}
row_growth_zvpack_long_line() {
  growth_row "zvpack, a script of one $(($(scaled 8192) / 1024)) MiB line" zvpack-long-line 8192 \
    "$ZVPACK @script.txt </dev/null" "rm -f arch.zv"
}
row_growth_zvpack_defines() {
  growth_row "zvpack, a script of $(scaled 100000) #define lines" zvpack-defines 100000 \
    "$ZVPACK @script.txt </dev/null" "rm -f arch.zv"
}

# quarn looks up about 1,000 keys of its INI file and 4,000 of the check's.
row_growth_quarn_ini() {
  growth_row "quarn, INI files of $(($(scaled 10240) / 1024)) MiB" quarn-ini 10240 \
    "$QUARN lang.ini check.ini" "rm -f lang.lan report.txt"
}

for r in "${ROWS[@]}"; do
  if ! declare -F "row_$r" >/dev/null; then
    echo "no row $r (rows: $(declare -F | sed -n 's/^declare -f row_//p' | tr '\n' ' '))" >&2
    exit 2
  fi
  "row_$r"
done
# The setup of a row removes its outputs before each run; the inputs stay for the next time.
python3 "$HERE/table.py" "$RESULTS"
