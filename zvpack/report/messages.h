#pragma once
// The archive tool's error messages, print forms and code words, each listed
// once. A code word is what every part of the tool hands to ReportError:
// bits 0-7 the message, bits 8-14 the print form, bit 15 fatal. The lists are
// X-macros: the enums, the text table and the checks that tie each code to
// its parts are made from their rows, so a number seen in a log cannot drift.
#include "memory.h"
#include "textencoding.h"
#include "zvpack_limits.h"

// Messages: number, name, stored text. Numbers run from 1 without a gap. A
// text that names a limit is made from its constant in zvpack_limits.h.
// clang-format off
#define ZV_MESSAGES(X) \
    X(1,  eMsgStrayCommentEnd,     "'*/' found outside of comment") \
    X(2,  eMsgNewlineInString,     "newline in constant") \
    X(3,  eMsgUnexpectedElse,      "unexpected #else") \
    X(4,  eMsgUnexpectedEndif,     "unexpected #endif") \
    X(5,  eMsgDirectiveSyntax,     "directive syntax") \
    X(6,  eMsgCannotOpenInclude,   "cannot open include file :") \
    X(7,  eMsgUnexpectedEof,       "unexpected 'eof'") \
    X(8,  eMsgCannotReadScript,    "cannot read script file :") \
    X(9,  eMsgCannotOpenScript,    "cannot open script file :") \
    X(10, eMsgUnexpectedBrace,     "unexpected '}'") \
    X(11, eMsgUnexpectedCommand,   "unexpeced command :") \
    X(12, eMsgUnknownCommand,      "unknown command :") \
    X(13, eMsgBadArguments,        "bad arguments") \
    X(14, eMsgInternalError,       "internal program error") \
    X(15, eMsgUnknownArchive,      "unknown ZVFile name") \
    X(16, eMsgCannotOpenArchive,   "cannot open ZVFile :") \
    X(17, eMsgArchiveError,        "error in ZVFile :") \
    X(18, eMsgCannotReadFile,      "cannot read data from file :") \
    X(19, eMsgCannotWriteArchive,  "cannot write data into ZVFile :") \
    X(20, eMsgCannotWriteFile,     "cannot write data info file :") \
    X(21, eMsgNoFileMatches,       "none of the files satisfies condition :") \
    X(22, eMsgPatternTooLong,      LimitText("pattern longer than ", kMaxPath, " characters :")) \
    X(23, eMsgPathTooLong,         LimitText("path longer than ", kMaxPath, " characters :")) \
    X(24, eMsgEntryNameTooLong,    LimitText("entry name longer than ", kMaxStoredName, " characters :")) \
    X(25, eMsgCommentNotClosed,    "comment opened here is not closed") \
    X(26, eMsgRollbackNeedsWrite,  "interrupted update needs write access to be undone :") \
    X(27, eMsgArchiveBusy,         LimitText("ZVFile stayed locked by another run for ", kLockWaitMinutes, " minutes :")) \
    X(28, eMsgTooManyEntries,      LimitText("ZVFile cannot hold more than ", kMaxEntries, " entries :")) \
    X(29, eMsgSourceTooLarge,      LimitText("file larger than the ", InGiB(kMaxEntrySize), " GiB limit of an entry :")) \
    X(30, eMsgTooManyIncludes,     LimitText("more than ", kMaxIncludeOpenings, " include files opened in one run :")) \
    X(31, eMsgUtf16Script,         kUtf16TextMessage) \
    X(32, eMsgGuidWithoutBraces,   "GUID without its braces :")

// Print forms: number (bits 8-14 of the code word), name, the printf
// arguments (ReportError's message, name, line and text). A form is the sum
// of the argument bits below; any form not listed prints "Error %s\n".
#define ZV_FORMS(X) \
    X(0,  eFormMessage,        ("error : %s\n", message)) \
    X(3,  eFormAtLine,         ("%s(%i) : error : %s\n", name, line, message)) \
    X(4,  eFormWithText,       ("error : %s %s\n", message, text)) \
    X(7,  eFormAtLineWithText, ("%s(%i) : error : %s %s\n", name, line, message, text)) \
    X(12, eFormNamedWithText,  ("error : %s : %s %s\n", name, message, text))

// Code words in use: number, name, message, form, fatal or counted. The
// number is what logs and callers see; it is checked against the other three.
#define ZV_CODES(X) \
    X(0x0301, eErrStrayCommentEnd,    eMsgStrayCommentEnd,    eFormAtLine,         eReportCounted) \
    X(0x0302, eErrNewlineInString,    eMsgNewlineInString,    eFormAtLine,         eReportCounted) \
    X(0x8303, eErrUnexpectedElse,     eMsgUnexpectedElse,     eFormAtLine,         eReportFatal) \
    X(0x8304, eErrUnexpectedEndif,    eMsgUnexpectedEndif,    eFormAtLine,         eReportFatal) \
    X(0x0305, eErrDirectiveSyntax,    eMsgDirectiveSyntax,    eFormAtLine,         eReportCounted) \
    X(0x8706, eErrCannotOpenInclude,  eMsgCannotOpenInclude,  eFormAtLineWithText, eReportFatal) \
    X(0x8307, eErrScriptEof,          eMsgUnexpectedEof,      eFormAtLine,         eReportFatal) \
    X(0x8708, eErrCannotReadScript,   eMsgCannotReadScript,   eFormAtLineWithText, eReportFatal) \
    X(0x8409, eErrCannotOpenScript,   eMsgCannotOpenScript,   eFormWithText,       eReportFatal) \
    X(0x800A, eErrUnexpectedBrace,    eMsgUnexpectedBrace,    eFormMessage,        eReportFatal) \
    X(0x040B, eErrUnexpectedCommand,  eMsgUnexpectedCommand,  eFormWithText,       eReportCounted) \
    X(0x040C, eErrUnknownCommand,     eMsgUnknownCommand,     eFormWithText,       eReportCounted) \
    X(0x8007, eErrCommandsEof,        eMsgUnexpectedEof,      eFormMessage,        eReportFatal) \
    X(0x800D, eErrBadArguments,       eMsgBadArguments,       eFormMessage,        eReportFatal) \
    X(0x840D, eErrBadArgument,        eMsgBadArguments,       eFormWithText,       eReportFatal) \
    X(0x800E, eErrInternal,           eMsgInternalError,      eFormMessage,        eReportFatal) \
    X(0x800F, eErrUnknownArchive,     eMsgUnknownArchive,     eFormMessage,        eReportFatal) \
    X(0x0410, eErrCannotOpenArchive,  eMsgCannotOpenArchive,  eFormWithText,       eReportCounted) \
    X(0x0411, eErrArchiveDamaged,     eMsgArchiveError,       eFormWithText,       eReportCounted) \
    X(0x0412, eErrCannotReadSource,   eMsgCannotReadFile,     eFormWithText,       eReportCounted) \
    X(0x0413, eErrCannotWriteArchive, eMsgCannotWriteArchive, eFormWithText,       eReportCounted) \
    X(0x0C15, eErrNoFileMatches,      eMsgNoFileMatches,      eFormNamedWithText,  eReportCounted) \
    X(0x0416, eErrPatternTooLong,     eMsgPatternTooLong,     eFormWithText,       eReportCounted) \
    X(0x0716, eErrPatternTooLongAt,   eMsgPatternTooLong,     eFormAtLineWithText, eReportCounted) \
    X(0x0417, eErrPathTooLong,        eMsgPathTooLong,        eFormWithText,       eReportCounted) \
    X(0x0717, eErrPathTooLongAt,      eMsgPathTooLong,        eFormAtLineWithText, eReportCounted) \
    X(0x0418, eErrEntryNameTooLong,   eMsgEntryNameTooLong,   eFormWithText,       eReportCounted) \
    X(0x0718, eErrEntryNameTooLongAt, eMsgEntryNameTooLong,   eFormAtLineWithText, eReportCounted) \
    X(0x8319, eErrCommentNotClosed,   eMsgCommentNotClosed,   eFormAtLine,         eReportFatal) \
    X(0x041A, eErrRollbackNeedsWrite, eMsgRollbackNeedsWrite, eFormWithText,       eReportCounted) \
    X(0x041B, eErrArchiveBusy,        eMsgArchiveBusy,        eFormWithText,       eReportCounted) \
    X(0x041C, eErrTooManyEntries,     eMsgTooManyEntries,     eFormWithText,       eReportCounted) \
    X(0x041D, eErrSourceTooLarge,     eMsgSourceTooLarge,     eFormWithText,       eReportCounted) \
    X(0x871E, eErrTooManyIncludes,    eMsgTooManyIncludes,    eFormAtLineWithText, eReportFatal) \
    X(0x830A, eErrUnexpectedBraceAt,  eMsgUnexpectedBrace,    eFormAtLine,         eReportFatal) \
    X(0x070B, eErrUnexpectedCommandAt, eMsgUnexpectedCommand, eFormAtLineWithText, eReportCounted) \
    X(0x070C, eErrUnknownCommandAt,   eMsgUnknownCommand,     eFormAtLineWithText, eReportCounted) \
    X(0x830F, eErrUnknownArchiveAt,   eMsgUnknownArchive,     eFormAtLine,         eReportFatal) \
    X(0x831F, eErrUtf16Script,        eMsgUtf16Script,        eFormAtLine,         eReportFatal) \
    X(0x0420, eErrGuidWithoutBraces,  eMsgGuidWithoutBraces,  eFormWithText,       eReportCounted) \
    X(0x0720, eErrGuidWithoutBracesAt, eMsgGuidWithoutBraces, eFormAtLineWithText, eReportCounted)
// clang-format on

// Argument bits of a code word; the form is their sum shifted down by 8.
enum : u32 {
    eReportName = 0x100,     // a leading name
    eReportLine = 0x200,     // a line number after the name
    eReportText = 0x400,     // a trailing text
    eReportNameOnly = 0x800, // a leading name printed without a line
    eReportCounted = 0,
    eReportFatal = 0x8000, // not counted; ReportError returns 0
};

#define ZV_ENUM_ROW(number, name, ...) name = number,
enum EMessage : u32 { ZV_MESSAGES(ZV_ENUM_ROW) };
enum EForm : u32 { ZV_FORMS(ZV_ENUM_ROW) };
enum : u32 { ZV_CODES(ZV_ENUM_ROW) };
#undef ZV_ENUM_ROW

constexpr u32 MakeErrorCode(EMessage message, EForm form, u32 fatal) {
    return message | form << 8 | fatal;
}
constexpr u32 MessageOf(u32 code) {
    return code & 0xFF;
}
constexpr u32 FormOf(u32 code) {
    return (code >> 8) & 0x7F;
}

#define ZV_CHECK_CODE(number, name, message, form, fatal)                                          \
    static_assert(name == MakeErrorCode(message, form, fatal), #name " is not its parts");
ZV_CODES(ZV_CHECK_CODE)
#undef ZV_CHECK_CODE
