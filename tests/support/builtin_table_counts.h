#pragma once
// Counts as the built-in tables give them, for the tests that check what is
// made from the tables: a row added to a table changes the count with it, so
// that no test holds a number typed by hand.
#include "builtintables.h"

namespace orvanc_test {

// The event slots (kind eRowEvent) or command slots (eRowCommand) of the
// class of that name: its own and its bases' declarations of that kind, as
// the tables' walk makes them; 0 for a name no table has.
inline int TableSlots(const char* owner, u8 kind) {
    struct Count {
        u8 kind;
        int n;
    } count{kind, 0};
    for (const BuiltinBlock* b = FindBuiltinBlock(owner); b;
         b = b->base == eOwnerNone ? nullptr : &g_BuiltinBlocks[b->base])
        ForEachBuiltinDecl(
            *b,
            [](void* context, const BuiltinDecl& d) {
                Count& c = *static_cast<Count*>(context);
                c.n += d.kind == c.kind ? 1 : 0;
            },
            &count);
    return count.n;
}

} // namespace orvanc_test
