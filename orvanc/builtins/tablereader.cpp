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
    for (const char* p : {a, b}) {
        size_t length = strlen(p);
        if (length > size - 1 - n) length = size - 1 - n;
        memcpy(out + n, p, length);
        n += length;
    }
    out[n] = 0;
    return n;
}

// A parameter string with room for the most parameters and a NUL.
typedef char ParamText[kMaxBuiltinParams + 1];

// Fills decl from a single row; a missing parameter string means none. The
// texts are not copied (the environment is built on every run), except a
// parameter string that is too long: out gets what fits of it.
void FillDecl(BuiltinDecl& decl, u8 kind, const char* name, const BuiltinRow& row, ParamText& out) {
    decl.kind = kind;
    decl.name = name;
    decl.sameName = 0;
    decl.returns = row.returns;
    const char* params = row.params ? row.params : "";
    int n = 0;
    while (n <= kMaxBuiltinParams && params[n])
        ++n;
    if (n > kMaxBuiltinParams) {
        n = static_cast<int>(JoinTexts(out, sizeof(out), params));
        params = out;
    }
    decl.params = params;
    decl.paramCount = n;
    decl.marks = row.marks;
    decl.entry = row.entry;
}

typedef char NameText[kMaxBuiltinNameLength + 1];

// The name of a row of ten commands' member of that digit.
void TenCommandName(NameText& out, const BuiltinRow& row, int digit) {
    const char digitText[2] = {static_cast<char>('0' + digit), 0};
    JoinTexts(out, sizeof(out), row.name, digitText);
}

void ExpandTenCommands(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    NameText name;
    ParamText params;
    for (int digit = 9; digit >= 0; --digit) {
        TenCommandName(name, row, digit);
        FillDecl(decl, eRowCommand, name, row, params);
        visit(context, decl);
    }
}

// Groups of 6, 5, ... 1 trailing parameters; within a group member k has
// the binary digits of k, most significant first, 0 string and 1 int.
void ExpandFamily(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    ParamText params;
    FillDecl(decl, eRowFunction, row.name, row, params);
    int lead = decl.paramCount;
    if (lead + kFamilyMostTrailing > kMaxBuiltinParams) return;
    memcpy(params, decl.params, static_cast<size_t>(lead));
    decl.params = params;
    for (int n = kFamilyMostTrailing; n >= kFamilyFewestTrailing; --n) {
        char* digits = params + lead;
        memset(digits, 's', static_cast<size_t>(n));
        digits[n] = 0;
        decl.paramCount = lead + n;
        for (int k = 0; k < (1 << n); ++k) {
            visit(context, decl);
            decl.sameName = 1;
            // Counts on to k + 1: the trailing 1 digits become 0, the 0
            // before them 1.
            int b = n - 1;
            for (; b >= 0 && digits[b] == 'i'; --b)
                digits[b] = 's';
            if (b >= 0) digits[b] = 'i';
        }
    }
}

void ExpandRepeat(const BuiltinRow& row, BuiltinDeclVisitor visit, void* context) {
    const BuiltinBlock* source = FindBuiltinBlock(row.name);
    if (!source) return;
    BuiltinDecl decl;
    ParamText params;
    int copied = 0;
    for (const BuiltinRow* r = source->rows; r->kind != eRowEnd && copied < row.count; ++r) {
        if (r->kind != eRowFunction) continue;
        ++copied;
        FillDecl(decl, eRowFunction, r->name, *r, params);
        if (decl.params != params) memcpy(params, decl.params, size_t(decl.paramCount) + 1);
        decl.params = params;
        for (int i = 0; i < decl.paramCount; ++i)
            if (params[i] == 'x') params[i] = 'u';
        if (decl.returns == 'x') decl.returns = 'u';
        visit(context, decl);
    }
}

} // namespace

void ForEachBuiltinDecl(const BuiltinBlock& block, BuiltinDeclVisitor visit, void* context) {
    BuiltinDecl decl;
    ParamText params;
    for (const BuiltinRow* row = block.rows; row->kind != eRowEnd; ++row) {
        switch (row->kind) {
        case eRowFunction:
        case eRowEvent:
        case eRowCommand:
            FillDecl(decl, row->kind, row->name, *row, params);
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

// A command of a block: its row and, in a row of ten commands, its digit.
struct CommandRef {
    const BuiltinRow* row;
    int digit; // -1 for a row of one command
};

// The commands of one block, in construction order: the rows that
// ForEachBuiltinDecl turns into commands, read without making the rest.
struct CommandList {
    CommandRef commands[kMaxCommands];
    int count = 0;

    explicit CommandList(const BuiltinBlock& block) {
        for (const BuiltinRow* row = block.rows; row->kind != eRowEnd; ++row) {
            if (row->kind == eRowCommand && count < kMaxCommands) commands[count++] = {row, -1};
            if (row->kind == eRowTenCommands)
                for (int digit = 9; digit >= 0 && count < kMaxCommands; --digit)
                    commands[count++] = {row, digit};
        }
    }
    // Empty for a position beyond the list.
    void NameOf(int i, NameText& out) const {
        if (i < 0 || i >= count)
            out[0] = 0;
        else if (commands[i].digit < 0)
            JoinTexts(out, sizeof(out), commands[i].row->name);
        else
            TenCommandName(out, *commands[i].row, commands[i].digit);
    }
};

// The command numbers are the slots of $CommandObject's commands: its list
// holds them in reverse construction order, after the root scope's.
struct CommandConstants {
    struct Entry {
        int slot;
        const char* name; // an exception's text or the derived one
        char derived[kMaxBuiltinNameLength + 8];
    };
    // Slots 5 and up of both lists.
    Entry entries[2 * kMaxCommands];
    int count = 0;

    CommandConstants() {
        const CommandList root(g_BuiltinBlocks[eOwnerRootScope]);
        const CommandList commands(g_BuiltinBlocks[eOwnerCommandObject]);
        int lastSlot = root.count + commands.count - 1;
        NameText command;
        for (int slot = kFirstCommandConstantSlot; slot <= lastSlot; ++slot) {
            Entry& e = entries[count++];
            e.slot = slot;
            e.name = nullptr;
            for (int i = 0; i < g_CommandConstantExceptionCount; ++i)
                if (g_CommandConstantExceptions[i].slot == slot)
                    e.name = g_CommandConstantExceptions[i].name;
            if (!e.name) {
                commands.NameOf(lastSlot - slot, command);
                JoinTexts(e.derived, sizeof(e.derived), "command", command);
                e.name = e.derived;
            }
        }
    }
};

// Several owners hold them; the tables fix them, so they are worked out once.
const CommandConstants& DerivedCommandConstants() {
    static const CommandConstants derived;
    return derived;
}

void VisitCommandConstants(BuiltinConstantVisitor visit, void* context) {
    const CommandConstants& derived = DerivedCommandConstants();
    for (int i = 0; i < derived.count; ++i)
        visit(context, derived.entries[i].name, derived.entries[i].slot);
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

int CountBuiltinFunctions(const BuiltinBlock& block) {
    int n = 0;
    for (const BuiltinRow* row = block.rows; row->kind != eRowEnd; ++row) {
        switch (row->kind) {
        case eRowFunction:
            ++n;
            break;
        case eRowFamily: {
            // As ExpandFamily: a family whose leading parameters leave no
            // room for the most trailing ones makes nothing.
            const size_t lead = row->params ? strnlen(row->params, kMaxBuiltinParams + 1) : 0;
            if (lead + kFamilyMostTrailing <= kMaxBuiltinParams)
                n += (2 << kFamilyMostTrailing) - (2 << (kFamilyFewestTrailing - 1));
            break;
        }
        case eRowRepeat: {
            const BuiltinBlock* source = FindBuiltinBlock(row->name);
            int copied = 0;
            for (const BuiltinRow* r = source ? source->rows : nullptr;
                 r && r->kind != eRowEnd && copied < row->count; ++r)
                if (r->kind == eRowFunction) ++copied;
            n += copied;
            break;
        }
        default:
            break;
        }
    }
    return n;
}

int CountBuiltinConstants(const BuiltinBlock& block) {
    if (!block.constants) return 0;
    int n = 0;
    for (const ConstantRun* run = block.constants; run->kind != eRunEnd; ++run)
        n += run->kind == eRunCommands
                 ? DerivedCommandConstants().count + g_ExtraCommandConstantCount
                 : (run->count > 0 ? run->count : 0);
    return n;
}
