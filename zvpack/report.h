#pragma once
// Error reporting of the archive tool: one table of messages, printed in the
// form that the code word selects.
#include "messages.h"

// Prints the code's line and stores the code as the last code. Returns 0 for
// a fatal code and for the eleventh counted error, else 1.
int ReportError(u32 code, const char* name, int line, const char* text);
// The argument goes where the code's form wants one (a name or a text).
int ReportError(u32 code, const char* arg = nullptr);
int ReportError(u32 code, const char* name, int line);
int ReportError(u32 code, const char* name, const char* text);

// The message text of number n (1-21), "" for any other number.
const char* ErrorMessage(int n);

extern i32 g_ErrorCount;
extern u32 g_LastErrorCode;
