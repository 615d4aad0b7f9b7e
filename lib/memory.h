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
