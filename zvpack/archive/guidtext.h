#pragma once
// GUIDs as text, 01234567-89ab-cdef-0123-456789abcdef without braces: as the
// command scripts' declarations give them and the resource index keys them.
// The conversion is the core library's; this gives it the tool's types.
#include "sharedstring.h"
#include "stream.h" // GUID

// "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", lower case.
CSharedString GuidToText(const GUID& guid);
// The all-zero GUID when fewer than eleven fields convert.
GUID TextToGuid(const char* text);
