#pragma once
// A commit writes its new data over the old directory and trailer. Before it
// does, the bytes it overwrites and the old size go into a record beside the
// archive ("<archive>.rollback"), flushed to the disk; the record is removed
// once the new directory and trailer are on the disk. A run cut short (killed,
// out of power) leaves the record, and the next run that opens the archive
// puts the old tail back, so that no entry is ever left unreachable. The
// archive's own format does not change.
//
// A record is trusted only for the archive it was written for: it names the
// archive's identity on the file system, its size, header bytes and GUID at
// the time of the record, and the user whose run wrote it. A record that does
// not fit the archive as it is now (another file copied over it, a file that
// is no archive, a record of another user or of an older layout) is dropped,
// never applied. The commit's promises that this record keeps are numbered
// (I1, I2, ...) at the head of archive_commit.cpp, with the tests that hold them.
#include "zvfile.h"

#include <string>

// The record's name: after the archive's resolved path, so that every name
// and link that reaches the archive finds the same record.
CSharedString RollbackRecordPath(const char* archiveName);
// Whether a record waits for the archive (also one that an older run named
// after the name it was given).
bool RollbackRecordPending(const char* archiveName);

// Writes the record of what the commit is about to overwrite: the tail that
// the open kept and the size at open. The file is created new, never through
// a link. False when it cannot be written (or a file holds its name already):
// the commit must not start then; errno keeps the reason of the failing call,
// and *why, when given, says which file holds the name and whether the user
// may remove it.
bool RecordRollback(const CZVFile& a, std::string* why = nullptr);
// Applies the record beside the archive when there is one and it fits the
// archive: the old tail goes back at its old offset and the file is cut to
// its old size (an archive that the interrupted run created is removed), and
// the record is removed. A record that does not fit, or was cut short while
// it was written (the archive was not touched yet), is removed only, with one
// line that says so. False when a fitting record could not be applied; it
// then stays. *removed, when given, says whether the archive was removed.
bool ApplyRollback(const char* archiveName, bool* removed = nullptr);
// Removes the record once the commit is on the disk, or undone; false when
// it stays (the next run then takes the archive back to its old state).
bool DropRollback(const CZVFile& a);

// The record apart from its file, for the checks and for the fuzz target.
struct CRollbackRecord {
    u32 flags = 0; // eRecordCreated
    PlatformFileId archive{};
    uint64_t owner = 0;
    u32 oldSize = 0;
    GUID guid{};
    std::string header; // the archive's first bytes (at most kRecordHeaderBytes)
    std::string tail;   // what lay behind the data end
};
constexpr u32 kRecordCreated = 0x01; // the interrupted run created the archive
constexpr u32 kRecordHeaderBytes = 64;

enum RecordParse {
    eRecordSound,
    eRecordCutShort,  // one of ours, incomplete or damaged: written only in part
    eRecordOldLayout, // an older run's layout, which names no archive
    eRecordForeign,   // no record at all: not ours to remove
};
// The record's fixed head alone (its first 124 bytes, or fewer when the
// file is shorter): enough to tell whose record it is, for which archive,
// and how long a tail follows (*tailSize, at most kMaxArchiveTail). All but
// the tail is filled in; sound means only that the head is.
RecordParse ParseRollbackHead(const std::string& head, CRollbackRecord& r, u32* tailSize);
// The whole record.
RecordParse ParseRollbackRecord(const std::string& bytes, CRollbackRecord& r);
std::string FormatRollbackRecord(const CRollbackRecord& r);

// The archive file as it is now.
struct CArchiveNow {
    bool exists = false;
    PlatformFileId id{};
    uint64_t size = 0;
    bool isArchive = false; // it begins with an archive's header
    GUID guid{};
    std::string head; // its first bytes, up to kRecordHeaderBytes
};
CArchiveNow LookAtArchive(const char* archiveName);
// Whether a sound record may be applied to the archive as it is now: written
// by this user (recordOwner is the record file's owner) for this very file,
// which is still the archive it was then.
bool RecordFitsArchive(const CRollbackRecord& r, const CArchiveNow& now, uint64_t recordOwner,
                       uint64_t user);
