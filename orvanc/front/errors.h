#pragma once
// The compiler's error codes and its other messages by name; the lists and
// the texts are in errors.def, so that a code, its name and its text are
// written once.
#include "memory.h"

enum CompileError : i32 {
    eNoError = 0,
#define ORVANC_ERROR(code, name, message) name = code,
#include "errors.def"
};

// The warnings' codes, as "warning C0101" shows them.
enum CompileWarning : i32 {
    kWarningUnknownTranslation = 101, // a string to translate that the language file lacks
    kWarningOpenAtEnd = 102,          // blocks left open at the end of the source
};

#define ORVANC_MESSAGE(name, text) inline constexpr const char name[] = text;
#include "errors.def"
