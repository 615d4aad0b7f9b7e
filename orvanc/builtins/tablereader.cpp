// Walks the built-in tables and expands the rows that stand for several
// declarations or constants.
#include "builtintables.h"
#include "compiler_limits.h"

#include <cstring>
#include <initializer_list>

const BuiltinBlock* FindBuiltinBlock(const char* owner) {
    for (int i = 0; i < eOwnerCount; ++i)
        if (strcmp(g_BuiltinBlocks[i].owner, owner) == 0) return &g_BuiltinBlocks[i];
    return nullptr;
}

namespace {

// Number of trailing parameters of a family's largest and smallest members.
constexpr int kFamilyMostTrailing = 6;
constexpr int kFamilyFewestTrailing = 1;

// The texts one after the other, cut to fit out with its NUL (what a
// formatted print into a buffer of that size gives, at a fraction of its
// cost: the environment is built on every run). Returns the length.
size_t JoinTexts(char* out, size_t size, const char* a, const char* b = "") {
    size_t n = 0;
    for (const char* p : {a, b})
        for (; *p && n + 1 < size; ++p)
            out[n++] = *p;
    out[n] = 0;
    return n;
}

// Fills decl from a single row; a missing parameter string means none. The
// name is not copied: the environment is built on every run.
void FillDecl(BuiltinDecl& decl, u8 kind, const char* name, const BuiltinRow& row) {
    decl.kind = kind;
    decl.name = name;
    decl.returns = row.returns;
    decl.paramCount =
        static_cast<int>(JoinTexts(decl.params, sizeof(decl.params), row.params ? row.params : ""));
    decl.marks = row.marks;
    decl.entry = row.entry;
}

void ExpandTenCommands(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    char name[kMaxBuiltinNameLength + 1];
    for (int digit = 9; digit >= 0; --digit) {
        const char digitText[2] = {static_cast<char>('0' + digit), 0};
        JoinTexts(name, sizeof(name), row.name, digitText);
        FillDecl(decl, eRowCommand, name, row);
        visit(context, decl);
    }
}

// Groups of 6, 5, ... 1 trailing parameters; within a group member k has
// the binary digits of k, most significant first, 0 string and 1 int.
void ExpandFamily(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    FillDecl(decl, eRowFunction, row.name, row);
    int lead = decl.paramCount;
    if (lead + kFamilyMostTrailing >= static_cast<int>(sizeof(decl.params))) return;
    for (int n = kFamilyMostTrailing; n >= kFamilyFewestTrailing; --n) {
        for (int k = 0; k < (1 << n); ++k) {
            for (int b = 0; b < n; ++b)
                decl.params[lead + b] = ((k >> (n - 1 - b)) & 1) ? 'i' : 's';
            decl.params[lead + n] = 0;
            decl.paramCount = lead + n;
            visit(context, decl);
        }
    }
}

void ExpandRepeat(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    const BuiltinBlock* source = FindBuiltinBlock(row.name);
    if (!source) return;
    BuiltinDecl decl;
    int copied = 0;
    for (const BuiltinRow* r = source->rows; r->kind != eRowEnd && copied < row.count; ++r) {
        if (r->kind != eRowFunction) continue;
        ++copied;
        FillDecl(decl, eRowFunction, r->name, *r);
        for (int i = 0; i < decl.paramCount; ++i)
            if (decl.params[i] == 'x') decl.params[i] = 'u';
        if (decl.returns == 'x') decl.returns = 'u';
        visit(context, decl);
    }
}

} // namespace

void ForEachBuiltinDecl(const BuiltinBlock& block, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    for (const BuiltinRow* row = block.rows; row->kind != eRowEnd; ++row) {
        switch (row->kind) {
        case eRowFunction:
        case eRowEvent:
        case eRowCommand:
            FillDecl(decl, row->kind, row->name, *row);
            visit(context, decl);
            break;
        case eRowTenCommands:
            ExpandTenCommands(*row, visit, context);
            break;
        case eRowFamily:
            ExpandFamily(*row, visit, context);
            break;
        case eRowRepeat:
            ExpandRepeat(*row, visit, context);
            break;
        default:
            break;
        }
    }
}

namespace {

constexpr int kMaxCommands = kMaxBuiltinCommands;

// The command names of one block, in construction order.
struct CommandNames {
    char names[kMaxCommands][kMaxBuiltinNameLength + 1];
    int count = 0;
};

void CollectCommand(void* context, const BuiltinDecl& decl) {
    CommandNames& list = *static_cast<CommandNames*>(context);
    if (decl.kind != eRowCommand || list.count >= kMaxCommands) return;
    JoinTexts(list.names[list.count++], sizeof(list.names[0]), decl.name);
}

// The command numbers are the slots of $CommandObject's commands: its list
// holds them in reverse construction order, after the root scope's.
void VisitCommandConstants(BuiltinConstantVisitor visit, void* context) {
    CommandNames root, commands;
    ForEachBuiltinDecl(g_BuiltinBlocks[eOwnerRootScope], CollectCommand, &root);
    ForEachBuiltinDecl(g_BuiltinBlocks[eOwnerCommandObject], CollectCommand, &commands);
    int lastSlot = root.count + commands.count - 1;
    char name[kMaxBuiltinNameLength + 8];
    for (int slot = kFirstCommandConstantSlot; slot <= lastSlot; ++slot) {
        const char* constant = nullptr;
        for (int i = 0; i < g_CommandConstantExceptionCount; ++i)
            if (g_CommandConstantExceptions[i].slot == slot)
                constant = g_CommandConstantExceptions[i].name;
        if (!constant) {
            JoinTexts(name, sizeof(name), "command", commands.names[lastSlot - slot]);
            constant = name;
        }
        visit(context, constant, slot);
    }
    for (int i = 0; i < g_ExtraCommandConstantCount; ++i)
        visit(context, g_ExtraCommandConstants[i].name, g_ExtraCommandConstants[i].value);
}

} // namespace

void ForEachBuiltinConstant(const BuiltinBlock& block, BuiltinConstantVisitor visit,
                            void* context) {
    if (!block.constants) return;
    for (const ConstantRun* run = block.constants; run->kind != eRunEnd; ++run) {
        if (run->kind == eRunCommands)
            VisitCommandConstants(visit, context);
        else
            for (int i = 0; i < run->count; ++i)
                visit(context, run->rows[i].name, run->rows[i].value);
    }
}
