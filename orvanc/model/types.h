#pragma once
// Types as the compiler knows them: the basic kinds, enumerations, arrays and
// classes (the root scope and the built-in classes). A class holds its
// functions, events, commands and constants; lookups search it and then its
// bases, as a script sees them.
#include "decl.h"
#include "variables.h"

#include <memory>

enum ETypeKind : i32 {
    eTypeClass = 0, // the root scope and the built-in classes
    eTypeInt = 1,   // int, enumerations, literals, results, temporaries
    eTypeString = 2,
    eTypeVoid = 3,
    eTypeArray = 5,
    eTypeBool = 8, // comparisons and logical operators
};

// The keyword that a script writes for a type of this kind; null for a class
// (spelt by its name) and any other kind. Messages, the API reference and
// the tests all spell types so.
constexpr const char* TypeKeyword(i32 kind) {
    switch (kind) {
    case eTypeInt:
        return "int";
    case eTypeString:
        return "string";
    case eTypeVoid:
        return "void";
    case eTypeArray:
        return "int[]";
    case eTypeBool:
        return "bool";
    default:
        return nullptr;
    }
}

struct CEnumItem {
    u32 id;
    CSharedString text;
};

struct CNamedConstant {
    CSharedString name;
    i32 value;
};

// Every type of the script language. A class type is also a scope: member
// lookups visit the type, then its base, up to the root scope.
class CType : public CRefCounted {
  public:
    explicit CType(i32 kind);
    CType(const char* name, i32 kind);
    explicit CType(CType* elementType); // an array type
    ~CType() override;
    POOLED_OBJECT

    // Appends without checking for duplicates; 0 only for a null declaration.
    int AddFunction(CFunctionDecl* decl);
    int AddEvent(CEventDecl* decl);
    int AddCommand(CCommandDecl* decl);
    // Adds and drops the caller's reference; returns this type for chaining.
    CType* AttachFunction(CFunctionDecl* decl);
    CType* AttachEvent(CEventDecl* decl);
    CType* AttachCommand(CCommandDecl* decl);
    // The same for n declarations at once, in that order (none null): the
    // list grows once.
    void AttachFunctions(CFunctionDecl* const* decls, int n);
    void AttachEvents(CEventDecl* const* decls, int n);
    void AttachCommands(CCommandDecl* const* decls, int n);

    // 0 when this type (not a base) already holds the name.
    int AddConstant(const char* name, i32 value);
    int AddConstant(const CSharedString& name, i32 value);
    // AddConstant for a table that holds no name twice: no search first (the
    // name index takes the constant in at the next lookup).
    void AppendConstant(const CSharedString& name, i32 value);
    // n constants at once for such a table: appends them with empty names
    // and returns the first, for the caller to fill before the next lookup;
    // null when n <= 0 or there is no room.
    CNamedConstant* AppendConstants(int n);
    // Sets this type's first constant of that name, if any; always 1.
    int SetConstant(const char* name, i32 value);
    void AddEnumItem(const char* text);
    // Drops the constants from position count on, as if they had never been
    // added: what undoes the consts that a compile gave a shared class.
    void RemoveConstantsFrom(int count);

    // A lookup over the base chain measures and hashes the name once.
    CVariable* FindVariable(const char* name) const { return FindVariable(CNameKey(name)); }
    CVariable* FindVariable(const CNameKey& key) const;
    CFunctionDecl* FindFunctionByName(const char* name) const {
        return FindFunctionByName(CNameKey(name));
    }
    CFunctionDecl* FindFunctionByName(const CNameKey& key) const;
    CFunctionDecl* FindFunction(const CFunctionDecl* signature) const;
    // FindFunction for a call of that name with count argument types.
    CFunctionDecl* FindFunction(const CNameKey& key, CType* const* args, int count) const;
    int FindConstant(const char* name, i32* value) const {
        return FindConstant(CNameKey(name), value);
    }
    int FindConstant(const CNameKey& key, i32* value) const;
    // Slot of the matching event or command over the whole base chain, or -1.
    i32 FindEvent(const char* name, const CVariableList* params) const;
    i32 FindCommand(const char* name, const CVariableList* params) const;
    u32 GetEventCount() const;
    u32 GetCommandCount() const;

    int IsCompatible(const CType* other) const;

    // Cuts the links that form reference cycles: the member lists, the base
    // chain and the enumeration items.
    void BreakLinks();

    // A built-in class whose declarations and constants are made when it is
    // first looked into (a compile needs few of the classes): the lookups,
    // counts and additions make them first. Whoever reads the member lists
    // directly calls MakeMembers before.
    void MakeMembers() const {
        if (membersPending) s_makeMembers(const_cast<CType*>(this));
    }
    // Set by the builder, with the routine that makes the members (and
    // clears the mark before it adds any).
    mutable u8 membersPending = 0;
    static void (*s_makeMembers)(CType* type);

    i32 kind;
    i32 size = 4;
    CSharedString name;
    CRefPtr<CVariableList> variables;
    CRefPtr<CDeclList> functions;
    CRefPtr<CDeclList> events;
    CRefPtr<CDeclList> commands;
    CRefPtr<CType> base;
    CRefPtr<CType> elementType;
    i32 classIndex = -1;
    CArray<CEnumItem> enumItems;
    u32 isNull = 0; // the type of a null literal: agrees with every type
    CArray<CNamedConstant> constants;

  private:
    int IsStructurallyCompatible(const CType* other) const;
    // Position of this type's first constant of that name, or -1.
    int FindOwnConstant(const CNameKey& key) const;
    // Made when the constants outgrow a scan.
    mutable std::unique_ptr<CNameIndex> constantIndex;
};

extern CRefPtr<CType> g_pIntType;
extern CRefPtr<CType> g_pIntArrayType;
extern CRefPtr<CType> g_pStringType;
// The classes that scripts may name.
extern CTypeArray g_BuiltinClasses;

// The type of a literal, an operator's result, a temporary or a signature's
// result of that basic kind (int, string, void, bool; null for any other
// kind), or of the null literal.
// Nothing changes these types once made, so one object of each serves every
// node and is never freed.
CType* SharedType(i32 kind);
CType* SharedNullType();

// Breaks the cycles of the built-in classes and empties g_BuiltinClasses.
void ReleaseAllTypes();
