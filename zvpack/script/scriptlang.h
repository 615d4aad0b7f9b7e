#pragma once
// The command script language: <zvFile declarations, keywords that set the
// storage flags of the next name or block, and file patterns. It is the
// second pass, over the preprocessed text; it selects archives and queues
// operations (opqueue.h) as it parses, and carries nothing out itself.
#include "array.h"
#include "opqueue.h"
#include "preprocess.h"
#include "scanner.h"
#include "scanrules.h"
#include "stream.h"
#include "zvfile.h"

// Command flags: bits 0-7 the command (an operation: add, delete or update),
// bits 8-15 the add flags (C, A, T) of the operations it queues; in a
// declaration bits 24-31 the archive flags.
enum : u32 {
    eCommandCompress = eEntryCompressed << 8,
    eCommandArchive = eEntryArchive << 8,
    eCommandText = eEntryText << 8,
    eDeclareCompressed = eArchiveCompressed << 24,
    eDeclareGuid = eArchiveGuidSet << 24,
};

// The command pass's scanner engine (its buffers are kept from run to run).
extern CScanner g_CommandScanner;

// Parses the preprocessed text into the run's archives and queue: 1 when it
// ran to the end, 0 when an action stopped it; script is what the
// preprocessor kept of it (the lines its tokens stand on). What applies to the
// next name lives as long as the parse.
int ParseCommands(CRun& run, CScriptState& script, CBufferedStream& in);
// The scanner back to its state at load.
void ResetCommandParser();
