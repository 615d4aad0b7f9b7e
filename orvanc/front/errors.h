#pragma once
#include "memory.h"

// The compiler's error codes by name; the list and the messages are in
// errors.def.
enum CompileError : i32 {
    eNoError = 0,
#define ORVANC_ERROR(code, name, message) name = code,
#include "errors.def"
};
