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

#define ORVANC_MESSAGE(name, text) inline constexpr const char name[] = text;
#include "errors.def"
