#pragma once
#include <cstdio>

// The diagnostic line that orvanc and quarn share, in its one form:
// "<file>(<line>) : <kind> C<nnnn>: " and then the message, formatted as
// printf does. The message ends the line only where it holds the line feed
// itself.
enum class DiagnosticKind { eError, eWarning };
#if defined(__GNUC__)
__attribute__((format(printf, 6, 7)))
#endif
void PrintDiagnosticLine(FILE* out, const char* file, int line, DiagnosticKind kind, int code,
                         const char* format, ...);

// The error line that carries no code of its own: "error C0000".
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
void PrintErrorLine(FILE* out, const char* file, int line, const char* format, ...);
