#pragma once
// The archive tool's limits, buffers and budgets, each explained once here.
// Every part of the tool sees this header; a message that names a limit makes
// its text from the constant (LimitText), so that the two cannot differ. None
// of the format's limits may change without changing what the tool writes.
#include <array>
#include <cstddef>
#include <cstdint>

// --- What the ZV format holds -----------------------------------------------

// Entries of one directory: it counts them in 16 bits. Named by "ZVFile
// cannot hold more than 65535 entries :".
constexpr uint32_t kMaxEntries = 0xFFFF;
// Bytes of an entry's name in the directory (a length byte before it). Named
// by "entry name longer than 255 characters :".
constexpr uint32_t kMaxStoredName = 255;
// Bytes of an archive: its offsets are 32 bits, so it ends before 4 GiB.
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFu;
// Unpacked bytes of one entry: the directory's sizes are 32 bits. Named (in
// GiB, rounded up) by "file larger than the 4 GiB limit of an entry :".
constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFu;
// The level that every deflated blob, header and directory is written at
// (the level bits of a stream mode, and the level of the zlib header that
// the commit writes before a stream joined from pieces).
constexpr int kDeflateLevel = 6;

// --- What a run accepts -------------------------------------------------------

// Characters of a path or pattern: the tool's path buffers. Named by "pattern
// longer than 259 characters :" and "path longer than 259 characters :".
constexpr uint32_t kMaxPath = 259;
// How deeply a script's includes nest (a file that includes itself would
// otherwise never end).
constexpr int kMaxIncludeDepth = 64;
// Include files that one run opens: files that include the next twice each
// would otherwise open 2^depth of them. Named by "more than 10000 include
// files opened in one run :".
constexpr int kMaxIncludeOpenings = 10000;
// Counted errors before the run stops with "Too mant errors found".
constexpr int kMaxCountedErrors = 10;
// How long a run waits for another run's lock on an archive (a large commit
// may hold it for minutes). Named by "ZVFile stayed locked by another run for
// 10 minutes :".
constexpr uint32_t kLockWaitMinutes = 10;
constexpr uint32_t kLockWaitMs = kLockWaitMinutes * 60 * 1000;

// --- The script scanners' buffers -------------------------------------------

// The first size of a script scanner's text buffer and read-ahead stack.
constexpr int32_t kScanInitialSize = 100;
// The longest text a script scanner keeps for one token (a "//" comment, a
// directive line, a name): a token that fills it while the scanner reads on
// is an overflow. Its read-ahead stack has the same bound. No token of a
// script spans more than a line and a name has at most kMaxPath characters,
// so this only stops a file that is no script from taking the memory: a full
// text buffer costs five times this (the automaton's state is kept for each
// character). The buffers grow by doubling from kScanInitialSize; this is the
// last such size below 16 MiB, so that the limit is a size they really take.
constexpr int32_t kMaxScriptTokenSize = kScanInitialSize << 17; // 13,107,200 bytes, 12.5 MiB
static_assert(kMaxScriptTokenSize % kScanInitialSize == 0 &&
                  ((kMaxScriptTokenSize / kScanInitialSize) &
                   (kMaxScriptTokenSize / kScanInitialSize - 1)) == 0,
              "the buffers reach the limit by doubling");

// --- The commit's workers and buffers ----------------------------------------

// Worker threads at most: more gain nothing on one file's worth of writes.
constexpr uint32_t kMaxWorkers = 16;
// Jobs in flight: a few per worker, so that each has the next at hand while
// the commit writes, and no more than kMaxJobs whatever the number of workers.
constexpr size_t kJobsPerWorker = 3;
constexpr size_t kMaxJobs = 16;
// Source bytes of one piece: longer entries are cut into pieces of this size.
// It shapes the blobs, so it is a constant of the format as this tool writes
// it (tests lower it to reach it with small files).
constexpr uint32_t kDefaultPieceSize = 512 * 1024;
// Sources are read, and blobs written, in pieces of this size: an entry of
// any size passes through bounded memory.
constexpr uint32_t kCopyPiece = 64 * 1024;

// --- What the add keeps of its sources for the commit -------------------------

// The largest source whose data the add keeps.
constexpr uint32_t kHeldSourceMax = 64 * 1024;
// What the kept sources of a run hold together at most (tests lower it).
constexpr uint64_t kDefaultHeldSourceBudget = 32u << 20;
// What one kept source is charged, its bookkeeping with it.
constexpr uint64_t kHeldOverhead = 256;
// Files kept open at most, and the share of the process's limit that they may
// take: the commit and the rest of the run need descriptors too.
constexpr uint32_t kHeldFilesMax = 256;
constexpr uint32_t kHeldFilesShare = 4;

// --- Texts that name a limit ---------------------------------------------------

// A string literal as a template argument.
template <size_t N> struct CLimitWords {
    char text[N];
    constexpr CLimitWords(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

constexpr size_t DecimalDigits(uint64_t n) {
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// head, the decimal number n, tail, as one text made when the tool is built.
template <CLimitWords head, uint64_t n, CLimitWords tail> constexpr auto MakeLimitText() {
    constexpr size_t headSize = sizeof head.text - 1;
    constexpr size_t digits = DecimalDigits(n);
    std::array<char, headSize + digits + sizeof tail.text> out{};
    for (size_t i = 0; i < headSize; ++i)
        out[i] = head.text[i];
    uint64_t v = n;
    for (size_t i = digits; i-- > 0; v /= 10)
        out[headSize + i] = static_cast<char>('0' + v % 10);
    for (size_t i = 0; i < sizeof tail.text; ++i)
        out[headSize + digits + i] = tail.text[i];
    return out;
}
template <CLimitWords head, uint64_t n, CLimitWords tail>
inline constexpr auto kLimitText = MakeLimitText<head, n, tail>();
// The text as a constant C string.
#define LimitText(head, n, tail) (kLimitText<head, n, tail>.data())

// A byte size in GiB, rounded up (what a message calls "4 GiB").
constexpr uint64_t InGiB(uint64_t bytes) {
    return (bytes + (1u << 30) - 1) >> 30;
}
