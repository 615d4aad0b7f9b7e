#!/usr/bin/env python3
"""Generates one orvanc script of about LINES lines, or the same program
written in C (--c) for a C compiler to compile with -c.

The script is one unit class: a consts section, int members, functions that
compute with their parameters, members and constants, call the function before
them and a built-in, and states that call the functions. --members and
--consts add that many more members or constants on top, for scaling runs of
one kind of declaration alone."""
import argparse
import sys

FUNCTION_LINES = 17  # lines of one generated function, its blank line included


def script(functions, members, consts, out):
    w = out.write
    w('unit "Bench"\n{\n    consts\n    {\n')
    for i in range(consts):
        w("        c%d = %d;\n" % (i, i * 7 % 1000))
    w("    }\n\n")
    for i in range(members):
        w("    int m%d;\n" % i)
    w("\n")
    for i in range(functions):
        c = "c%d" % (i % consts)
        m = "m%d" % (i % members)
        w("    function int f%d(int a, int b)\n    {\n" % i)
        w("        int x;\n        int y;\n")
        w("        x = a + b * 3 - %s;\n" % c)
        w("        y = %s + x;\n" % m)
        w("        if (x < y)\n")
        if i:
            w("            x = x + f%d(y, a);\n" % (i - 1))
        else:
            w("            x = x + y;\n")
        w("        else\n            y = y - 1;\n")
        w("        while (x > 0)\n            x = x - 2;\n")
        w('        Trace("f%d done");\n' % i)
        w("        %s = x + y;\n        return x + y;\n    }\n\n" % m)
    w("    state Start\n    {\n")
    for i in range(0, functions, 97):
        w("        m0 = m0 + f%d(m1, %d);\n" % (i, i))
    w("        return Start, 10;\n    }\n}\n")


def c_program(functions, members, consts, out):
    w = out.write
    w("void Trace(const char* text);\n\nenum\n{\n")
    for i in range(consts):
        w("    c%d = %d,\n" % (i, i * 7 % 1000))
    w("};\n\n")
    for i in range(members):
        w("int m%d;\n" % i)
    w("\n")
    for i in range(functions):
        c = "c%d" % (i % consts)
        m = "m%d" % (i % members)
        w("int f%d(int a, int b)\n{\n" % i)
        w("    int x;\n    int y;\n")
        w("    x = a + b * 3 - %s;\n" % c)
        w("    y = %s + x;\n" % m)
        w("    if (x < y)\n")
        if i:
            w("        x = x + f%d(y, a);\n" % (i - 1))
        else:
            w("        x = x + y;\n")
        w("    else\n        y = y - 1;\n")
        w("    while (x > 0)\n        x = x - 2;\n")
        w('    Trace("f%d done");\n' % i)
        w("    %s = x + y;\n    return x + y;\n}\n\n" % m)
    w("int Start(void)\n{\n")
    for i in range(0, functions, 97):
        w("    m0 = m0 + f%d(m1, %d);\n" % (i, i))
    w("    return 10;\n}\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("lines", type=int)
    ap.add_argument("--c", action="store_true", help="write the program in C")
    ap.add_argument("--members", type=int, default=0)
    ap.add_argument("--consts", type=int, default=0)
    a = ap.parse_args()
    # A twentieth of the lines each for members and constants, the rest
    # functions.
    decls = max(2, a.lines // 20)
    functions = max(1, (a.lines - 2 * decls) // FUNCTION_LINES)
    members, consts = decls + a.members, decls + a.consts
    (c_program if a.c else script)(functions, members, consts, sys.stdout)


if __name__ == "__main__":
    main()
