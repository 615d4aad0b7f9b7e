/*
 * Writes a GUID as lower-case hex in groups of 8-4-4-4-12 digits, the eight Data4 bytes split 2
 * and 6, and reads that text back into the same fields.
 */
#include "guidtext.h"

#include <cstdio>

CSharedString GuidToText(const GUID& g) {
    CSharedString s;
    s.Format("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return s;
}

GUID TextToGuid(const char* text) {
    unsigned v[11] = {};
    GUID g = {};
    // Text that yields fewer than all eleven fields gives back a GUID with every field zero; %x
    // also accepts upper-case digits.
    if (sscanf(text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", &v[0], &v[1], &v[2], &v[3],
               &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]) != 11)
        return g;
    g.Data1 = v[0];
    g.Data2 = static_cast<u16>(v[1]);
    g.Data3 = static_cast<u16>(v[2]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<u8>(v[3 + i]);
    return g;
}
