// The GUID text conversions over the core library's formatter and parser; a
// text that is no whole GUID reads as the zero GUID, never a part of one.
#include "guidtext.h"

#include "stream.h"

CSharedString GuidToText(const GUID& g) {
    char text[kGuidTextSize];
    FormatGuidText(g, text);
    return CSharedString(text);
}

GUID TextToGuid(const char* text) {
    GUID g = {};
    // A text that is no whole GUID gives the zero GUID.
    GUID parsed = {};
    if (ParseGuidText(text, &parsed) == 11) g = parsed;
    return g;
}
