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

wine_run() { "$root/tools/wine-run.sh" "$root/build/windows-x64/wine" "$@"; }
linux_tool() { local t=$1; shift; "$linux/$t/$t" "$@"; }
windows_tool() { local t=$1; shift; wine_run "$root/build/windows-x64/$t/$t.exe" "$@"; }
. tools/same-outputs.sh
same_outputs linux_tool windows_tool

[ $failed -eq 0 ] && echo "windows-check: executables sound; Linux and Windows outputs are identical"
exit $failed
