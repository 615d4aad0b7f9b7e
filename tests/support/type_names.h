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
    switch (t->kind) {
    case eTypeInt:
        return t->isNull ? "null" : t->enumItems.GetSize() ? "enum" : "int";
    case eTypeString:
        return "string";
    case eTypeVoid:
        return "void";
    case eTypeArray:
        return "int[]";
    case eTypeBool:
        return "bool";
    case eTypeClass:
        return t->name.GetLength() ? t->name.GetText() : "(root)";
    default:
        return "kind" + std::to_string(t->kind);
    }
}
