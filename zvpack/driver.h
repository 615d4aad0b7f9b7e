#pragma once
// The archive tool's top: the command line or the command script fill the
// archive list and the operation queue; then each archive is opened, its
// operations run and it is committed.
#include "array.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "zvfile.h"

// Operation word: bits 0-7 the operation, bits 8-15 the add flags, bits
// 16-23 the new entry's state byte.
enum : u32 {
    eOpAdd = 0x00,
    eOpDelete = 0x01,
    eOpUpdate = 0x02,
    eOpList = 0x80,
    eOpExtract = 0x82,
};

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

struct COperation {
    i32 archive;
    u32 code;
    CSharedString pattern;
    // Where a script wrote it (no file for the command line): its reports
    // name that line.
    CSharedString file;
    i32 line = 0;
};

extern CArray<CRefPtr<CZVFile>> g_Archives;
extern CArray<COperation> g_Operations;
extern i32 g_CurrentArchive;

// 1 when the command line (or script) and every archive succeeded; the
// arguments as main received them.
int RunAll(int argc, char** argv);
// The run's exit status: 0 when it succeeded and reported no error, else 1.
int RunExitStatus(int argc, char** argv);
// Runs the script named by argv[start] (behind its "@"); that argument and
// those after it are defined as symbols.
int RunScript(int argc, char** argv, int start);
int ProcessArchive(int index);
// Selects the archive of that name, appending a new record when there is none.
int SelectArchive(const char* name, u8 archiveFlags, const GUID& guid);
// Appends an operation for the archive of that index (the command line's).
void AppendOperation(i32 archive, u32 code, const char* pattern, const char* file = "",
                     int line = 0);
// Queues an operation for the current archive; 1 (after a report) when there is none.
// file and line say where a script wrote it.
int QueueOperation(u32 code, const char* pattern, const char* file = "", int line = 0);
// Prints the closing line; waits for a character only at a terminal.
void WaitForEnter();

// Back to the state at start (the list, the queue, the errors and both script passes).
void ResetRun();
