#pragma once
// The files' numbers are little-endian, whatever the host: read and written
// byte by byte, so that neither the host's byte order nor a field's
// alignment in a buffer matters.
#include "memory.h"

constexpr u16 ReadLE16(const u8* b) {
    return static_cast<u16>(b[0] | b[1] << 8);
}

constexpr u32 ReadLE32(const u8* b) {
    return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
}

constexpr void PutLE32(u8* b, u32 v) {
    b[0] = u8(v);
    b[1] = u8(v >> 8);
    b[2] = u8(v >> 16);
    b[3] = u8(v >> 24);
}
