#pragma once
// Declarations of functions, events and commands, for the built-ins and for
// the script's own. A signature to resolve is a declaration too, so that a
// call and a candidate compare by one rule; the native table gives each
// built-in its index in construction order.
#include "pool.h"
#include "variables.h"

#include <initializer_list>
#include <memory>

class CType;
// Placed by the code generator; the model only keeps a script function's.
class CLabel;

typedef CArray<CRefPtr<CType>> CTypeArray;

// The game's routine behind a built-in function; the compiler only counts them.
typedef void (*NativeRoutine)();
typedef CArray<NativeRoutine> CNativeTable;

// One entry per built-in function, in construction order: the count before
// an append is the new function's native index.
extern CNativeTable g_NativeTable;

// The parameter types of a declaration, fixed when it is made: one block
// from the pool (the environment makes some fifteen hundred of them on
// every run, where a heap block each cost more than the rest of the
// declaration).
class CParamTypes {
  public:
    CParamTypes() = default;
    CParamTypes(const CParamTypes&) = delete;
    CParamTypes& operator=(const CParamTypes&) = delete;
    ~CParamTypes();

    int GetSize() const { return count; }
    const CRefPtr<CType>& operator[](int i) const { return data[i]; }
    // Takes a reference to each of the n types; only for an empty list.
    void Assign(CType* const* types, int n);

  private:
    CRefPtr<CType>* data = nullptr;
    int count = 0;
};

// A function, event or command with its types; also the signature of a
// script function or of a call to resolve.
//
// Type lists read as {returnType, paramType...}: a null entry ends the list,
// so a null return type means no return type and no parameters.
class CFunctionDecl : public CRefCounted {
  public:
    // Built-in function: takes the next native index.
    CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const char* name,
                  std::initializer_list<CType*> types);
    // Built-in function from a table: at most count entries of types are read.
    CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const char* name, CType* const* types,
                  u32 count);
    CFunctionDecl(NativeRoutine nativeImpl, u32 isStatic, const CSharedString& name,
                  CType* const* types, u32 count);
    // Signature: types is null-terminated; the native table is not touched.
    CFunctionDecl(const char* name, CType* const* types);
    // The same, sharing the text of a name that exists already.
    CFunctionDecl(const CSharedString& name, CType* const* types);
    CFunctionDecl(const char* name, std::initializer_list<CType*> types);
    // Types already counted: count entries, none null, the return type
    // first (0 for none).
    struct CExactTypes {
        CType* const* types;
        u32 count;
    };
    // Built-in function from a table, with the native index its maker gives
    // it: the maker fills the native table (the environment, which makes
    // some thirteen hundred of them on every run, in one step a block).
    CFunctionDecl(const CSharedString& name, CExactTypes types, i32 nativeIndex, u32 isStatic,
                  u32 isDotCallable);
    ~CFunctionDecl() override;
    // Pooled like the other model objects, but uncleared: every constructor
    // sets every member.
    static void* operator new(size_t size) { return PoolAllocUncleared(size); }
    static void operator delete(void* p, size_t size) { PoolFree(p, size); }

    // Same name, same parameter count, agreeing parameter types; the return
    // type and the flags do not count.
    int IsSameSignature(const CFunctionDecl* other) const;
    // The parameter half of IsSameSignature, against a call's argument types
    // (count of them, none null): no signature is made to ask.
    int TakesArguments(CType* const* args, int count) const;
    // Does a script's event or command definition with these parameters
    // match this declaration?
    int MatchesDefinition(const char* name, const CVariableList* params) const;

    // The label is held as a counted object whose class the model does not
    // know; the code generator, which does, reads and sets it.
    template <class L = CLabel> L* GetLabel() const { return static_cast<L*>(label.Get()); }
    template <class L = CLabel> void SetLabel(L* l) { label = l; }

    CSharedString name;
    CRefPtr<CType> returnType;
    CParamTypes paramTypes;
    i32 nativeIndex = 0; // built-in: its index; event, command: -1; signature: 0
    u32 isStatic = 0;
    u32 isDotCallable = 0;
    u32 isScript = 0;
    CRefPtr<CRefCounted> label; // a CLabel, set on a script function's signature
    // Set by the code generator on a script function's signature when it
    // loops, itself or through the functions it calls: its callers load and
    // watch the loop budget.
    u32 loops = 0;

  protected:
    // For events and commands.
    CFunctionDecl(const CSharedString& name, CType* const* types, u32 count, i32 nativeIndex);

  private:
    void ReadTypes(CType* const* types, u32 count);
};

class CEventDecl : public CFunctionDecl {
  public:
    CEventDecl(const char* name, std::initializer_list<CType*> types);
    CEventDecl(const CSharedString& name, CType* const* types, u32 count);
    CEventDecl(const CSharedString& name, CExactTypes types)
        : CFunctionDecl(name, types, -1, 0, 0) {}
};

class CCommandDecl : public CFunctionDecl {
  public:
    CCommandDecl(const char* name, std::initializer_list<CType*> types);
    CCommandDecl(const CSharedString& name, CType* const* types, u32 count);
    CCommandDecl(const CSharedString& name, CExactTypes types)
        : CFunctionDecl(name, types, -1, 0, 0) {}
};

// A class's functions, events or commands, in the order they were added.
class CDeclList : public CRefList<CFunctionDecl> {
  public:
    // The first declaration of exactly that name, in list order, or null.
    CFunctionDecl* Find(const char* name) const { return Find(CNameKey(name)); }
    CFunctionDecl* Find(const CNameKey& key) const {
        return GetAt(FindPosition(*this, nameIndex, key));
    }
    // The first declaration, in list order, with the same signature.
    CFunctionDecl* FindSignature(const CFunctionDecl* signature) const;
    // The same for a signature of that name and these parameter types.
    CFunctionDecl* FindCall(const CNameKey& key, CType* const* args, int count) const;
    // Same count and pairwise the same signature.
    int IsSameList(const CDeclList* other) const;

  private:
    mutable std::unique_ptr<CNameIndex> nameIndex;
};
