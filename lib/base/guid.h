#pragma once
// The GUID that stream headers, modules and archives carry, with its byte
// and text forms. It sits below the streams and the platform layer, which
// both use it, and needs neither.
#include "memory.h"

struct GUID {
    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];
};

// Writes a GUID field by field, little-endian.
void GuidToBytes(const GUID& g, u8 out[16]);
void GuidFromBytes(const u8 in[16], GUID& g);

// A GUID's text form, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x"
// (lower case, no braces), and its reading in either case.
constexpr int kGuidTextSize = 37; // with the NUL
void FormatGuidText(const GUID& g, char out[kGuidTextSize]);
// The number of fields read: 11 when the text is a GUID.
int ParseGuidText(const char* text, GUID* out);
