"""Independent model of the script language's precedence ladder.

Each input line is a script expression over the operators
    prefix - + ~   |   * / % & ^   |   + -   |   < >   |   &&   |   ||
(highest first, all binary ones left-associative). It is rewritten into a
Python expression whose operators stand on the same relative levels
(* / % // @, + -, << >>, &, ^), parsed with Python's own parser, and written
back as the tree shape the compiler's test dumper prints, followed by a tab
and the expected type ("int", "bool" or "none" when the expression is not
well typed).
"""
import ast
import sys

TO_PYTHON = {
    "&&": "&", "||": "^", "<": "<<", ">": ">>", "&": "//", "^": "@",
}
BINARY = {
    ast.Mult: "Multiply", ast.Div: "Divide", ast.Mod: "Modulus",
    ast.FloorDiv: "BitAnd", ast.MatMult: "BitXor",
    ast.Add: "Plus", ast.Sub: "Minus",
    ast.LShift: "LT", ast.RShift: "GT",
    ast.BitAnd: "LogicalAnd", ast.BitXor: "LogicalOr",
}
UNARY = {ast.USub: "MinusUnary", ast.UAdd: "PlusUnary", ast.Invert: "BitNot"}
ARITHMETIC = {"Multiply", "Divide", "Modulus", "BitAnd", "BitXor", "Plus", "Minus"}


def shape(node):
    """(shape text, type) of a Python expression node."""
    if isinstance(node, ast.Name):
        return node.id, "int"
    if isinstance(node, ast.Constant):
        return str(node.value), "int"
    if isinstance(node, ast.UnaryOp):
        inner, t = shape(node.operand)
        return "%s(%s)" % (UNARY[type(node.op)], inner), ("int" if t != "none" else "none")
    if isinstance(node, ast.BinOp):
        name = BINARY[type(node.op)]
        left, tl = shape(node.left)
        right, tr = shape(node.right)
        if name in ARITHMETIC:
            t = "int" if tl == tr == "int" else "none"
        elif name in ("LT", "GT"):
            t = "bool" if tl == tr == "int" else "none"
        else:
            t = "bool" if tl in ("int", "bool") and tr in ("int", "bool") else "none"
        return "%s(%s,%s)" % (name, left, right), t
    raise ValueError("unexpected node %r" % node)


def main():
    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
        for line in f:
            tokens = line.split()
            text = " ".join(TO_PYTHON.get(t, t) for t in tokens)
            s, t = shape(ast.parse(text, mode="eval").body)
            out.write("%s\t%s\n" % (s, t))


if __name__ == "__main__":
    main()
