// The diagnostic line of diagnostic.h, in one place for the two programs that
// print it.
#include "diagnostic.h"

#include <cstdarg>

namespace {
// Takes a va_list so that both variadic entry points share one formatter; the caller starts the
// list before the call and ends it afterwards.
void PrintDiagnosticLineV(FILE* out, const char* file, int line, DiagnosticKind kind, int code,
                          const char* format, va_list args) {
    // Code 42 prints as "C0042", since %04d pads to four digits; any kind but eWarning prints
    // "error".
    fprintf(out, "%s(%d) : %s C%04d: ", file, line,
            kind == DiagnosticKind::eWarning ? "warning" : "error", code);
    vfprintf(out, format, args);
}
} // namespace

void PrintDiagnosticLine(FILE* out, const char* file, int line, DiagnosticKind kind, int code,
                         const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintDiagnosticLineV(out, file, line, kind, code, format, args);
    va_end(args);
}

// Formats exactly as PrintDiagnosticLine does, with the kind fixed to eError and the code to 0.
void PrintErrorLine(FILE* out, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintDiagnosticLineV(out, file, line, DiagnosticKind::eError, 0, format, args);
    va_end(args);
}
