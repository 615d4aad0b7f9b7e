#pragma once
// Shared helpers of the code generator tests: a builder for small syntax
// trees, generation through the program's routine compiler, and a listing
// of the generated code decoded by capstone.
#include "codemodule.h"
#include "decl.h"
#include "label.h"
#include "orvanc_test_util.h"
#include "tree.h"
#include "types.h"
#include "variables.h"

#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <string>
#include <vector>

namespace cgtest {

typedef CRefPtr<CTokenNode> Node;

inline CType* Class(const char* name) {
    return orvanc_test::BuiltinClass(name);
}

inline CFunctionDecl* Builtin(const char* owner, const char* name) {
    CType* t = Class(owner);
    return t ? t->FindFunctionByName(name) : nullptr;
}

// The overload with these parameter types.
inline CFunctionDecl* Builtin(const char* owner, const char* name, std::vector<CType*> params) {
    CType* t = Class(owner);
    CRefPtr<CType> result = MakeRef<CType>(static_cast<i32>(eTypeVoid));
    params.insert(params.begin(), result.Get());
    params.push_back(nullptr);
    CRefPtr<CFunctionDecl> sig =
        MakeRef<CFunctionDecl>(name, static_cast<CType* const*>(params.data()));
    return t ? t->FindFunction(sig.Get()) : nullptr;
}

// A call of a built-in function as the listing reads it, by its native index
// in the registration (never a number of its own: the numbering follows the
// tables).
inline std::string Native(const CFunctionDecl* d) {
    return "call native:" + std::to_string(d ? d->nativeIndex : -1);
}
inline std::string Native(const char* owner, const char* name) {
    return Native(Builtin(owner, name));
}

// --- expressions ---

inline Node Op(i32 code, Node a, Node b = nullptr) {
    Node n = MakeRef<CTokenNode>(code);
    if (a) n->SetChild(a.Get(), -1);
    if (b) n->SetChild(b.Get(), -1);
    return n;
}
inline Node Id(CVariable* v) {
    return MakeRef<CIdentifierNode>(v);
}
inline Node Num(i32 v) {
    return MakeRef<CConstantNode>(v);
}
inline Node Str(const char* s) {
    return MakeRef<CConstantNode>(s);
}
// As the parser makes it: literals share their types, so the null literal
// takes the shared type of its own.
inline Node Null() {
    CRefPtr<CConstantNode> n = MakeRef<CConstantNode>(0);
    n->constant->type = SharedNullType();
    n->type = n->constant->type;
    return n;
}
inline Node Call(CFunctionDecl* decl, std::vector<Node> args = {}, CVariable* object = nullptr) {
    CRefPtr<CFunctionNameNode> n = MakeRef<CFunctionNameNode>(decl);
    for (Node& a : args)
        n->SetChild(a.Get(), -1);
    n->object = object;
    if (decl) n->type = decl->returnType;
    return n;
}

// --- statements ---

inline Node Expr(Node e) {
    Node n = MakeRef<CTokenNode>(eHardStop);
    if (e) n->SetChild(e.Get(), -1);
    return n;
}
inline Node Stmt(i32 code, std::vector<Node> children) {
    Node n = MakeRef<CTokenNode>(code);
    for (Node& c : children)
        n->SetChild(c.Get(), -1);
    return n;
}
inline Node If(Node cond, Node then, Node otherwise = nullptr) {
    std::vector<Node> c{Expr(cond), then};
    if (otherwise) c.push_back(otherwise);
    return Stmt(eIf, c);
}
inline Node While(Node cond, Node body) {
    return Stmt(eWhile, {Expr(cond), body});
}
inline Node Do(Node body, Node cond) {
    return Stmt(eDo, {body, Expr(cond)});
}
inline Node Dummy() {
    return MakeRef<CTokenNode>(eDummy);
}
inline Node For(Node init, Node cond, Node step, Node body) {
    return Stmt(eFor, {init ? Expr(init) : Dummy(), cond ? Expr(cond) : Dummy(),
                       step ? Expr(step) : Dummy(), body});
}
inline Node Return(Node value) {
    return Stmt(eReturn, {Expr(value)});
}
inline Node Break() {
    return MakeRef<CTokenNode>(eBreak);
}
inline Node Assign(Node left, Node right) {
    return Op(eAssign, left, right);
}
inline Node Block(std::vector<Node> statements) {
    CRefPtr<CBlockNode> b = MakeRef<CBlockNode>();
    for (Node& s : statements)
        b->SetChild(s.Get(), -1);
    return b;
}

// --- a script class ---

// root -> class node -> class block with $State, $Loop and the members;
// each routine under the class block with its body block.
struct Script {
    Node root;
    CClassNode* cls;
    CBlockNode* classBlock;
    CVariable* state;
    CVariable* loop;

    explicit Script(const char* base = "unit") {
        root = MakeRef<CTokenNode>(eRoot);
        CRefPtr<CClassNode> c = MakeRef<CClassNode>(base, Class(base));
        root->SetChild(c.Get(), -1);
        cls = c.Get();
        CRefPtr<CBlockNode> b = MakeRef<CBlockNode>();
        cls->SetChild(b.Get(), -1);
        classBlock = b.Get();
        state = Member("$State", g_pIntType.Get());
        state->isReadOnly = 1;
        loop = Member("$Loop", g_pIntType.Get());
    }

    CVariable* Member(const char* name, CType* type) {
        return classBlock->GetVariables()->Add(name, type, eStorageMember);
    }

    // The body block of a routine; locals are added to it.
    static CBlockNode* Body(CTokenNode* routine) {
        return static_cast<CBlockNode*>(routine->GetChild(0));
    }
    static CVariable* Local(CTokenNode* routine, const char* name, CType* type) {
        return Body(routine)->GetVariables()->Add(name, type, eStorageLocal);
    }

    void Attach(CTokenNode* routine) {
        classBlock->SetChild(routine, -1);
        CRefPtr<CBlockNode> body = MakeRef<CBlockNode>();
        routine->SetChild(body.Get(), 0);
    }

    CStateNode* State(i32 index) {
        CRefPtr<CStateNode> s = MakeRef<CStateNode>(index);
        Attach(s.Get());
        return s.Get();
    }

    CEventNode* Event(const char* name, std::vector<CType*> params) {
        CRefPtr<CEventNode> e = MakeRef<CEventNode>(name);
        int i = 0;
        for (CType* t : params)
            e->GetVariables()->Add(std::string("p").append(std::to_string(i++)).c_str(), t,
                                   eStorageParam);
        e->slot = cls->base->FindEvent(name, e->GetVariables());
        if (e->slot >= 0) cls->eventNodes[e->slot] = e;
        Attach(e.Get());
        return e.Get();
    }

    CCommandNode* Command(const char* name, std::vector<CType*> params) {
        CRefPtr<CCommandNode> c = MakeRef<CCommandNode>(name);
        int i = 0;
        for (CType* t : params)
            c->GetVariables()->Add(std::string("p").append(std::to_string(i++)).c_str(), t,
                                   eStorageParam);
        c->slot = cls->base->FindCommand(name, c->GetVariables());
        if (c->slot >= 0) cls->commandNodes[c->slot] = c;
        Attach(c.Get());
        return c.Get();
    }

    CFunctionNode* Function(const char* name, std::vector<CType*> params) {
        CRefPtr<CFunctionNode> f = MakeRef<CFunctionNode>(name);
        int i = 0;
        for (CType* t : params)
            f->GetVariables()->Add(std::string("p").append(std::to_string(i++)).c_str(), t,
                                   eStorageParam);
        cls->AddFunctionNode(f.Get());
        Attach(f.Get());
        return f.Get();
    }

    static CVariable* Param(CTokenNode* routine, int i) {
        CVariableList* list = nullptr;
        if (auto* e = dynamic_cast<CEventNode*>(routine)) list = e->GetVariables();
        if (auto* c = dynamic_cast<CCommandNode*>(routine)) list = c->GetVariables();
        if (auto* f = dynamic_cast<CFunctionNode*>(routine)) list = f->GetVariables();
        return list ? list->GetAt(i) : nullptr;
    }

    // Appends statements to the routine's body.
    static void Add(CTokenNode* routine, std::vector<Node> statements) {
        for (Node& s : statements)
            Body(routine)->SetChild(s.Get(), -1);
    }
};

// Generates the class as the program does: each routine handed to the
// routine compiler in source order, as the parser closes it, then the
// class's generated routines and the label fix-ups.
inline void Generate(CTokenNode* root, CCodeModule& m) {
    CClassNode* cls = orvanc_test::ClassOf(root);
    ASSERT_TRUE(cls);
    CRoutineCompiler routines(m);
    if (CTokenNode* block = cls->GetChild(0))
        for (i32 i = 0; i < block->GetChildCount(); ++i)
            if (CTokenNode* routine = block->GetChild(i)) routines.RoutineRead(routine);
    routines.Finish(cls);
}

// --- reading the code back ---

struct Insn {
    u32 offset;
    u32 size;
    std::string mnemonic;
    std::string operands;
    u32 target; // branches: the absolute target
    bool branch;
};

inline std::vector<Insn> Decode(const CCodeModule& m) {
    static csh handle = [] {
        csh h = 0;
        if (cs_open(CS_ARCH_X86, CS_MODE_32, &h) != CS_ERR_OK) return csh(0);
        return h;
    }();
    std::vector<Insn> out;
    const u8* code = m.code.GetData();
    size_t size = static_cast<size_t>(m.code.GetSize());
    cs_insn* insn = nullptr;
    size_t n = handle && size ? cs_disasm(handle, code, size, 0, 0, &insn) : 0;
    for (size_t i = 0; i < n; ++i) {
        Insn d{static_cast<u32>(insn[i].address),
               insn[i].size,
               insn[i].mnemonic,
               insn[i].op_str,
               0,
               false};
        const u8* p = code + d.offset;
        // rel32 branches: E8, E9 and 0F 8x.
        if ((p[0] == 0xE8 || p[0] == 0xE9) && d.size == 5) {
            d.branch = true;
            d.target =
                d.offset + 5 + (p[1] | p[2] << 8 | p[3] << 16 | static_cast<u32>(p[4]) << 24);
        } else if (p[0] == 0x0F && (p[1] & 0xF0) == 0x80 && d.size == 6) {
            d.branch = true;
            d.target =
                d.offset + 6 + (p[2] | p[3] << 8 | p[4] << 16 | static_cast<u32>(p[5]) << 24);
        }
        out.push_back(d);
    }
    cs_free(insn, n);
    return out;
}

inline int IndexAt(const std::vector<Insn>& insns, u32 offset) {
    for (size_t i = 0; i < insns.size(); ++i)
        if (insns[i].offset == offset) return static_cast<int>(i);
    return -1;
}

// The instructions of the routine that starts at entry, up to its RET, as
// text. A jump inside the routine reads "jge @k" with k the position of its
// target in the listing; a call of a built-in reads "call native:N"; a call
// of a script function "call <absolute target>".
inline std::vector<std::string> Listing(const CCodeModule& m, u32 entry) {
    std::vector<Insn> all = Decode(m);
    std::map<u32, u32> natives;
    for (int i = 0; i < m.nativeFixups.GetSize(); ++i)
        natives[m.nativeFixups[i].offset] = m.nativeFixups[i].nativeIndex;
    int first = IndexAt(all, entry);
    std::vector<std::string> out;
    if (first < 0) return {"<no instruction at entry>"};
    int last = first;
    while (last < static_cast<int>(all.size()) && all[last].mnemonic != "ret")
        ++last;
    for (int i = first; i <= last && i < static_cast<int>(all.size()); ++i) {
        const Insn& d = all[i];
        std::string text = d.mnemonic;
        if (d.mnemonic == "call" && natives.count(d.offset + 1)) {
            text += " native:" + std::to_string(natives[d.offset + 1]);
        } else if (d.branch && d.mnemonic != "call") {
            int k = IndexAt(all, d.target);
            if (k >= first && k <= last)
                text += " @" + std::to_string(k - first);
            else
                text += " " + d.operands;
        } else if (!d.operands.empty()) {
            text += " " + d.operands;
        }
        out.push_back(text);
    }
    return out;
}

// What must hold for every module: the code decodes completely, every
// native fix-up is the zero rel32 of an E8, every patched rel32 and every
// table entry lands on an instruction start (never 0), and every data
// fix-up is the last four bytes of an instruction.
inline void ExpectSoundModule(const CCodeModule& m) {
    EXPECT_EQ(m.internalError, 0u);
    std::vector<Insn> all = Decode(m);
    u32 covered = 0;
    for (const Insn& d : all) {
        EXPECT_EQ(d.offset, covered) << "gap in the decoded code";
        covered = d.offset + d.size;
    }
    EXPECT_EQ(covered, static_cast<u32>(m.code.GetSize())) << "code does not decode completely";
    const u8* code = m.code.GetData();
    for (int i = 0; i < m.nativeFixups.GetSize(); ++i) {
        u32 off = m.nativeFixups[i].offset;
        ASSERT_GE(off, 1u);
        EXPECT_GE(IndexAt(all, off - 1), 0) << "native fix-up " << off;
        EXPECT_EQ(code[off - 1], 0xE8);
        EXPECT_EQ(code[off] | code[off + 1] | code[off + 2] | code[off + 3], 0);
    }
    for (int i = 0; i < m.labelFixups.GetSize(); ++i) {
        u32 off = m.labelFixups[i].offset;
        int at = IndexAt(all, off - 1);
        if (at < 0) at = IndexAt(all, off - 2);
        ASSERT_GE(at, 0) << "label fix-up " << off << " is no rel32 of a branch";
        EXPECT_TRUE(all[at].branch);
        EXPECT_EQ(all[at].offset + all[at].size, off + 4);
        EXPECT_GE(IndexAt(all, all[at].target), 0) << "branch at " << all[at].offset;
        EXPECT_EQ(all[at].target, m.labelFixups[i].label->position);
    }
    for (int i = 0; i < m.dataFixups.GetSize(); ++i) {
        u32 off = m.dataFixups[i];
        bool ends = false;
        for (const Insn& d : all)
            ends = ends || d.offset + d.size == off + 4;
        EXPECT_TRUE(ends) << "data fix-up " << off;
    }
    auto entryOk = [&](u32 e) {
        EXPECT_NE(e, 0u);
        EXPECT_GE(IndexAt(all, e), 0) << "entry " << e;
    };
    for (int i = 0; i < m.stateTable.GetSize(); ++i)
        if (m.stateTable[i]) entryOk(m.stateTable[i]);
    for (int i = 0; i < m.eventTable.GetSize(); ++i)
        if (m.eventTable[i]) entryOk(m.eventTable[i]);
    ASSERT_GE(m.commandTable.GetSize(), 2);
    for (int i = 0; i < m.commandTable.GetSize(); ++i)
        if (i < 2 || m.commandTable[i].entry) entryOk(m.commandTable[i].entry);
}

typedef std::vector<std::string> Lines;

// The fixed parts of a routine.
inline Lines RoutinePrologue() {
    return {"push ebp",
            "mov ebp, esp",
            "push esi",
            "push ebx",
            "push ecx",
            "mov esi, dword ptr [ebp + 8]",
            "mov ebx, dword ptr [esi - 0xc]"};
}
inline Lines RoutineEpilogue(const char* ret) {
    return {"pop ecx", "pop ebx", "pop esi", "pop ebp", ret};
}
inline Lines Cat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace cgtest
