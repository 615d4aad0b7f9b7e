#pragma once
// The integer types of the files' fields and the allocation routines behind
// every heap object. Memory comes zero-filled because the classes count on
// it: a new array element, map node or member starts as zero bytes, which
// reads as an empty string, a null pointer or 0. The unset and lasting forms
// are for the few owners that know better.
#include <cstddef>
#include <cstdint>

typedef uint32_t u32;
typedef int32_t i32;
typedef uint16_t u16;
typedef uint8_t u8;

// Every heap object of the programs comes from here, zero-filled.
void* AllocZeroed(size_t size);
void FreeMemory(void* p);
// A block that its owner always writes before it reads it (a buffer that
// another layer fills): not zero-filled, since the filling would be wasted.
void* AllocUnset(size_t size);
// Moves a block from AllocZeroed to a new size, keeping its first
// min(old size, newSize) bytes; the bytes beyond are unset (a large block's
// new pages are not even touched). Null, the block untouched, when there is
// no memory. A large block grows in place where the system can.
void* ResizeMemory(void* p, size_t newSize);
// Zero-filled memory for objects that live until the program ends (the
// compiler's built-in environment): carved out of large blocks, never freed
// one by one. The blocks stay reachable, so no leak check reports them.
void* AllocLasting(size_t size);
