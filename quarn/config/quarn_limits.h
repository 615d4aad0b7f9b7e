#pragma once
// quarn's limits, each explained once here; a message that names one formats
// it from here, so that what it says is what the tool does.
#include <cstddef>
#include <cstdint>

// Longest line read from a translation source or an index file. A longer
// line is an error at its own line rather than cut into lines of its own.
constexpr int kSourceLineMax = 4096;

// Room an INI value has, its terminating NUL included: a path the system
// can open. A longer value is refused with an error line, never cut.
constexpr unsigned kIniValueSize = 260;
// Room a value is read with: more than kIniValueSize, so that a value that
// would have been cut is seen as too long.
constexpr unsigned kIniReadRoom = 4096;

// The numbered keys of both sections (Input<n>, Path<n>, File<n> and the
// others) run from 0 to kNumberedKeyLast, the number written as "%d" writes
// it; a key of a larger number is no key of the section.
constexpr int kNumberedKeyLast = 999;
constexpr int DecimalDigits(int n) {
    return n < 10 ? 1 : 1 + DecimalDigits(n / 10);
}
constexpr int kNumberedKeyDigits = DecimalDigits(kNumberedKeyLast);

// Room for the current directory, which prefixes the paths of the messages,
// and for the temporary name a report is written under.
constexpr size_t kPathRoom = 4096;

// The cross-check reads a file in one piece up to this size, larger ones
// chunk by chunk with the unfinished last line carried over.
constexpr size_t kScanChunk = size_t(1) << 20;
// Stream offsets are 32-bit: a file searched is at most this large; a
// larger one is not read at all.
constexpr int64_t kScanFileMax = 0x7FFFFFFF;
// Files are handed to the readers in batches of this many, so that the
// threads meet once for many files.
constexpr int kScanBatchFiles = 32;
// Batches in flight a reader, at most: a walk that outruns the readers
// waits, since each batch holds its paths and its strings.
constexpr size_t kScanQueuedPerWorker = 4;
// Readers at most, whatever the number of cores: past this many the disk,
// not the search, sets the pace.
constexpr unsigned kScanMaxWorkers = 8;

// The report is written and shown a block of this many bytes at a time.
constexpr size_t kReportBlock = size_t(1) << 15;
// The report's counts are printed as an int: a check with more unlinked
// strings than this fails for want of memory rather than miscount them.
constexpr int64_t kReportStringsMax = 0x7FFFFFFF;
