// The error line of diagnostic.h, in one place for the two programs that
// print it.
#include "diagnostic.h"

#include <cstdarg>

void PrintErrorLine(FILE* out, const char* file, int line, const char* format, ...) {
    fprintf(out, "%s(%d) : error C0000: ", file, line);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
}
