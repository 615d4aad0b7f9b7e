#!/usr/bin/env python3
"""The example mod built by make from a clean copy, read back by the
independent readers, and rebuilt incrementally.

example_mod_test.py MOD_DIR ORVANC QUARN ZVPACK SUPPORT_DIR WORKDIR

Exits 77 (skipped) when make is missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

LIMIT = 300  # seconds against a hang; the whole build takes a few


class Mod:
    def __init__(self, source, tools, support, workdir):
        shutil.rmtree(workdir, ignore_errors=True)
        self.top = workdir
        self.dir = os.path.join(workdir, "mod")
        shutil.copytree(source, self.dir, ignore=shutil.ignore_patterns("out"))
        # The tools are copied beside the tree and aged with it: a tool built
        # moments ago would otherwise look newer than everything made from it.
        bindir = os.path.join(workdir, "bin")
        os.makedirs(bindir)
        self.tools = {}
        for var, exe in tools.items():
            self.tools[var] = shutil.copy2(exe, os.path.join(bindir, os.path.basename(exe)))
        self.support = support
        self.failures = []

    def path(self, name):
        return os.path.join(self.dir, name)

    def make(self, *args):
        r = subprocess.run(["make", "-j4"] + list(args) + ["%s=%s" % t for t in self.tools.items()],
                           cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=LIMIT)
        return r

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok

    def oracle(self, reader, path):
        r = subprocess.run([sys.executable, os.path.join(self.support, reader), path],
                           capture_output=True, text=True, timeout=LIMIT)
        return r.returncode, r.stdout, r.stderr

    def outputs(self):
        """Every file under out/ with its modification time."""
        found = {}
        for root, _, files in os.walk(self.path("out")):
            for f in files:
                p = os.path.join(root, f)
                found[os.path.relpath(p, self.dir)] = os.stat(p).st_mtime_ns
        return found

    def age(self, seconds):
        """Moves every file of the tree back in time, keeping their order."""
        for root, _, files in os.walk(self.top):
            for f in files:
                p = os.path.join(root, f)
                st = os.stat(p)
                t = st.st_mtime_ns - seconds * 10**9
                os.utime(p, ns=(t, t))


def guids(makefile):
    with open(makefile) as f:
        return dict(re.findall(r"^GUID_(\w+)\s*=\s*(\S+)", f.read(), re.M))


def language_entries(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, count = struct.unpack_from("<4sII", data, 0)
    at, names = 12, set()
    for _ in range(count):
        for which in range(2):
            (n,) = struct.unpack_from("<I", data, at)
            if which == 0:
                names.add(data[at + 4:at + 4 + n].decode("latin-1"))
            at += 4 + n
    assert magic == b"LAN\0" and version == 1 and at == len(data), "not a sound language file"
    return names


def index_names(mod):
    names = {""}  # every language file has the empty entry
    for f in os.listdir(mod.path("lang/idx")):
        with open(mod.path("lang/idx/" + f)) as idx:
            text = re.sub(r"/\*.*?\*/", "", idx.read(), flags=re.S)
        names |= {l.strip() for l in text.split("\n") if l.strip() and not l.strip().startswith("//")}
    return names


# The entries the archive must hold: every module under scripts\ and every
# data file under its path below data/, each with its bytes.
def expected_entries(mod, sounds=True):
    entries = {}
    for f in os.listdir(mod.path("out/scripts")):
        if f.endswith(".bin"):
            entries["scripts\\" + f] = mod.path("out/scripts/" + f)
    for root, _, files in os.walk(mod.path("data")):
        for f in files:
            p = os.path.join(root, f)
            name = os.path.relpath(p, mod.path("data")).replace(os.sep, "\\")
            if sounds or not name.startswith("sounds\\"):
                entries[name] = p
    return entries


def check_archive(mod, expected):
    status, out, err = mod.oracle("zvreader.py", mod.path("out/mod.zv"))
    if not mod.check(status == 0, "the archive reader refuses out/mod.zv: " + err.strip()):
        return
    found = {}
    for line in out.strip().split("\n")[1:]:
        name, size, crc = line.split("\t")
        found[name] = (int(size), int(crc, 16))
    want = {}
    for name, p in expected.items():
        with open(p, "rb") as f:
            data = f.read()
        want[name] = (len(data), zlib.crc32(data))
    mod.check(found == want, "archive entries %r, expected %r" % (found, want))


def check_modules(mod):
    classes = {"unit": 1, "platoon": 11, "mission": 14}
    for script, guid in guids(mod.path("Makefile")).items():
        with open(mod.path("scripts/%s.src" % script)) as f:
            head = re.search(r'^(\w+) "([^"]*)"', f.read(), re.M)
        status, out, _ = mod.oracle("modreader.py", mod.path("out/scripts/%s.bin" % script))
        fields = dict(l.split("=", 1) for l in out.strip().split("\n") if "=" in l)
        want = {"ok": "1", "name": head.group(2), "guid": guid,
                "class_index": str(classes[head.group(1)])}
        got = {k: fields.get(k) for k in want}
        mod.check(status == 0 and got == want, "module %s: %r, expected %r" % (script, got, want))


def main(source, orvanc, quarn, zvpack, support, workdir):
    if not shutil.which("make"):
        print("make is missing: the example mod cannot be built")
        return 77
    tools = {"ORVANC": orvanc, "QUARN": quarn, "ZVPACK": zvpack}
    mod = Mod(source, {}, support, workdir)
    # The tools are inputs of the build too: copies inside the tree age with
    # it, so that a freshly built tool does not look newer than its copy.
    os.makedirs(mod.path("tools"))
    for k, v in tools.items():
        mod.tools[k] = mod.path(os.path.join("tools", os.path.basename(v)))
        shutil.copy2(v, mod.tools[k])

    r = mod.make()
    if not mod.check(r.returncode == 0, "make failed:\n" + r.stdout + r.stderr):
        return report(mod)
    mod.check("warning C" not in r.stdout + r.stderr, "the build warns:\n" + r.stdout + r.stderr)
    check_modules(mod)
    check_archive(mod, expected_entries(mod))
    mod.check(language_entries(mod.path("out/bin/language.lan")) == index_names(mod),
              "the language file does not hold exactly the names of the index files")
    mod.check(mod.make("-q").returncode == 0, "a second make still finds work")

    # Touching one input remakes what depends on it and nothing else.
    modules = ["out/scripts/%s.bin" % s for s in guids(mod.path("Makefile"))]
    check = ["out/check/report.txt", "out/check/quarn.log", "out/check/language.lan"]
    cases = [
        ("scripts/squad.src", ["out/scripts/squad.bin", "out/mod.zv"] + check),
        ("data/maps/outpost.map", ["out/mod.zv"]),
        ("lang/units.txt", ["out/bin/language.lan", "out/mod.zv"] + modules + check),
    ]
    for touched, remade in cases:
        mod.age(100)
        os.utime(mod.path(touched))
        before = mod.outputs()
        r = mod.make()
        if not mod.check(r.returncode == 0, "make after touching %s failed:\n%s" % (touched, r.stderr)):
            continue
        after = mod.outputs()
        changed = sorted(n for n in after if after[n] != before.get(n))
        mod.check(changed == sorted(remade),
                  "touching %s remade %r, expected %r" % (touched, changed, sorted(remade)))
        mod.check(mod.make("-q").returncode == 0, "after touching %s make still finds work" % touched)
    check_archive(mod, expected_entries(mod))

    # A command-line symbol of the command script leaves the sounds out.
    os.remove(mod.path("out/mod.zv"))
    r = mod.make("ZVSYMBOLS=NOSOUNDS")
    if mod.check(r.returncode == 0, "make ZVSYMBOLS=NOSOUNDS failed:\n" + r.stdout + r.stderr):
        check_archive(mod, expected_entries(mod, sounds=False))

    # A string that no translation covers fails the build and leaves no module.
    scout = mod.path("scripts/scout.src")
    with open(scout) as f:
        text = f.read()
    with open(scout, "w") as f:
        f.write(text.replace('"translateScoutFlee"', '"translateScoutHide"'))
    r = mod.make("out/scripts/scout.bin")
    mod.check(r.returncode != 0 and "warning C0101" in r.stdout + r.stderr and
              not os.path.exists(mod.path("out/scripts/scout.bin")),
              "an untranslated string did not fail the build:\n" + r.stdout + r.stderr)
    return report(mod)


def report(mod):
    for f in mod.failures:
        print(f)
    print("example mod: %d failures" % len(mod.failures))
    return 1 if mod.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        raise SystemExit(__doc__)
    sys.exit(main(*sys.argv[1:]))
