#pragma once
// The run's work: the archives that the command line or a command script
// names, and the operations queued for them in the order written. Both fill
// it through these functions, the driver then carries it out archive by
// archive. It lies below the script language, which queues as it parses.
#include "array.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "zvfile.h"

// A text of the queue (a pattern, or the script file that wrote it): a place
// in the queue's one store of text, so that a script of millions of names
// costs a few bytes for each beyond the name itself. Valid until the queue
// is reset.
struct COperationText {
    u32 at = 0;
    const char* GetText() const;
    operator const char*() const { return GetText(); }
};

struct COperation {
    i32 archive;
    u32 code;
    COperationText pattern;
    // Where a script wrote it (no file for the command line): its reports
    // name that line.
    COperationText file;
    i32 line = 0;
};

extern CArray<CRefPtr<CZVFile>> g_Archives;
extern CArray<COperation> g_Operations;
extern i32 g_CurrentArchive;

// Selects the archive of that name, appending a new record when there is none.
int SelectArchive(const char* name, u8 archiveFlags, const GUID& guid);
// Appends an operation for the archive of that index (the command line's).
void AppendOperation(i32 archive, u32 code, const char* pattern, const char* file = "",
                     int line = 0);
// Queues an operation for the current archive; 1 (after a report) when there is none.
// file and line say where a script wrote it.
int QueueOperation(u32 code, const char* pattern, const char* file = "", int line = 0);
// Empties the list and the queue; no archive is current.
void ResetQueue();
