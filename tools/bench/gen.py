#!/usr/bin/env python3
"""Inputs of the benchmark, written into a directory: gen.py KIND DIR SIZE."""
import itertools
import os
import random
import struct
import sys

import gamescript


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, mode) as f:
        f.write(text)


def po_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def quarn_entries(out, n):
    """n entries for quarn (index, source, INI) and the same texts as a .po for msgfmt."""
    names = ["Entry_%07d" % i for i in range(n)]
    idx, src, po = [], [], ['msgid ""', 'msgstr "Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for i, name in enumerate(names):
        idx.append(name)
        if i % 10 == 9:
            lines = ["Message %d, line %d of a longer text" % (i, k) for k in range(3)]
            src += ["message " + name, "{"] + lines + ["}"]
            text = " ".join(lines)
        else:
            text = "Text of item %d with a value <%%1> and more words" % i
            src.append('item %s "%s"' % (name, text))
        po += ["msgid " + po_string(name), "msgstr " + po_string(text), ""]
    write(os.path.join(out, "lang.ini"), "[Quarn]\noutput=out\nindex=\nInput0=src\n")
    write(os.path.join(out, "src.idx"), "\n".join(idx) + "\n")
    write(os.path.join(out, "src.txt"), "\n".join(src) + "\n")
    write(os.path.join(out, "src.po"), "\n".join(po) + "\n")


def quarn_check(out, n):
    """n source files in folders of 100, each with three quoted "translate" strings."""
    common = 1000
    for i in range(n):
        text = (
            "// source file %d\n#include \"common.h\"\n\nint Function%d(int value)\n{\n"
            "    const char* title = \"translateCommon%d\";\n"
            "    Menu(\"translateFile%d_a\", value); // untranslated note\n"
            "    return Show(\"translateFile%d_b\") + value;\n}\n"
        ) % (i, i, i % (2 * common), i, i)
        write(os.path.join(out, "src", "d%04d" % (i // 100), "f%06d.cpp" % i), text)
    names = ["translateCommon%d" % i for i in range(common)]
    write(os.path.join(out, "t.idx"), "\n".join(names) + "\n")
    write(os.path.join(out, "t.txt"), "".join('item %s "Text %s"\n' % (m, m) for m in names))
    write(os.path.join(out, "lang.ini"), "[Quarn]\noutput=out\nindex=\nInput0=t\n")
    write(
        os.path.join(out, "check.ini"),
        "[CheckQuarn]\nOutput=report.txt\nExtension0=*.cpp\nPath0=src\n",
    )


def _files(out, n, seed, words, lo, hi, binary_every, per_word, name):
    """n files of lo to hi bytes in out/data: every binary_every-th one random
    bytes, the others words (one for each per_word bytes)."""
    rng = random.Random(seed)
    for i in range(n):
        size = rng.randint(lo, hi)
        if i % binary_every == binary_every - 1:
            data = rng.randbytes(size)
        else:
            data = " ".join(rng.choice(words) for _ in range(size // per_word)).encode()[:size]
        write(os.path.join(out, "data", name % i), data, "wb")


def small_files(out, n):
    """n small files (0.5 to 4 KiB, text and binary) in one folder."""
    _files(out, n, 19, ["alpha", "beta", "gamma", "delta", "unit", "tank", "mission", "player"],
           512, 4096, 4, 6, "file%05d.dat")


def tiny_files(out, n):
    """n tiny files (16 to 256 bytes, mostly text) in one folder."""
    _files(out, n, 23, ["unit", "tank", "civil", "platoon", "mission", "player", "state", "event"],
           16, 256, 8, 5, "t%05d.txt")


def mixed_files(out, mib):
    """About mib MiB of text, tables and random bytes in files of 64 KiB to 8 MiB at 275 MiB.

    The file sizes scale with mib, so that every size holds the same mix (the same files,
    each scaled) and the "10x input" column compares like with like."""
    rng = random.Random(275)
    # The random bytes come from their own generator: the sizes and kinds stay
    # the same sequence whatever the scale.
    noise = random.Random(276)
    scale = mib / 275
    total, i = 0, 0
    line = b"".join(b"row %d: unit tank mission %d;\n" % (k, k * 7) for k in range(4096))
    while total < mib << 20:
        size = max(1, int((rng.choice([64, 256, 1024, 4096, 8192]) << 10) * scale))
        size = min(size, (mib << 20) - total)
        kind = i % 3
        if kind == 0:
            data = (line * (size // len(line) + 1))[:size]
        elif kind == 1:
            data = bytes((k * 31 + (k >> 9)) & 0xFF for k in range(min(size, 1 << 16)))
            data = (data * (size // len(data) + 1))[:size]
        else:
            data = noise.randbytes(size)
        write(os.path.join(out, "data", "mixed%04d.bin" % i), data, "wb")
        total += size
        i += 1


def big_file(out, mib):
    """One file of mib MiB of random bytes, written by the MiB."""
    rng = random.Random(1)
    chunk = rng.randbytes(1 << 20)
    path = os.path.join(out, "data", "big.bin")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for k in range(mib):
            f.write(bytes([k & 0xFF]) + chunk[1:])


class Mix:
    """Text, binary tables and random bytes in the shares of a game's data by bytes,
    cut from pools made once: slices from random places of a pool are new to a
    deflater's 32 KiB window, so they compress as the pool's kind of data does,
    and a GiB of them is written at the speed of the disk."""

    SHARES = (("text", 0.4), ("binary", 0.3), ("random", 0.3))

    def __init__(self, seed):
        self.rng = random.Random(seed)
        pool = 4 << 20
        syllables = ["ka", "to", "ren", "mi", "sa", "lor", "un", "it", "ve", "dra", "on", "esh"]
        words = sorted({"".join(self.rng.choice(syllables) for _ in range(self.rng.randint(1, 4)))
                        for _ in range(3000)})
        words += ["unit", "tank", "mission", "player", "the", "of", "and", "to", "a"]
        # Some words far more often than others, as in any text.
        self.rng.shuffle(words)
        cum = list(itertools.accumulate(1 / (rank + 1) for rank in range(len(words))))
        picks = self.rng.choices(words, cum_weights=cum, k=pool // 5)
        text = []
        at = 0
        while at < len(picks):
            n = self.rng.randint(4, 16)
            line = " ".join(picks[at:at + n])
            at += n
            if n > 12:
                line += " = %d;" % self.rng.randint(0, 99999)
            text.append(line)
        self.pools = {"text": "\n".join(text).encode()[:pool]}
        # Records of a table: ids that count, a few small values and flags; 64 KiB of
        # them, varied by a random byte now and then from one copy to the next.
        rec = struct.Struct("<IhhfHBB")
        block = bytearray(b"".join(
            rec.pack(k, self.rng.choice((0, 1, 10, 100, -1)), k % 7, k * 0.25,
                     self.rng.randrange(64), k & 3, self.rng.choice((0, 0, 0, 1, 255)))
            for k in range((64 << 10) // rec.size)))
        binary = bytearray()
        while len(binary) < pool:
            for _ in range(len(block) // 64):
                block[self.rng.randrange(len(block))] = self.rng.randrange(256)
            binary += block
        self.pools["binary"] = bytes(binary[:pool])
        self.pools["random"] = self.rng.randbytes(16 << 20)

    def write(self, f, kind, n):
        """n bytes of one kind into the open file f."""
        pool = memoryview(self.pools[kind])
        while n > 0:
            k = min(n, self.rng.randint(32 << 10, 1 << 20), len(pool))
            at = self.rng.randrange(len(pool) - k + 1)
            f.write(pool[at:at + k])
            n -= k

    def kinds(self, sizes):
        """The kind of each size, the largest first, so that the bytes of each kind come
        as near to its share as the sizes allow."""
        total = sum(sizes)
        have = {kind: 0 for kind, _ in self.SHARES}
        kinds = [None] * len(sizes)
        for i in sorted(range(len(sizes)), key=lambda i: -sizes[i]):
            kind = max(self.SHARES, key=lambda ks: ks[1] * total - have[ks[0]])[0]
            kinds[i] = kind
            have[kind] += sizes[i]
        return kinds


def mixed_set(out, mb):
    """121 files of about mb MB in all, 40% text, 30% binary and 30% random by bytes, of
    4 KiB to 16 MiB at 300 MB (sizes spread evenly on a log scale, scaled with mb)."""
    mix = Mix(121)
    raw = [2 ** mix.rng.uniform(12, 24) for _ in range(121)]
    total = mb * 1000 * 1000
    sizes = [max(1, int(r * total / sum(raw))) for r in raw]
    sizes[-1] += total - sum(sizes)
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    for i, (size, kind) in enumerate(zip(sizes, mix.kinds(sizes))):
        with open(os.path.join(out, "data", "set%03d.dat" % i), "wb") as f:
            mix.write(f, kind, size)


def big_mixed(out, mib):
    """One file of mib MiB, runs of 64 KiB to 8 MiB of text, binary tables and random
    bytes, 40/30/30 by bytes."""
    mix = Mix(1024)
    sizes = []
    left = mib << 20
    while left > 0:
        sizes.append(min(left, int(2 ** mix.rng.uniform(16, 23))))
        left -= sizes[-1]
    kinds = mix.kinds(sizes)
    # The kinds come in runs in any order, not the largest first.
    order = list(range(len(sizes)))
    mix.rng.shuffle(order)
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    with open(os.path.join(out, "data", "big.dat"), "wb") as f:
        for i in order:
            mix.write(f, kinds[i], sizes[i])


def orvanc_script(out, lines):
    """One mission script of about `lines` lines the way the game's scripts look
    (states, events, commands, helpers, translate keys, built-in calls), and the
    same program in C."""
    s, c = gamescript.script(lines, "mission", lines)
    write(os.path.join(out, "bench.src"), s)
    write(os.path.join(out, "bench.c"), c)


def orvanc_files(out, n):
    """n small game scripts of 20 to 400 lines (units, platoons and missions, most of
    them short, as a game's data holds them) in scripts/, the same programs in C in
    c/, and their names, one a line, in names.txt."""
    rng = random.Random(300)
    names = []
    for i in range(n):
        cls = rng.choice(["unit"] * 5 + ["platoon"] * 2 + ["mission"] * 3)
        # Most scripts are short: a third under 60 lines, a few near 400.
        want = int(20 + 380 * rng.random() ** 1.7)
        seed = i
        while True:
            s, c = gamescript.script(seed, cls, want, i)
            if 20 <= s.count("\n") <= 400:
                break
            # The generator overshoots on short targets: aim lower and try again.
            want, seed = max(12, want * 3 // 4), seed + 100003
        name = "%s%04d" % (cls, i)
        write(os.path.join(out, "scripts", name + ".src"), s)
        write(os.path.join(out, "c", name + ".c"), c)
        names.append(name)
    write(os.path.join(out, "names.txt"), "\n".join(names) + "\n")


def orvanc_language(out, n):
    """A translation source of n entries (items, and now and then a message of a few
    lines) for quarn to make "language.lan" of, with the script keys among them, and
    the index file "OrvanCMPEx.idx" of the keys only the scripts' own notes use."""
    idx, src = [], []
    for i, (name, text) in enumerate(gamescript.language_entries(n)):
        idx.append(name)
        if i % 12 == 11:
            words = text.split()
            src += ["message " + name, "{", " ".join(words[: len(words) // 2]),
                    " ".join(words[len(words) // 2:]) + " <%1>", "}"]
        else:
            src.append('item %s "%s"' % (name, text))
    write(os.path.join(out, "lang.ini"), "[Quarn]\noutput=language\nindex=\nInput0=src\n")
    write(os.path.join(out, "src.idx"), "\n".join(idx) + "\n")
    write(os.path.join(out, "src.txt"), "\n".join(src) + "\n")
    write(os.path.join(out, "OrvanCMPEx.idx"), "\n".join(gamescript.INDEX_KEYS) + "\n")


def unit_with(name, head, statement):
    """A unit of the head's lines and one state that runs the statement."""
    return "\n".join(['unit "%s"' % name, "{"] + head + [
        "    state Start", "    {", "        " + statement, "        return Start, 10;",
        "    }", "}"]) + "\n"


def orvanc_members(out, n):
    """A unit of n member variables; its state assigns the last one."""
    head = ["    int m%d;" % i for i in range(n)]
    write(os.path.join(out, "bench.src"), unit_with("Members", head, "m%d = 1;" % (n - 1)))


def orvanc_constants(out, n):
    """A unit of n named constants; its state reads the last one."""
    head = ["    consts", "    {"] + ["        K%d = %d;" % (i, i) for i in range(n)]
    head += ["    }", "    int m;"]
    write(os.path.join(out, "bench.src"), unit_with("Constants", head, "m = K%d;" % (n - 1)))


def orvanc_long_text(out, kib):
    """A translation source of one text of kib KiB, in lines of 64 bytes, for quarn to
    make "language.lan" of, which orvanc reads at every start; and a small script."""
    line = "A line of a very long text of the game, " + "x" * 22
    lines = [line] * ((kib << 10) // (len(line) + 1))
    write(os.path.join(out, "lang.ini"), "[Quarn]\noutput=language\nindex=\nInput0=src\n")
    write(os.path.join(out, "src.idx"), "LongText\n")
    write(os.path.join(out, "src.txt"), "message LongText\n{\n" + "\n".join(lines) + "\n}\n")
    write(os.path.join(out, "bench.src"), unit_with("Small", ["    int m;"], "m = 1;"))


def orvanc_long_statements(out, n, operands=1000):
    """A unit whose one state holds n statements of `operands` operands each (a sum of
    members, about 4 KB a statement): a large source of few but wide expressions."""
    sum_ = " + ".join("abcd"[i % 4] for i in range(operands))
    body = ["        a = %s;" % sum_] * n
    head = ["    int %s;" % name for name in "abcd"]
    write(os.path.join(out, "bench.src"), "\n".join(['unit "Statements"', "{"] + head + [
        "    state Start", "    {"] + body + ["        return Start, 10;", "    }", "}"]) + "\n")


def zvpack_long_line(out, kib):
    """A command script whose one line holds kib KiB: an archive declaration and an
    add, padded with blanks."""
    write(os.path.join(out, "data", "a.txt"), "a small file\n")
    write(os.path.join(out, "script.txt"),
          "<zvFile arch.zv" + " " * (kib << 10) + "<store data/a.txt\n")


def zvpack_defines(out, n):
    """A command script of n #define lines and an add."""
    write(os.path.join(out, "data", "a.txt"), "a small file\n")
    write(os.path.join(out, "script.txt"),
          "".join("#define SYMBOL_%d\n" % i for i in range(n)) +
          "#ifdef SYMBOL_%d\n<zvFile arch.zv <store data/a.txt\n#endif\n" % (n - 1))


def quarn_ini(out, kib):
    """An INI file of kib KiB for quarn: its [Quarn] section with one input and
    [CheckQuarn] with one path, behind sections of filler keys, so that every one
    of quarn's thousands of lookups finds a large file."""
    filler = []
    size = 0
    n = 0
    while size < (kib << 10):
        line = "Key%d = a value of the filler section, %d\n" % (n, n)
        if n % 1000 == 0:
            line = "[Filler%d]\n" % (n // 1000) + line
        filler.append(line)
        size += len(line)
        n += 1
    head = "".join(filler)
    write(os.path.join(out, "lang.ini"), head + "[Quarn]\noutput=lang\nInput0=src\n")
    write(os.path.join(out, "check.ini"),
          head + "[CheckQuarn]\nOutput=report.txt\nPath0=src\nExtension0=*.cpp\n")
    write(os.path.join(out, "src.idx"), "Name\n")
    write(os.path.join(out, "src.txt"), "item Name \"text\"\n")
    write(os.path.join(out, "src", "a.cpp"), 'f("translateName");\n')


KINDS = {
    "orvanc-script": orvanc_script,
    "orvanc-files": orvanc_files,
    "orvanc-language": orvanc_language,
    "quarn-entries": quarn_entries,
    "quarn-check": quarn_check,
    "small-files": small_files,
    "tiny-files": tiny_files,
    "mixed-files": mixed_files,
    "big-file": big_file,
    "mixed-set": mixed_set,
    "big-mixed": big_mixed,
    "orvanc-members": orvanc_members,
    "orvanc-constants": orvanc_constants,
    "orvanc-long-text": orvanc_long_text,
    "orvanc-long-statements": orvanc_long_statements,
    "zvpack-long-line": zvpack_long_line,
    "zvpack-defines": zvpack_defines,
    "quarn-ini": quarn_ini,
}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in KINDS:
        sys.exit("use gen.py {%s} DIR SIZE" % "|".join(KINDS))
    KINDS[sys.argv[1]](sys.argv[2], int(sys.argv[3]))
