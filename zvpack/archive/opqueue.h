#pragma once
// The run's work: the archives that the command line or a command script
// names, and the operations queued for them in the order written. The driver
// makes one run record and hands it to both, which fill it through these
// functions; it then carries it out archive by archive. It lies below the
// script language, which queues as it parses.
#include "array.h"
#include "refcounted.h"
#include "report.h"
#include "sharedstring.h"
#include "zvfile.h"

#include <string>
#include <unordered_map>
#include <vector>

// A text of the queue (a pattern, or the script file that wrote it): a place
// in its run's one store of text (CRun::Text), so that a script of millions
// of names costs a few bytes for each beyond the name itself.
struct COperationText {
    u32 at = 0;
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

// One run of the tool: made by the driver for each run, so that nothing of
// one run is left for the next.
struct CRun {
    // The archives named, in the order first named; each is opened, changed
    // and committed in its turn. Each is named once: a script's declaration
    // of a name again selects the same record.
    CArray<CRefPtr<CZVFile>> archives;
    // The operations, each for one archive (an index into archives), in the
    // order written: each archive's are carried out in that order.
    CArray<COperation> operations;
    // The archive that a script's names are queued for: the last one
    // declared, or the command line's (-1 when there is none yet).
    i32 currentArchive = -1;
    // The argument of the command script ("@script"; 0 when there is none),
    // which the command line leaves to the driver to run.
    int scriptArgument = 0;
    // The run's errors: what the report counted while the driver carried the
    // run out, which decides its exit status.
    CReportState report;

    // The text at that place (valid as long as the run).
    const char* Text(COperationText t) const { return texts.data() + t.at; }

    // The store of the queue's texts, each with its NUL, behind an empty one
    // at 0; and each script file's place in it, since millions of operations
    // come from a few files.
    std::vector<char> texts = std::vector<char>(1, '\0');
    std::unordered_map<std::string, u32> fileTexts;
};

// Selects the archive of that name, appending a new record when there is none.
int SelectArchive(CRun& run, const char* name, u8 archiveFlags, const GUID& guid);
// Appends an operation for the archive of that index (the command line's).
void AppendOperation(CRun& run, i32 archive, u32 code, const char* pattern, const char* file = "",
                     int line = 0);
// Queues an operation for the current archive; 1 (after a report) when there is none.
// file and line say where a script wrote it.
int QueueOperation(CRun& run, u32 code, const char* pattern, const char* file = "", int line = 0);
