/*
 * Converts a GUID to and from its 16-byte little-endian form and its 36-character text form;
 * GuidFromBytes undoes GuidToBytes.
 */
#include "guid.h"

#include "byteorder.h"

#include <cstdio>
#include <cstring>

// Data1 to Data3 go low byte first whatever the host's order, and Data4 goes as it is.
void GuidToBytes(const GUID& g, u8 out[16]) {
    out[0] = u8(g.Data1);
    out[1] = u8(g.Data1 >> 8);
    out[2] = u8(g.Data1 >> 16);
    out[3] = u8(g.Data1 >> 24);
    out[4] = u8(g.Data2);
    out[5] = u8(g.Data2 >> 8);
    out[6] = u8(g.Data3);
    out[7] = u8(g.Data3 >> 8);
    memcpy(out + 8, g.Data4, 8);
}

void GuidFromBytes(const u8 in[16], GUID& g) {
    g.Data1 = ReadLE32(in);
    g.Data2 = ReadLE16(in + 4);
    g.Data3 = ReadLE16(in + 6);
    memcpy(g.Data4, in + 8, 8);
}

// 36 characters plus the NUL fill kGuidTextSize exactly.
void FormatGuidText(const GUID& g, char out[kGuidTextSize]) {
    snprintf(out, kGuidTextSize, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
             static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
             g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

int ParseGuidText(const char* text, GUID* out) {
    // Full-width temporaries: the scan never writes past a field.
    unsigned int f[11] = {};
    int n = sscanf(text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", &f[0], &f[1], &f[2],
                   &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]);
    // A partial match leaves out untouched and gives the fields read: "12345678-zz…" gives 1. EOF
    // on empty text becomes 0.
    if (n < 11) return n < 0 ? 0 : n;
    out->Data1 = f[0];
    out->Data2 = static_cast<u16>(f[1]);
    out->Data3 = static_cast<u16>(f[2]);
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = static_cast<u8>(f[3 + i]);
    return 11;
}
