// ReportError and the message table. The texts are indexed by their numbers,
// which a compile-time check keeps gapless, and each print form is the one
// printf of its row in messages.h, so that every line comes out byte for byte
// in the form its code names.
#include "report.h"

#include <cstdio>
#include <iterator>

namespace {
// The report's own state, for what reports outside a run, and the one that
// it counts in now.
constinit CReportState s_OwnState;
constinit CReportState* s_State = &s_OwnState;

#define ZV_MESSAGE_TEXT(number, name, text) text,
#define ZV_MESSAGE_NUMBER(number, name, text) number,
constexpr const char* kMessages[] = {"", ZV_MESSAGES(ZV_MESSAGE_TEXT)};
constexpr int kMessageNumbers[] = {0, ZV_MESSAGES(ZV_MESSAGE_NUMBER)};
#undef ZV_MESSAGE_NUMBER
#undef ZV_MESSAGE_TEXT

// The table is indexed by the number.
constexpr bool NumberedInOrder() {
    for (int i = 0; i < static_cast<int>(std::size(kMessageNumbers)); ++i)
        if (kMessageNumbers[i] != i) return false;
    return true;
}
static_assert(NumberedInOrder(), "messages must be numbered from 1 without a gap");

constexpr int kMessageCount = static_cast<int>(std::size(kMessages));

const char* OrEmpty(const char* s) {
    return s ? s : "";
}
} // namespace

CReportState& Reports() {
    return *s_State;
}

CReportScope::CReportScope(CReportState& state) : previous(s_State) {
    s_State = &state;
}

CReportScope::~CReportScope() {
    s_State = previous;
}

std::string ShownName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += *p;
        }
    }
    return out;
}

const char* ErrorMessage(int n) {
    return n > 0 && n < kMessageCount ? kMessages[n] : "";
}

int ReportError(u32 code, const char* name, int line, const char* text) {
    const char* message = ErrorMessage(static_cast<int>(MessageOf(code)));
    // Names and patterns come from files, scripts and archives.
    const std::string shownName = ShownName(OrEmpty(name));
    const std::string shownText = ShownName(OrEmpty(text));
    name = shownName.c_str();
    text = shownText.c_str();
    switch (FormOf(code)) {
#define ZV_PRINT_FORM(number, form, args)                                                          \
    case form:                                                                                     \
        printf args;                                                                               \
        break;
        ZV_FORMS(ZV_PRINT_FORM)
#undef ZV_PRINT_FORM
    default:
        printf("Error %s\n", message);
        break;
    }
    CReportState& state = Reports();
    state.lastCode = code;
    if (code & eReportFatal) return 0;
    if (state.errorCount++ == kMaxCountedErrors) {
        printf("Too mant errors found\n");
        return 0;
    }
    return 1;
}

bool TooManyErrors() {
    return Reports().errorCount > kMaxCountedErrors;
}

int ReportError(u32 code, const char* arg) {
    if (code & (eReportName | eReportNameOnly)) return ReportError(code, arg, 0, nullptr);
    return ReportError(code, nullptr, 0, arg);
}

int ReportError(u32 code, const char* name, int line) {
    return ReportError(code, name, line, nullptr);
}

int ReportError(u32 code, const char* name, const char* text) {
    return ReportError(code, name, 0, text);
}

int ReportTooLong(u32 code, const char* text) {
    const CReportOrigin& o = Reports().origin;
    if (o.file && *o.file)
        return ReportError(code | eReportName | eReportLine, o.file, o.line, text);
    return ReportError(code, text);
}
