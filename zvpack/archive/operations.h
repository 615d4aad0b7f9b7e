#pragma once
// The operations on an open archive record: adding files by pattern,
// marking entries deleted, listing and extracting. They change the record in
// memory only; the data of added files is read at commit.
#include "zvfile.h"

#include <string>

// Each operation is listed once here, and each command-line letter below:
// the operation word's values, the driver's dispatch, whether a run needs
// write access, the letter table and the usage line are all made from these
// two lists, so that a new operation is a row in each, its function below and
// in operations.cpp, and its message in messages.h.
//
// Operations: name, the operation byte (bits 0-7 of the word), whether it
// changes the archive (a run without one only reads it), and how the driver
// carries it out on archive a with the word's pattern and add flags.
// clang-format off
#define ZV_OPERATIONS(X) \
    X(eOpAdd,     0x00, true,  AddFiles(a, pattern, flags)) \
    X(eOpDelete,  0x01, true,  DeleteFiles(a, pattern)) \
    X(eOpUpdate,  0x02, false, (void)0) /* queued, never carried out */ \
    X(eOpList,    0x80, false, ListArchive(a)) \
    X(eOpExtract, 0x82, false, ExtractFiles(a, pattern))

// Command-line letters, in the order in which they are searched and shown in
// the usage line: the letter (compared without case), the operation word it
// queues and how it takes the patterns that follow it.
#define ZV_LETTERS(X) \
    X('d', MakeOpWord(eOpDelete),                                  eNeedsPatterns) \
    X('u', MakeOpWord(eOpUpdate, eEntryMark),                      eNeedsPatterns) \
    X('a', MakeOpWord(eOpAdd),                                     eNeedsPatterns) \
    X('p', MakeOpWord(eOpAdd, eEntryCompressed),                   eAllByDefault) \
    X('c', MakeOpWord(eOpAdd, eEntryCompressed | eEntryArchive),   eAllByDefault) \
    X('e', MakeOpWord(eOpExtract),                                 eRefusesPatterns) \
    X('r', 0,                                                      eIgnoresPatterns) /* opened and committed, nothing more */
// clang-format on

// Operation word: bits 0-7 the operation, bits 8-15 the add flags, bits
// 16-23 the new entry's state byte.
#define ZV_OPERATION_ROW(name, number, ...) name = number,
enum : u32 { ZV_OPERATIONS(ZV_OPERATION_ROW) };
#undef ZV_OPERATION_ROW

constexpr u32 MakeOpWord(u32 op, u32 addFlags = 0) {
    return op | addFlags << 8;
}
constexpr u32 OpOf(u32 word) {
    return word & 0xFF;
}
// The add flags and, above them, the new entry's state byte.
constexpr u32 AddFlagsOf(u32 word) {
    return word >> 8;
}

// Whether the operation of the word changes the archive.
bool ChangesArchive(u32 word);
// Carries out the operation of the word on an open archive.
void RunOperation(CZVFile& a, u32 word, const char* pattern);
// True once nothing more is worth doing on the archive: a source was refused,
// so its commit writes nothing, and the run has reported too many errors.
// The adds and the driver stop there, so that a script of millions of
// missing names ends after ten of them.
bool AddingGivenUp(const CZVFile& a);

// How a command letter takes the patterns that follow it.
enum EPatternRule {
    eNeedsPatterns,   // one operation per pattern; none is refused
    eAllByDefault,    // one operation per pattern; none stands for "*.*"
    eRefusesPatterns, // queues nothing; a pattern is refused
    eIgnoresPatterns, // queues nothing
};

// Pattern: directory "/" path; the path's components may hold "*", "?" and
// ">" (here or in any subdirectory). Flags: bits 0-7 the entry flags, bits
// 8-15 the new entries' state byte.
void AddFiles(CZVFile& a, const char* pattern, u32 flags);
// 0 when name matches pattern, else 1.
int MatchFileName(const char* name, const char* pattern);
// 0 when the pattern selects the entry name (as adding would have stored it).
int SelectEntryName(const char* name, const char* pattern);

void DeleteFiles(CZVFile& a, const char* pattern);
int ListArchive(CZVFile& a);
int ExtractFiles(CZVFile& a, const char* pattern);
