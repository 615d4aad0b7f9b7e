#!/usr/bin/env bash
# Checks the Windows builds against the Linux one: the programs are console
# executables of the right machine that need no DLL beyond the system's, and
# the 64-bit Windows orvanc and quarn (run under wine) write the same bytes as
# the Linux ones for the same inputs. The 32-bit build is inspected, not run
# (this kernel cannot execute 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$root/build/sanitize
failed=0
fail() { echo "windows-check: $*" >&2; failed=1; }

# check_pe BUILD FORMAT
check_pe() {
  local build=$1 format=$2 exe
  for tool in orvanc quarn zvpack; do
    exe=build/$build/$tool/$tool.exe
    [ -f "$exe" ] || { fail "$exe is missing"; continue; }
    # Whole outputs first: grep -q leaving early must not fail the pipe.
    header=$(objdump -f "$exe")
    headers=$(objdump -p "$exe")
    grep -q "file format $format" <<<"$header" || fail "$exe is no $format executable"
    grep -q "^Subsystem.*(Windows CUI)" <<<"$headers" || fail "$exe is no console program"
    if sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' |
      grep -vxE "kernel32.dll|msvcrt.dll|ole32.dll|advapi32.dll|user32.dll"; then
      fail "$exe needs a DLL beyond the system's (above)"
    fi
  done
  ls build/$build/orvan-tools-*.zip >/dev/null 2>&1 || fail "no zip of the tools in build/$build"
}
check_pe windows-i686 pei-i386
check_pe windows-x64 pei-x86-64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine_run() { "$root/tools/wine-run.sh" "$root/build/windows-x64/wine" "$@"; }
guid=01234567-89ab-cdef-0123-456789abcdef
for src in examples/patrol.src tests/identity/guard.src tests/identity/simple.src; do
  name=$(basename "$src" .src)
  cp "$src" "$work/"
  (cd "$work" && "$linux/orvanc/orvanc" -g $guid "$name.src" "$name.linux" >/dev/null 2>&1)
  (cd "$work" && wine_run "$root/build/windows-x64/orvanc/orvanc.exe" -g $guid "$name.src" \
    "$name.windows" >/dev/null 2>&1)
  [ -s "$work/$name.linux" ] || fail "the Linux orvanc wrote no module for $src"
  cmp -s "$work/$name.linux" "$work/$name.windows" || fail "the orvanc modules of $src differ"
done

for side in linux windows; do
  mkdir -p "$work/q-$side"
  cp -r tests/identity/. "$work/q-$side/"
done
(cd "$work/q-linux" && "$linux/quarn/quarn" lang.ini >/dev/null)
(cd "$work/q-windows" && wine_run "$root/build/windows-x64/quarn/quarn.exe" lang.ini >/dev/null)
[ -s "$work/q-linux/out/lang.lan" ] || fail "the Linux quarn wrote no language file"
cmp -s "$work/q-linux/out/lang.lan" "$work/q-windows/out/lang.lan" ||
  fail "the quarn language files differ"

[ $failed -eq 0 ] && echo "windows-check: executables sound; Linux and Windows outputs are identical"
exit $failed
