#pragma once
// An entry's source: opened at its data as the entry's flags ask (in text
// mode, through inflate), its stream header taken apart, its data read piece
// by piece. Nothing here touches the shared strings of the record, so that
// sources can be read on any thread.
#include "stream.h"
#include "zvfile.h"

#include "refcounted.h"

#include <atomic>
#include <string>
#include <vector>

// What a source's stream header gives its entry.
struct CSourceHeader {
    u8 flags = 0; // N, R, G and H as the header has them
    std::string name;
    u32 typeId = 0;
    GUID guid{};
    std::string link;
};

// What a source was when it was opened: its size, identity and last-write
// time, so that a source changed while it is read is noticed at its end.
struct CSourceSnapshot {
    int64_t size = -1;
    PlatformFileId id{};
    bool identified = false;
    uint64_t writeTime = 0;
    bool timed = false;
};

// Opens source at its data for an entry of the given flags (C, A, T),
// taking its stream header (when it has one) into header and, when asked,
// what the source was at the open into snapshot. The source is opened once:
// by its name, or, when file holds one, on that file (which src then owns),
// and read again on the same file where its data starts elsewhere. False
// when the source cannot be read as the flags ask.
bool OpenEntrySource(const char* source, u8 flags, CFileStream& src, CSourceHeader& header,
                     CSourceSnapshot* snapshot = nullptr, CDetachedFile* file = nullptr);
// After a source was read to its end: whether it is still the file that
// the open found, with the size it had then and unchanged since; else why
// not (the words that go with its name in the message).
bool SourceUnchanged(const char* source, CFileStream& src, const CSourceSnapshot& snapshot,
                     std::string& why);
// Sources opened so far (tests count them: a small one is opened once by
// the add and the commit together).
extern std::atomic<u32> g_SourceOpens;
// Called after each piece of a source is read, when set: tests change the
// source there, while it is being read.
extern void (*g_SourcePieceRead)();
// Takes the fields of a source's stream header into its entry.
void ApplySourceHeader(CZVEntry& e, const CSourceHeader& header);

// Reads a source's data piece by piece. A plain source is read straight from
// its file in whole pieces, past the stream's small buffer; one that is read
// through inflate goes through the stream.
class CSourceReader {
  public:
    explicit CSourceReader(CFileStream& s) : src(s) {}

    // The next piece into buf (*got bytes, 0 at the end); false when the
    // source cannot be read.
    bool Next(u8* buf, u32 size, u32* got) {
        *got = 0;
        if (src.GetState() != eStreamOk && src.GetState() != eStreamEnd) return false;
        if (src.IsCompressed()) return NextInflated(buf, size, got);
        if (!drained) {
            // What the stream read ahead (behind a stream header) comes first.
            drained = true;
            const u8* ahead = nullptr;
            *got = src.PeekAtHand(&ahead);
            src.Consume(*got);
            delivered = src.Delivered();
            if (*got > 0) {
                memcpy(buf, ahead, *got);
                return TakeSmallRest(buf, size, got);
            }
        }
        int64_t left = int64_t(src.GetLimit()) - delivered;
        if (left <= 0) return true;
        u32 want = left < size ? static_cast<u32>(left) : size;
        int r = src.ReadBlock(buf, &want, -1);
        if (r == 1) return true;
        if (r != 0) return false;
        delivered += want;
        *got = want;
        return true;
    }

    // Whether the rest of the source is its file's bytes as they stand (not
    // inflated, not in text mode) and nothing of it waits in the stream: it
    // can then be copied from the file directly.
    bool IsFileCopy() const {
        return drained && !src.IsCompressed() && !(src.GetMode() & eStreamText);
    }
    // Where the rest begins in the file, and how long it is.
    PlatformFile GetFile() const { return static_cast<PlatformFile>(src.GetHandle()); }
    int64_t GetOffset() const { return delivered; }
    uint64_t GetLeft() const {
        int64_t left = int64_t(src.GetLimit()) - delivered;
        return left > 0 ? static_cast<uint64_t>(left) : 0;
    }
    void Skip(u32 n) { delivered += n; }

  private:
    // A rest that fits behind what the stream read ahead joins it in the
    // same piece: a small file is one piece, written in one go.
    bool TakeSmallRest(u8* buf, u32 size, u32* got) {
        int64_t left = int64_t(src.GetLimit()) - delivered;
        if (left <= 0 || left > int64_t(size - *got)) return true;
        u32 want = static_cast<u32>(left);
        int r = src.ReadBlock(buf + *got, &want, -1);
        if (r == 1) return true;
        if (r != 0) return false;
        delivered += want;
        *got += want;
        return true;
    }

    bool NextInflated(u8* buf, u32 size, u32* got) {
        u32 before = src.Delivered();
        src.Read(buf, static_cast<int>(size));
        *got = src.Delivered() - before;
        return src.GetState() == eStreamOk || src.GetState() == eStreamEnd;
    }

    CFileStream& src;
    bool drained = false;
    int64_t delivered = 0; // bytes of the file that the stream has handed on
};

// What the add kept of a source for the commit, with what its open found: a
// small plain source's data (kept), read from here while the file is still
// the one read and untouched since; else the source's open file (file),
// read again from there under the same condition. So each source is opened
// once in a run. Data is kept for sources of at most kHeldSourceMax bytes
// while all that is kept stays within g_HeldSourceBudget; files are kept
// open while they are no more than the budget of files (g_HeldFileBudget,
// or a share of what the process may open); a source over both is opened
// again by the commit.
class CHeldSource : public CRefCounted {
  public:
    explicit CHeldSource(uint64_t reserved, bool fileKept = false)
        : charged(reserved), fileCharged(fileKept) {}
    ~CHeldSource() override;
    // Whether the file at source is the one read, with its size and time.
    bool StillCurrent(const char* source) const;
    // Closes the kept file (when there is one) and gives back its place.
    void DropFile();

    CSourceHeader header;
    CSourceSnapshot snapshot;
    bool kept = false; // data holds the source
    // data holds the entry's blob instead: the source deflated as the
    // commit would, on the thread that read it; unpacked is its length.
    bool deflated = false;
    uint64_t unpacked = 0;
    std::vector<u8> data;
    CDetachedFile file;

  private:
    uint64_t charged;
    bool fileCharged;
};
extern uint64_t g_HeldSourceBudget;
// Files kept open at most (0: a share of the process's limit); tests lower it.
extern u32 g_HeldFileBudget;
// Files kept open now, for the tests.
u32 HeldFileCount();
inline CHeldSource* HeldSource(const CZVEntry& e) {
    return static_cast<CHeldSource*>(e.held.Get());
}
// Whether the add kept an entry's data and the file is still as it was.
inline bool HeldDataCurrent(const CZVEntry& e) {
    const CHeldSource* h = HeldSource(e);
    return h && h->kept && h->StillCurrent(e.source);
}
// The file that the add kept open for an entry, for the commit to read, when
// its name still leads to it unchanged; else none (and a kept file is closed
// at once): the source is then opened by its name.
CDetachedFile TakeHeldFile(const CZVEntry& e);

// CheckSource's answer for a source that opened as one of the files it was
// told never to pack.
constexpr u32 kSourceIsOwn = 0;
// Whether an entry's source can be stored as its flags ask: it opens, its
// stream header agrees with them and, when it is read through inflate, it is
// sound to its end and no larger than an entry holds. What the commit would
// fail on, found before the entry is accepted: 1, or the code to report
// (with the source's path). A source that opens as one of own (by identity)
// gives kSourceIsOwn before anything more of it is read. size, when given,
// gets the data's size as it stood (inflated for an archive source); why,
// when given, the system's words for a source that it could not read ("" when
// the system gave none); held, when given, what the check kept of the source
// for the commit (see CHeldSource); deflater, when given, deflates what is
// kept of a compressed entry's source there and then.
class CDeflater;
u32 CheckSource(const CZVEntry& e, const std::vector<PlatformFileId>& own, uint64_t* size = nullptr,
                std::string* why = nullptr, CRefPtr<CRefCounted>* held = nullptr,
                CDeflater* deflater = nullptr);
// The largest unpacked size of an entry (the directory's sizes are u32);
// tests lower it to reach it with small files.
extern uint64_t g_EntrySizeLimit;
// The entry's source as this system names it (for messages).
std::string NativeSourcePath(const CZVEntry& e);
