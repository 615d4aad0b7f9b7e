#pragma once
// The built-in game API as data. The owners (the root scope and the 19
// built-in classes) are listed once, in builtinowners.h. Each has one table
// of rows, in the order in which its block constructs the declarations; a
// few row kinds stand for a run of declarations that a rule generates. The
// builder (builtins.cpp) walks the tables through ForEachBuiltinDecl and
// ForEachBuiltinConstant and turns them into the type model; the walkers
// themselves know nothing of it.
//
// The comment of an event or command row gives its slots. A function row
// carries no number: native indexes follow from the order of the rows and
// are listed once, in the registration listing, so that a function added
// anywhere changes its own table and that listing. The tests check the
// comments and the listing, and rewrite both
// (tests/orvanc/builtins/builtins_test.cpp says how).
//
// Type codes, for return types and in parameter strings:
//   i int, s string, v void, a int array,
//   u unit, x unitex, p player, q punit,
//   c the owner class itself (the generated-code members).
#include "memory.h"

enum EBuiltinRowKind : u8 {
    eRowEnd,         // closes a table
    eRowFunction,    // one function
    eRowEvent,       // one event
    eRowCommand,     // one command
    eRowTenCommands, // ten commands name9, name8, ... name0 of one signature
    eRowFamily,      // a function family: the leading parameters followed by 6 down to 1
                     // trailing ones, counted in binary (digit 0 string, 1 int)
    eRowRepeat,      // the first `count` functions of the named owner, with unit in
                     // place of unitex
};

enum EBuiltinMark : u8 {
    eMarkStatic = 1, // a call pushes no object
    eMarkDot = 2,    // may be called after a dot on an explicit object
};

// Native entry of a built-in function. The game supplies the real
// routines; the compiler only keeps a placeholder per function.
enum ENativeEntry : u8 {
    eEntryNone,
    eEntryEmptyHook,
    eEntryNotEncodable0,
    eEntryNotEncodable1,
    eEntryNotEncodable2,
    eEntryTraceState,
};

struct BuiltinRow {
    u8 kind;
    const char* name;
    char returns = 0;
    const char* params = nullptr;
    u8 marks = 0;
    u8 entry = eEntryNone;
    int count = 0; // eRowRepeat only
};

struct BuiltinConstant {
    const char* name;
    i32 value;
};

enum EConstantRunKind : u8 {
    eRunEnd,
    eRunTable,    // `count` rows of `rows`
    eRunCommands, // the command numbers, derived from $CommandObject's commands
};

struct ConstantRun {
    u8 kind;
    const BuiltinConstant* rows = nullptr;
    int count = 0;
};

// The owners, numbered in registration order (builtinowners.h).
enum EBuiltinOwner : int {
    eOwnerNone = -1,
#define BUILTIN_OWNER(id, name, base, constants, classIndex, listed) eOwner##id,
#include "builtinowners.h"
    eOwnerCount,
};

// One owner block.
struct BuiltinBlock {
    const char* owner; // the class name, "" for the root scope
    int base;          // EBuiltinOwner; eOwnerNone: no base
    const BuiltinRow* rows;
    const ConstantRun* constants; // null: the owner has none
    i32 classIndex;               // the game's class number, -1 none
    int listed;                   // position in g_BuiltinClasses, -1 not listed
};

// The owners' tables.
#define BUILTIN_CONSTANTS_Yes(id) extern const ConstantRun g_##id##Constants[];
#define BUILTIN_CONSTANTS_No(id)
#define BUILTIN_OWNER(id, name, base, constants, classIndex, listed)                               \
    extern const BuiltinRow g_##id##Rows[];                                                        \
    BUILTIN_CONSTANTS_##constants(id)
#include "builtinowners.h"
#undef BUILTIN_CONSTANTS_Yes
#undef BUILTIN_CONSTANTS_No

// The owner blocks in registration order, indexed by EBuiltinOwner.
#define BUILTIN_CONSTANTS_Yes(id) g_##id##Constants
#define BUILTIN_CONSTANTS_No(id) nullptr
inline constexpr BuiltinBlock g_BuiltinBlocks[] = {
#define BUILTIN_OWNER(id, name, base, constants, classIndex, listed)                               \
    {name, eOwner##base, g_##id##Rows, BUILTIN_CONSTANTS_##constants(id), classIndex, listed},
#include "builtinowners.h"
};
#undef BUILTIN_CONSTANTS_Yes
#undef BUILTIN_CONSTANTS_No
static_assert(sizeof(g_BuiltinBlocks) / sizeof(g_BuiltinBlocks[0]) == eOwnerCount);

const BuiltinBlock* FindBuiltinBlock(const char* owner);

// The longest name that a generated declaration may have, without its NUL,
// and the most parameters a declaration has (a longer string is cut).
constexpr int kMaxBuiltinNameLength = 63;
constexpr int kMaxBuiltinParams = 15;

// One declaration as the walker hands it out.
struct BuiltinDecl {
    u8 kind; // eRowFunction, eRowEvent or eRowCommand
    // Valid for the visit only: the row's own text, or the walker's for a
    // generated name.
    const char* name;
    // Set when the name is the one of the visit before (the members of a
    // family after the first).
    u8 sameName;
    char returns;
    // Type codes, valid for the visit only like the name; paramCount of them
    // (at most kMaxBuiltinParams), NUL-terminated.
    const char* params;
    int paramCount;
    u8 marks;
    u8 entry;
};

typedef void (*BuiltinDeclVisitor)(void* context, const BuiltinDecl& decl);
typedef void (*BuiltinConstantVisitor)(void* context, const char* name, i32 value);

// Calls visit for every declaration of the block, in construction order.
void ForEachBuiltinDecl(const BuiltinBlock& block, BuiltinDeclVisitor visit, void* context);

// The number of functions that visits, counted from the rows alone.
int CountBuiltinFunctions(const BuiltinBlock& block);

// Calls visit for every named constant of the block, in registration order.
void ForEachBuiltinConstant(const BuiltinBlock& block, BuiltinConstantVisitor visit, void* context);
// The number of visits that makes.
int CountBuiltinConstants(const BuiltinBlock& block);

// Short names for the data tables.
namespace builtin_rows {
constexpr u8 F = eRowFunction;
constexpr u8 E = eRowEvent;
constexpr u8 C = eRowCommand;
constexpr u8 T = eRowTenCommands;
constexpr u8 M = eRowFamily;
constexpr u8 R = eRowRepeat;
constexpr u8 S = eMarkStatic;
constexpr u8 D = eMarkDot;
constexpr u8 SD = eMarkStatic | eMarkDot;
constexpr BuiltinRow End = {eRowEnd, nullptr};
} // namespace builtin_rows

// Names of the command numbers that do not follow "command" + command name.
struct CommandConstantException {
    int slot;
    const char* name;
};
extern const CommandConstantException g_CommandConstantExceptions[];
extern const int g_CommandConstantExceptionCount;
// The command numbers after the ones derived from commands (no built-in
// command has them).
extern const BuiltinConstant g_ExtraCommandConstants[];
extern const int g_ExtraCommandConstantCount;
// The derived command numbers start at this slot (slots 2-4 have none).
constexpr int kFirstCommandConstantSlot = 5;
