#!/usr/bin/env bash
# Checks the programs that users get against the tested Linux build: the
# Windows programs are console executables of the right machine that need no
# DLL beyond the system's, each zip holds the three stripped programs, the
# Windows README and the manual's pages with CR LF line ends, and the 32-bit
# Linux orvanc and quarn (run under qemu-i386) and the 64-bit Windows ones
# (run under wine) write the same bytes as the 64-bit Linux ones for the same
# inputs. The 32-bit Windows programs are inspected, not run (the 64-bit wine
# has no 32-bit half).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$root/build/sanitize
failed=0
# Each failure is also named in the test command's summary.
fail() {
  echo "windows-check: $*" >&2
  failed=1
  [ -z "${ORVAN_CHECK_FAILURES:-}" ] || echo "$*" >>"$ORVAN_CHECK_FAILURES"
}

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
  local zip
  zip=$(ls build/$build/orvan-tools-*.zip 2>/dev/null | head -1)
  if [ -z "$zip" ]; then
    fail "no zip of the tools in build/$build"
    return
  fi
  python3 - "$zip" "$format" <<'PY' || fail "$zip is not what users should get (above)"
import io, subprocess, sys, tempfile, zipfile
path, fmt = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(path)
names = sorted(z.namelist())
want = ["README-windows.txt", "orvanc.exe", "quarn.exe", "zvpack.exe"]
# Beside the programs, the manual's pages under docs/ and nothing else.
docs = [n for n in names if n.startswith("docs/")]
ok = [n for n in names if n not in docs] == want
if not ok:
    print("entries", names, "instead of", want, "and docs/")
for page in ["docs/orvanc.md", "docs/quarn.md", "docs/development.md"]:
    if page not in docs:
        print("no", page, "in the zip"); ok = False
for name in ["README-windows.txt"] + [n for n in docs if n.endswith(".md")]:
    if b"\n" in z.read(name).replace(b"\r\n", b""):
        print(name, "has line ends other than CR LF"); ok = False
for exe in want[1:]:
    with tempfile.NamedTemporaryFile(suffix=".exe") as f:
        f.write(z.read(exe)); f.flush()
        syms = subprocess.run(["objdump", "-t", f.name], capture_output=True, text=True).stdout
        if "[" in syms and "(sec" in syms:
            print(exe, "is not stripped"); ok = False
sys.exit(0 if ok else 1)
PY
}
# The 64-bit programs and zip of the build that holds the Windows tests (the
# test command builds them there once), or else of the windows-x64 preset.
x64=windows-x64-tests
ls build/$x64/orvan-tools-*.zip >/dev/null 2>&1 || x64=windows-x64
check_pe windows-i686 pei-i386
check_pe $x64 pei-x86-64

# The wine prefix of the Windows test build.
wine_run() { "$root/tools/wine-run.sh" "$root/build/windows-x64-tests/wine" "$@"; }
linux_tool() { local t=$1; shift; "$linux/$t/$t" "$@"; }
linux_i686_tool() { local t=$1; shift; qemu-i386 "$root/build/linux-i686/$t/$t" "$@"; }
windows_tool() { local t=$1; shift; wine_run "$root/build/$x64/$t/$t.exe" "$@"; }
. tools/same-outputs.sh
same_outputs linux_tool linux_i686_tool
same_outputs linux_tool windows_tool

[ $failed -eq 0 ] && echo "windows-check: executables and zips sound; the 64-bit Linux, 32-bit Linux and 64-bit Windows outputs are identical"
exit $failed
