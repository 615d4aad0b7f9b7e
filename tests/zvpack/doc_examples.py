#!/usr/bin/env python3
"""Runs the command-script examples of the zvpack manual page.

doc_examples.py PAGE WORKDIR ZVREADER ZVPACK_EXE [RUNNER...]

Every block of PAGE fenced as `zvs` is a command script whose first line is
"// NAME" (the file it is saved as) or "// NAME, run as: COMMAND" with one or
more zvpack command lines joined by "&&". Each block with a run line is run
in a fresh directory that holds the fixture tree below and every block of
the page saved under its name; each command must exit with 0 and print no
error line, and every archive left behind must read back soundly with the
independent reader ZVREADER. RUNNER starts the tool (an emulator), if given.
"""
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import zlib

FIRST_LINE = re.compile(r"^// (\S+?)(?:, run as: (.+))?$")
# Error lines in every form the tool prints them.
ERROR_LINE = re.compile(r"(^|\) : )error : |^Error |^Too mant errors", re.M)
# A run of the examples takes well under a second; this only stops a hang.
LIMIT = 120


def blocks(page):
    """(name, text, run line or None) of each zvs block, in page order."""
    found = []
    for m in re.finditer(r"^```zvs[ \t]*\n(.*?)^```[ \t]*$", page, re.M | re.S):
        text = m.group(1)
        first = text.split("\n", 1)[0]
        head = FIRST_LINE.match(first)
        if not head:
            sys.exit("a zvs block must begin with '// NAME': %r" % first)
        found.append((head.group(1), text, head.group(2)))
    return found


def module_file():
    """A compiled module as its compiler writes it: the stream header (class
    name, base-class index, GUID) as one zlib stream, the body as another."""
    name = b"Patrol unit"
    header = struct.pack("<IB", 0x39D0A1FF, len(name)) + name + struct.pack("<I", 1)
    header += bytes(range(16))
    body = struct.pack("<4sIIII", b"OCO\0", 2, 8, 0, 0) + struct.pack("<IIIII", 0, 0, 0, 0, 1)
    body += b"\xc3"
    return zlib.compress(header, 6) + zlib.compress(body, 6)


FIXTURE = {
    "data/a.txt": b"first text\r\n",
    "data/b.txt": b"second text\r\n",
    "data/big.dat": bytes(range(256)) * 40,
    "data/map.v2.dat": b"map" * 100,
    "data/sub/s.txt": b"in a subdirectory\n",
    "data/sub/deep/w.txt": b"two levels down\n",
    "mods/patrol.bin": module_file(),
}


def make_tree(where, scripts):
    os.makedirs(os.path.join(where, "out"))
    files = dict(FIXTURE)
    for name, text, _ in scripts:
        files[name.replace("\\", "/")] = text.encode()
    for path, data in files.items():
        full = os.path.join(where, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)


def main():
    page, workdir, zvreader, tool = (os.path.abspath(a) for a in sys.argv[1:5])
    runner = sys.argv[5:]
    with open(page, encoding="utf-8") as f:
        scripts = blocks(f.read())
    runs = [(n, r) for n, _, r in scripts if r]
    if not runs:
        sys.exit("no runnable zvs block in %s" % page)
    failures = []
    for index, (name, run) in enumerate(runs):
        where = os.path.join(workdir, "example%d" % index)
        shutil.rmtree(where, ignore_errors=True)
        make_tree(where, scripts)
        for command in run.split("&&"):
            argv = shlex.split(command)
            if not argv or argv[0] != "zvpack":
                failures.append("%s: run line %r is no zvpack command" % (name, command))
                break
            r = subprocess.run(runner + [tool] + argv[1:], cwd=where, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=LIMIT)
            out = r.stdout.decode("latin-1")
            if r.returncode != 0 or ERROR_LINE.search(out) or r.stderr:
                failures.append("%s: %s: exit %d\n%s%s" % (name, command.strip(), r.returncode,
                                                           out, r.stderr.decode("latin-1")))
                break
        for root, _, names in os.walk(where):
            for n in names:
                if n.endswith(".zv"):
                    path = os.path.join(root, n)
                    check = subprocess.run([sys.executable, zvreader, path], capture_output=True)
                    if check.returncode != 0:
                        failures.append("%s: %s: %s" % (name, path, check.stderr.decode()))
    for f in failures:
        print(f)
    print("%d examples run, %d failed" % (len(runs), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
