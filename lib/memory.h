#pragma once
#include <cstddef>
#include <cstdint>

typedef uint32_t u32;
typedef int32_t i32;
typedef uint16_t u16;
typedef uint8_t u8;

// Every heap object of the programs comes from here, zero-filled.
void* AllocZeroed(size_t size);
void FreeMemory(void* p);
// Moves a block from AllocZeroed to a new size, keeping its first
// min(oldSize, newSize) bytes and zero-filling the rest; null (the block
// untouched) when there is no memory. A large block grows in place where
// the system can, instead of being copied.
void* ResizeZeroed(void* p, size_t oldSize, size_t newSize);
