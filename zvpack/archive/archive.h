#pragma once
// Moving an archive between disk and memory: the open reads its directory
// into a record (or prepares a new, empty archive); the commit writes the
// entries added in the run, a fresh directory and the trailer. Until a commit
// is complete, the archive on the disk is the one that the run opened.
#include "zvfile.h"

// Opens an existing archive and loads its directory, or prepares a new one.
// 1 on success (the file stays open at the data end), 0 after reporting why
// not; a file that is no sound archive is left as it is. The run holds the
// archive's lock from here to the end of CommitArchive (shared when it only
// reads): runs at the same time take their turns.
int OpenArchive(CZVFile& a);
// Writes the new entries, the directory and the trailer; closes the file.
// 1 on success (also with nothing to write), 0 after reporting a failure.
int CommitArchive(CZVFile& a);
// The time that the commit's directory carries: 0 (the default) takes the
// clock; tests fix it to compare whole archives.
extern uint64_t g_DirectoryTime;
// Ends the run's hold on the archive (the commit's last step).
void ReleaseArchiveLock(CZVFile& a);

// Whether the file begins with an archive's header (through inflate, or raw:
// *compressed says which); *size gets the bytes the header takes, *guid the
// archive's GUID (all zeros when the header carries none).
bool ReadArchiveHeader(const char* name, bool* compressed, u32* size, GUID* guid);

// Reads a directory block (raw or one zlib stream) into entries: 1 on
// success, 0 for bad data, -1 when the block cannot be opened.
int LoadDirectory(char* block, u32 size, bool compressed, uint64_t* time, CArray<CZVEntry>& entries,
                  u16* countRead);
