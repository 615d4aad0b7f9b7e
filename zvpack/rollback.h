#pragma once
// A commit writes its new data over the old directory and trailer. Before it
// does, the bytes it overwrites and the old size go into a record beside the
// archive ("<archive>.rollback"), flushed to the disk; the record is removed
// once the new directory and trailer are on the disk. A run cut short (killed,
// out of power) leaves the record, and the next run that opens the archive
// puts the old tail back, so that no entry is ever left unreachable. The
// archive's own format does not change.
#include "zvfile.h"

// The record's name: after the archive's resolved path, so that every name
// and link that reaches the archive finds the same record.
CSharedString RollbackRecordPath(const char* archiveName);
// Whether a record waits for the archive (also one that an older run named
// after the name it was given).
bool RollbackRecordPending(const char* archiveName);

// Writes the record of what the commit is about to overwrite: the tail that
// the open kept and the size at open. False when it cannot be written (or a
// file that is no record holds its name): the commit must not start then.
bool RecordRollback(const CZVFile& a);
// Applies the record beside the archive when there is one: the old tail goes
// back at its old offset and the file is cut to its old size (an archive that
// the interrupted run created is removed), and the record is removed. A
// record cut short while it was written is removed only: the archive was not
// touched yet. False when a sound record could not be applied; it then stays.
bool ApplyRollback(const char* archiveName);
// Removes the record once the commit is on the disk, or undone; false when
// it stays (the next run then takes the archive back to its old state).
bool DropRollback(const CZVFile& a);
