#pragma once
// One spelling of the type model's types for the compiler's tests, so that
// expectations read as a script writes types and every test spells them
// alike.
#include "types.h"

#include <string>

// "int", "string", "void", "int[]", "bool", a class's name ("(root)" for the
// unnamed root class); "null" for the type of null, "enum" for an int with
// enumerated items, "none" for no type at all.
inline std::string TypeName(const CType* t) {
    if (!t) return "none";
    if (t->kind == eTypeInt && t->isNull) return "null";
    if (t->kind == eTypeInt && t->enumItems.GetSize()) return "enum";
    if (t->kind == eTypeClass) return t->name.GetLength() ? t->name.GetText() : "(root)";
    if (const char* keyword = TypeKeyword(t->kind)) return keyword;
    return "kind" + std::to_string(t->kind);
}
