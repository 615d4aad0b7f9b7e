/*
 * Turns a code word into one printed error line: the low byte picks the message from one table and
 * bits 8-14 pick the printf layout. Each report stores its code as the last one and counts errors
 * that are not fatal; a 0 return tells the caller to stop.
 */
#include "report.h"

#include <cstdio>

constinit i32 g_ErrorCount = 0;
constinit u32 g_LastErrorCode = 0;

namespace {
// Indexed directly by message number, so row 0 is the empty text.
constexpr const char* kMessages[] = {
    "",
    "'*/' found outside of comment",
    "newline in constant",
    "unexpected #else",
    "unexpected #endif",
    "directive syntax",
    "cannot open include file :",
    "unexpected 'eof'",
    "cannot read script file :",
    "cannot open script file :",
    "unexpected '}'",
    "unexpeced command :",
    "unknown command :",
    "bad arguments",
    "internal program error",
    "unknown ZVFile name",
    "cannot open ZVFile :",
    "error in ZVFile :",
    "cannot read data from file :",
    "cannot write data into ZVFile :",
    "cannot write data info file :",
    "none of the files satisfies condition :",
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];
constexpr int kMaxCountedErrors = 10;

const char* OrEmpty(const char* s) {
    return s ? s : "";
}
} // namespace

// Any number outside 1-21, including 0, gives "" instead of reading past the table.
const char* ErrorMessage(int n) {
    return n > 0 && n < kMessageCount ? kMessages[n] : "";
}

int ReportError(u32 code, const char* name, int line, const char* text) {
    const char* message = ErrorMessage(static_cast<int>(code & 0xFF));
    name = OrEmpty(name);
    text = OrEmpty(text);
    // Example: 0x0302 gives form 3 and message 2, which prints "name(line) : error : newline in
    // constant".
    switch ((code >> 8) & 0x7F) {
    case 0:
        printf("error : %s\n", message);
        break;
    case 3:
        printf("%s(%i) : error : %s\n", name, line, message);
        break;
    case 4:
        printf("error : %s %s\n", message, text);
        break;
    case 7:
        printf("%s(%i) : error : %s %s\n", name, line, message, text);
        break;
    case 12:
        printf("error : %s : %s %s\n", name, message, text);
        break;
    default:
        printf("Error %s\n", message);
        break;
    }
    // Stored even for fatal codes, before the early return.
    g_LastErrorCode = code;
    if (code & eReportFatal) return 0;
    // The count is compared before it is incremented, so the line prints only when the count was
    // already 10, on the eleventh counted error.
    if (g_ErrorCount++ == kMaxCountedErrors) {
        printf("Too mant errors found\n");
        return 0;
    }
    return 1;
}

int ReportError(u32 code, const char* arg) {
    // With bit 0x100 or 0x800 set, arg fills the name slot; otherwise it becomes the trailing
    // text.
    if (code & (eReportName | eReportNameOnly)) return ReportError(code, arg, 0, nullptr);
    return ReportError(code, nullptr, 0, arg);
}

int ReportError(u32 code, const char* name, int line) {
    return ReportError(code, name, line, nullptr);
}

int ReportError(u32 code, const char* name, const char* text) {
    return ReportError(code, name, 0, text);
}
