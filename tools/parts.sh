# Sourced by tools/test.sh: the parts of the test command, timed, and a table
# of them at the end, however the command ends (a failing command ends the
# part and, through set -e, the whole command; the EXIT trap still prints what
# ran). Each part counts the tests of the junit file that its ctest run wrote
# (part_junit gives the path), or else its own checks: one, failed when the
# part failed, plus each line that a check script wrote to
# $ORVAN_CHECK_FAILURES.
#   part NAME     ends the running part (passed) and starts the next
#   part_built    the part's build is done: the rest of its time is its tests
parts_dir=$PWD/build/test-parts
rm -rf "$parts_dir"
mkdir -p "$parts_dir"
: >"$parts_dir/parts.tsv"
part_name=
part_start=0
part_build=-
part_count=0

part_junit() { echo "$parts_dir/part$part_count.xml"; }

part_close() {
  local status=$1
  [ -n "$part_name" ] || return 0
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$part_name" "$status" $((SECONDS - part_start)) \
    "$part_build" "$(part_junit)" "$ORVAN_CHECK_FAILURES" >>"$parts_dir/parts.tsv"
  part_name=
}

part() {
  part_close passed
  part_count=$((part_count + 1))
  part_name=$1
  part_start=$SECONDS
  part_build=-
  export ORVAN_CHECK_FAILURES=$parts_dir/part$part_count.failures
  : >"$ORVAN_CHECK_FAILURES"
  echo "== $part_name"
}

part_built() { part_build=$((SECONDS - part_start)); }

parts_summary() {
  local code=$1
  trap - EXIT
  if [ "$code" -eq 0 ]; then part_close passed; else part_close failed; fi
  python3 tools/parts-summary.py "$parts_dir/parts.tsv" || code=1
  exit "$code"
}
trap 'parts_summary $?' EXIT
