#pragma once
#include <cstdio>

// The error line that orvanc and quarn share: "<file>(<line>) : error C0000: "
// and then the message, formatted as printf does. The message ends the line
// only where it holds the line feed itself.
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
void PrintErrorLine(FILE* out, const char* file, int line, const char* format, ...);
