#!/usr/bin/env python3
"""Every example of the script language guide, compiled by the real orvanc.

language_guide_test.py GUIDE ORVANC MODREADER WORKDIR [EMULATOR...]

The guide marks its examples by the info string of their fenced blocks (its
opening comment says how): "orvan" compiles with -w- and writes a sound
module; "orvan error" gives exactly the error line of the next "text" block
and writes nothing; "orvan warnings" compiles with the translation check on,
beside the last "text OrvanCMPEx.idx" block as the index file and no language
file, prints exactly what the next "text" block holds on standard error, with
"<path>" for the full path of the language file it looked for, and writes a
sound module; "orvan fragment" is not compiled. Each example is compiled as
example.src.
"""
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(.*)$")
KINDS = {"orvan", "orvan error", "orvan warnings", "orvan fragment"}
LIMIT = 120  # seconds against a hang; a compile takes well under one


def blocks(text):
    """The fenced blocks: (info string, body, line of the opening fence)."""
    text = re.sub(r"<!--.*?-->", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    found, info, body, start = [], None, [], 0
    for number, line in enumerate(text.split("\n"), 1):
        m = FENCE.match(line)
        if info is None and m:
            info, body, start = m.group(1).strip(), [], number
        elif info is not None and line.startswith("```"):
            found.append((info, "\n".join(body) + "\n", start))
            info = None
        elif info is not None:
            body.append(line)
    if info is not None:
        raise SystemExit("guide line %d: a fenced block is not closed" % start)
    return found


class Compiler:
    def __init__(self, orvanc, workdir, emulator):
        shutil.rmtree(workdir, ignore_errors=True)
        os.makedirs(workdir)
        self.dir, self.emulator = workdir, emulator
        # A copy of its own: orvanc reads its index file beside its executable.
        self.exe = os.path.join(workdir, "orvanc")
        shutil.copy(orvanc, self.exe)

    def run(self, source, check, index):
        path = os.path.join(self.dir, "OrvanCMPEx.idx")
        if index is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "w") as f:
                f.write(index)
        with open(os.path.join(self.dir, "example.src"), "w") as f:
            f.write(source)
        module = os.path.join(self.dir, "example.bin")
        if os.path.exists(module):
            os.remove(module)
        args = ([] if check else ["-w-"]) + ["example.src", "example.bin"]
        r = subprocess.run(self.emulator + [self.exe] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=LIMIT)
        return r, module

    def language_files(self):
        """Where the copy looks for its language file: the path its note names,
        as the system resolves the executable's directory or as given."""
        return {os.path.join(d, "language.lan")
                for d in (os.path.realpath(self.dir), os.path.abspath(self.dir))}


def main(guide, orvanc, modreader, workdir, emulator):
    with open(guide) as f:
        found = blocks(f.read())
    compiler = Compiler(orvanc, workdir, emulator)
    failures, counts, index = [], dict.fromkeys(KINDS, 0), None

    def fail(line, what):
        failures.append("guide line %d: %s" % (line, what))

    def sound(line, module):
        if not os.path.exists(module):
            return fail(line, "no module written")
        r = subprocess.run([sys.executable, modreader, module], capture_output=True, text=True,
                           timeout=LIMIT)
        if "ok=1" not in r.stdout.split("\n"):
            fail(line, "the module reader refuses the module: " + r.stdout.strip())

    for i, (info, body, line) in enumerate(found):
        if info == "text OrvanCMPEx.idx":
            index = body
            continue
        if not info.startswith("orvan"):
            continue
        if info not in KINDS:
            fail(line, "unknown kind of example %r" % info)
            continue
        counts[info] += 1
        if info == "orvan fragment":
            continue
        expected = None
        if info != "orvan":
            following = found[i + 1] if i + 1 < len(found) else None
            if not following or following[0] != "text":
                fail(line, "%r is not followed by a text block" % info)
                continue
            expected = following[1]
        warnings = info == "orvan warnings"
        r, module = compiler.run(body, warnings, index if warnings else None)
        if info == "orvan error":
            if r.stderr != expected or r.returncode != 1 or os.path.exists(module):
                fail(line, "expected the error %r (exit 1, no module), got %r (exit %d)" %
                     (expected, r.stderr, r.returncode))
            continue
        shown = {(expected or "").replace("<path>", p) for p in compiler.language_files()}
        if r.returncode != 0 or r.stderr not in shown:
            fail(line, "expected exit 0 and %r on standard error, got %r (exit %d)" %
                 (expected or "", r.stderr, r.returncode))
            continue
        sound(line, module)

    # A broken extraction must not pass for a page without examples.
    for kind in sorted(KINDS):
        if counts[kind] == 0:
            failures.append("the guide has no example of the kind %r" % kind)
    for f in failures:
        print(f)
    print("%d examples compiled, %d failures" %
          (sum(counts.values()) - counts["orvan fragment"], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))
