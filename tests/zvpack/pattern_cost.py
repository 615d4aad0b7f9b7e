#!/usr/bin/env python3
"""Patterns with many ">" over a deep archive and a wide tree.

pattern_cost.py WORKDIR ZVREADER ZVPACK_EXE [RUNNER...]

A walk or a selection that tried every way of spreading the ">" over the
levels would run for hours here; one that tries each rest of the pattern
once in each directory (and each entry name once) ends in seconds. Each run
is also checked for what it prints: every file once, every over-long path
once, and the archive as the independent reader ZVREADER reads it.
"""
import os
import shutil
import subprocess
import sys

# Only against a hang: the ctest TIMEOUT bounds the whole script.
LIMIT = 240


def run(tool, cwd, *args):
    r = subprocess.run(tool + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=LIMIT)
    return r.returncode, r.stdout.decode("latin-1")


def entries(reader, path):
    r = subprocess.run([sys.executable, reader, path], capture_output=True, check=True)
    lines = r.stdout.decode("latin-1").splitlines()
    return [line.split("\t")[0] for line in lines[1:]]


def check(condition, what, out=""):
    if not condition:
        sys.stderr.write("FAILED: %s\n%s\n" % (what, out[:3000]))
        sys.exit(1)


def added(out):
    return [line[len("Added file: "):] for line in out.splitlines()
            if line.startswith("Added file: ")]


def wide(work, tool, reader):
    """2,000 directories of 20 files, two levels below the pattern's directory."""
    root = os.path.join(work, "wide")
    for d in range(2000):
        level = os.path.join(root, "t", "d%02d" % (d // 100), "e%02d" % (d % 100))
        os.makedirs(level)
        for f in range(20):
            open(os.path.join(level, "f%d.dat" % f), "w").close()
    every = sorted("d%02d\\e%02d\\f%d.dat" % (d // 100, d % 100, f)
                   for d in range(2000) for f in range(20))
    for many in (64, 250):
        pattern = "t/" + ">" * many + "*.*"
        code, out = run(tool, root, "w%d.zv" % many, "a", pattern)
        check(code == 0, "add with %d '>'" % many, out)
        names = added(out)
        check(len(names) == len(set(names)), "each file once with %d '>'" % many, out)
        check(sorted(names) == every, "every file with %d '>'" % many, out)
        check("%d files added\n" % len(every) in out, "count line", out)
        check(sorted(entries(reader, os.path.join(root, "w%d.zv" % many))) == every,
              "the archive of %d '>'" % many)
    # The text after ">" counts: f1.dat and f10.dat to f19.dat of each directory.
    code, out = run(tool, root, "f1.zv", "a", "t/" + ">" * 64 + "f1*.dat")
    ones = sorted(n for n in every if n.rsplit("\\", 1)[1].startswith("f1"))
    check(code == 0 and sorted(added(out)) == ones, "'>' then f1*.dat", out)
    # 125 ">?" name nothing here; the paths that the pattern's rest makes too
    # long are each said once, and the pattern fails.
    code, out = run(tool, root, "q.zv", "a", "t/" + ">?" * 125)
    check(code == 1, "125 '>?' fail", out)
    long_lines = [line for line in out.splitlines() if "path longer than 259" in line]
    check(len(long_lines) == len(set(long_lines)), "each over-long path once", out)
    check(len(out.splitlines()) <= 2021 + 3, "lines of 125 '>?'", out)
    check("error : add : none of the files satisfies condition : " in out, "message 21", out)
    check(not os.path.exists(os.path.join(root, "q.zv")), "no archive for 125 '>?'")


def deep(work, tool, reader):
    """65,500 entries in directories up to 100 levels deep."""
    root = os.path.join(work, "deep")
    level = os.path.join(root, "t")
    names = []
    name = ""
    for depth in range(100):
        level = os.path.join(level, "d")
        name += "d\\"
        for side in range(5):
            os.makedirs(os.path.join(level, "s%d" % side))
            for f in range(131):
                open(os.path.join(level, "s%d" % side, "f%d.dat" % f), "w").close()
                names.append("%ss%d\\f%d.dat" % (name, side, f))
    code, out = run(tool, root, "deep.zv", "a", "t/>*.dat")
    check(code == 0, "the deep archive", out[-2000:])
    archive = os.path.join(root, "deep.zv")
    check(sorted(entries(reader, archive)) == sorted(names), "the deep archive's entries")
    with open(archive, "rb") as f:
        before = f.read()
    for pattern in ("x/" + ">" * 64 + "none.dat", "x/" + ">" * 250 + "?",
                    "x/" + ">?" * 125, "x/" + ">?" * 64 + ".dat"):
        code, out = run(tool, root, "deep.zv", "d", pattern)
        check(code == 1, "a delete that selects nothing: %s" % pattern[:20], out)
        check(out == "error : delete : none of the files satisfies condition : %s\n"
              "Operation completed - press enter\n" % pattern, "its lines", out)
        with open(archive, "rb") as f:
            check(f.read() == before, "the archive unchanged")
    code, out = run(tool, root, "deep.zv", "d", "x/" + ">" * 64 + "f13?.dat")
    gone = [n for n in names if n.endswith("\\f130.dat")]  # f0 to f130 in each
    check(code == 0 and "%d files deleted\n" % len(gone) in out, "the delete of f13?.dat", out[-2000:])
    left = entries(reader, archive)
    check(sorted(left) == sorted(set(names) - set(gone)), "what the delete left")


def main():
    work, reader, exe = sys.argv[1], sys.argv[2], sys.argv[3]
    tool = sys.argv[4:] + [exe]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    wide(work, tool, reader)
    deep(work, tool, reader)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
