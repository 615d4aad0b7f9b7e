// Entry sources: opened at their data (through inflate for A, in text mode
// for T), their stream header taken apart into plain fields, a snapshot that
// shows a source changed while it was read, and the check of a source before
// it is added. Plain storage only, no shared strings: the workers call it.
#include "entrysource.h"

#include "blobs.h"

#include "memory.h"
#include "platform.h"
#include "report.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
// Reads a source's stream header; false when it is cut short. Deflate
// workers call this, so the fields go into plain storage.
bool ReadSourceHeader(CFileStream& src, u32 word, CSourceHeader& h) {
    StreamHeaderPlainFields f;
    if (!ReadStreamHeaderFields(src, word, f)) return false;
    if (word & eHeaderName) {
        h.name = f.name;
        h.flags |= eEntryName2;
    }
    if (word & eHeaderValue) {
        h.typeId = f.value;
        h.flags |= eEntryTypeId;
    }
    if (word & eHeaderGuid) {
        h.guid = f.guid;
        h.flags |= eEntryGuid;
    }
    if (word & eHeaderLink) {
        h.link.assign(f.link, f.linkLength);
        h.flags |= eEntryLink;
    }
    return true;
}

// The snapshot of a source just opened at start: the file's size is where
// the stream's data ends.
bool TakeSnapshot(const char* source, CFileStream& src, u32 start, CSourceSnapshot* s) {
    if (!s) return true;
    *s = CSourceSnapshot();
    s->size = int64_t(start) + (src.GetLimit() > 0 ? src.GetLimit() : 0);
    // The open's own look at the file gave its identity and time.
    if (const PlatformFileId* id = src.GetFileId()) {
        s->id = *id;
        s->identified = true;
        s->writeTime = src.GetWriteTime();
        s->timed = true;
    } else {
        s->timed = PlatformGetFileWriteTime(source, &s->writeTime);
    }
    return true;
}
} // namespace

void (*g_SourcePieceRead)() = nullptr;
std::atomic<u32> g_SourceOpens{0};

bool SourceUnchanged(const char* source, CFileStream& src, const CSourceSnapshot& s,
                     std::string& why) {
    PlatformFile f = static_cast<PlatformFile>(src.GetHandle());
    if (s.size < 0 || f == kInvalidFile) return true;
    // One byte past the end that the open saw, then the end as it is now.
    u8 past;
    u32 got = 0;
    errno = 0;
    if (!PlatformSeekFile(f, s.size, 0, nullptr) || !PlatformReadFile(f, &past, 1, &got)) {
        char text[256];
        PlatformLastErrorText(text, sizeof text);
        why = text;
        return false;
    }
    if (got > 0) {
        why = "it grew while it was read";
        return false;
    }
    // One look by the name: the file there, its size and its time.
    PlatformFileId now;
    int64_t end = -1;
    uint64_t written = 0;
    bool found = PlatformGetFileId(source, &now, &end, &written);
    bool same = found && PlatformIsSameFileId(now, s.id);
    if (!s.identified || same) {
        // The size of the open file itself when the name tells nothing of it.
        if (!same && !PlatformSeekFile(f, 0, 2, &end)) end = s.size;
        if (end > s.size) {
            why = "it grew while it was read";
            return false;
        }
        if (end < s.size) {
            why = "it became shorter while it was read";
            return false;
        }
    }
    if (s.identified && !same) {
        why = "it was replaced while it was read";
        return false;
    }
    if (s.timed && (!found || written != s.writeTime)) {
        why = "it was changed while it was read";
        return false;
    }
    return true;
}

namespace {
// The first open of a source: by its name, or on the file that the add kept
// open for it.
bool OpenFirst(const char* source, u32 mode, CFileStream& src, CSourceSnapshot* s,
               CDetachedFile* file) {
    bool open;
    if (file && file->handle != kInvalidFile) {
        open = src.Attach(*file, mode) != 0;
    } else {
        g_SourceOpens.fetch_add(1, std::memory_order_relaxed);
        open = src.Open(source, mode) != 0;
    }
    return open && TakeSnapshot(source, src, 0, s);
}

// Reads the source again from start, on the file it has open.
bool RestartAt(const char* source, u32 start, CFileStream& src, CSourceSnapshot* s) {
    return src.Restart(start) != 0 && TakeSnapshot(source, src, start, s);
}
} // namespace

bool OpenEntrySource(const char* source, u8 flags, CFileStream& src, CSourceHeader& h,
                     CSourceSnapshot* snapshot, CDetachedFile* file) {
    h = CSourceHeader();
    u32 mode = eStreamRead | eStreamNoHeader;
    if (flags & eEntryText) mode |= eStreamText;
    if (flags & eEntryArchive) mode |= kStreamLevel;
    if (!OpenFirst(source, mode, src, snapshot, file)) return false;
    u8 w[4];
    src.Read(w, 4);
    u32 word = ReadLE32(w);
    if (!src.IsGood() || !IsHeaderWord(word)) {
        // The data starts at the first byte. Four good bytes of a plain
        // source all came from its first block, which the buffer still
        // holds, so going back is enough; else the source starts again.
        if (src.IsGood() && !src.IsCompressed()) {
            src.Seek(0, 0);
            return src.IsGood();
        }
        return RestartAt(source, 0, src, snapshot);
    }
    if (!ReadSourceHeader(src, word, h)) return false;
    // The header's text and mark bits must agree with the entry's.
    u8 all = static_cast<u8>(flags | h.flags);
    if (((word >> 26) & 0x3F) != ((all >> 2) & 0x3Fu)) return false;
    if (!(mode & kStreamLevel)) return true; // the data follows the header
    // The header was a zlib stream of its own: its length, found by
    // compressing it again, is where the data's stream begins.
    char* hdr = nullptr;
    u32 hdrSize = 0;
    CMemoryStream m;
    if (!m.Open(&hdr, &hdrSize, kStreamDeflate)) return false;
    m.WriteHeader((h.flags & eEntryGuid) ? &h.guid : nullptr, h.name.c_str(), h.typeId, 0);
    int ok = m.Close();
    FreeMemory(hdr);
    return ok && RestartAt(source, hdrSize, src, snapshot);
}

void ApplySourceHeader(CZVEntry& e, const CSourceHeader& h) {
    e.info.flags |= h.flags;
    if (h.flags & eEntryName2) e.info.headerName = h.name.c_str();
    if (h.flags & eEntryTypeId) e.info.typeId = h.typeId;
    if (h.flags & eEntryGuid) e.info.guid = CRefPtr<CGuidObject>::Adopt(new CGuidObject(h.guid));
    if (h.flags & eEntryLink)
        e.link = CSharedString(h.link.data(), static_cast<u32>(h.link.size()));
}

uint64_t g_EntrySizeLimit = kMaxEntrySize;

uint64_t g_HeldSourceBudget = kDefaultHeldSourceBudget;
u32 g_HeldFileBudget = 0;

namespace {
// What the kept sources of a run hold together, and the files kept open.
std::atomic<uint64_t> s_HeldBytes{0};
std::atomic<u32> s_HeldFiles{0};

u32 HeldFileBudget() {
    if (g_HeldFileBudget) return g_HeldFileBudget;
    static const u32 budget =
        PlatformKeepingFilesOpenPays()
            ? std::min(kHeldFilesMax, PlatformOpenFileLimit() / kHeldFilesShare)
            : 0;
    return budget;
}

// Replaces a kept source's data by its blob, one zlib stream made as the
// commit makes a small entry's (a fresh level-6 state, the data in one
// piece), so that only the smaller blob waits for the commit; the data stays
// as it is when zlib cannot.
void DeflateHeld(CHeldSource& kept, CDeflater& deflater) {
    z_stream* z = deflater.Start();
    if (!z) return;
    try {
        std::vector<u8> blob(deflateBound(z, static_cast<uLong>(kept.data.size())));
        z->next_in = kept.data.data();
        z->avail_in = static_cast<uInt>(kept.data.size());
        z->next_out = blob.data();
        z->avail_out = static_cast<uInt>(blob.size());
        if (deflate(z, Z_FINISH) != Z_STREAM_END) return;
        blob.resize(blob.size() - z->avail_out);
        blob.shrink_to_fit();
        kept.unpacked = kept.data.size();
        kept.data.swap(blob);
        kept.deflated = true;
    } catch (const std::bad_alloc&) {
    }
}

// Reads a small plain source whole for the commit, within the budget, and
// deflates it with deflater when one is given; null when it is not kept.
CRefPtr<CRefCounted> HoldSource(CFileStream& src, const CSourceHeader& h,
                                const CSourceSnapshot& snapshot, CDeflater* deflater) {
    if (!snapshot.identified || !snapshot.timed || src.GetLimit() < 0 ||
        static_cast<uint64_t>(src.GetLimit()) > kHeldSourceMax)
        return nullptr;
    const uint64_t charge = kHeldOverhead + static_cast<uint64_t>(src.GetLimit());
    if (s_HeldBytes.fetch_add(charge) + charge > g_HeldSourceBudget) {
        s_HeldBytes.fetch_sub(charge);
        return nullptr;
    }
    CHeldSource* kept = new CHeldSource(charge);
    CRefPtr<CRefCounted> held = CRefPtr<CRefCounted>::Adopt(kept);
    kept->header = h;
    kept->snapshot = snapshot;
    std::vector<u8>& data = kept->data;
    data.resize(static_cast<size_t>(src.GetLimit()) + 1);
    CSourceReader reader(src);
    size_t got = 0;
    for (;;) {
        u32 n = 0;
        u32 room = static_cast<u32>(data.size() - got);
        if (room == 0 || !reader.Next(data.data() + got, room, &n)) return nullptr;
        if (n == 0) break;
        got += n;
    }
    data.resize(got);
    // Nothing behind what the open saw: the commit's look by the name then
    // tells whether it is still so. A plain read that reached the end
    // stands there already.
    u8 past;
    u32 more = 0;
    PlatformFile f = static_cast<PlatformFile>(src.GetHandle());
    bool there = !(src.GetMode() & eStreamText) && got == static_cast<size_t>(src.GetLimit());
    if ((!there && !PlatformSeekFile(f, snapshot.size, 0, nullptr)) ||
        !PlatformReadFile(f, &past, 1, &more) || more != 0)
        return nullptr;
    kept->kept = true;
    if (deflater) DeflateHeld(*kept, *deflater);
    return held;
}

// Keeps the source's open file for the commit, within the budget of files;
// null when it is not kept.
CRefPtr<CRefCounted> HoldFile(CFileStream& src, const CSourceSnapshot& snapshot) {
    if (!snapshot.identified || !snapshot.timed) return nullptr;
    if (s_HeldFiles.fetch_add(1) + 1 > HeldFileBudget()) {
        s_HeldFiles.fetch_sub(1);
        return nullptr;
    }
    CHeldSource* kept = new CHeldSource(0, true);
    CRefPtr<CRefCounted> held = CRefPtr<CRefCounted>::Adopt(kept);
    kept->snapshot = snapshot;
    if (!src.Detach(kept->file)) return nullptr;
    return held;
}
} // namespace

CHeldSource::~CHeldSource() {
    s_HeldBytes.fetch_sub(charged);
    DropFile();
}

void CHeldSource::DropFile() {
    if (file.handle != kInvalidFile) PlatformCloseFile(file.handle);
    file = CDetachedFile();
    if (fileCharged) s_HeldFiles.fetch_sub(1);
    fileCharged = false;
}

bool CHeldSource::StillCurrent(const char* source) const {
    PlatformFileId id;
    int64_t size = -1;
    uint64_t written = 0;
    return PlatformGetFileId(source, &id, &size, &written) &&
           PlatformIsSameFileId(id, snapshot.id) && size == snapshot.size &&
           written == snapshot.writeTime;
}

CDetachedFile TakeHeldFile(const CZVEntry& e) {
    CDetachedFile out;
    CHeldSource* h = HeldSource(e);
    if (!h || h->file.handle == kInvalidFile) return out;
    // A file replaced or changed since the add is read as it is now.
    if (h->StillCurrent(e.source)) {
        out = h->file;
        h->file = CDetachedFile();
    }
    h->DropFile();
    return out;
}

u32 HeldFileCount() {
    return s_HeldFiles.load();
}

u32 CheckSource(const CZVEntry& entry, const std::vector<PlatformFileId>& own, uint64_t* size,
                std::string* why, CRefPtr<CRefCounted>* held, CDeflater* deflater) {
    CFileStream src;
    CSourceHeader h;
    CSourceSnapshot snapshot;
    if (why) why->clear();
    auto unreadable = [&] {
        if (why) *why = src.GetFailureReason();
        return u32(eErrCannotReadSource);
    };
    if (!OpenEntrySource(entry.source, entry.info.flags, src, h, held ? &snapshot : nullptr))
        return unreadable();
    // The identity that the open took: no look of its own by the name.
    if (const PlatformFileId* id = src.GetFileId())
        for (const PlatformFileId& o : own)
            if (PlatformIsSameFileId(o, *id)) return kSourceIsOwn;
    u8 flags = static_cast<u8>(entry.info.flags | h.flags);
    // A plain read fails at the open, if at all (a file too large for an
    // entry among them); an inflated one can fail anywhere in the stream, or
    // inflate past what an entry holds.
    if (size) *size = src.GetLimit() > 0 ? static_cast<uint64_t>(src.GetLimit()) : 0;
    if (!(flags & eEntryArchive) || (flags & eEntryLink)) {
        if (held && !(flags & (eEntryArchive | eEntryLink)))
            *held = HoldSource(src, h, snapshot, flags & eEntryCompressed ? deflater : nullptr);
        // Else the file itself stays open for the commit.
        if (held && !*held) *held = HoldFile(src, snapshot);
        return 1;
    }
    uint64_t inflated = 0;
    u32 at = src.Delivered();
    while (src.IsGood()) {
        src.Skip(static_cast<int>(kCopyPiece));
        u32 now = src.Delivered();
        inflated += u32(now - at);
        at = now;
        if (inflated > g_EntrySizeLimit) return eErrSourceTooLarge;
    }
    if (size) *size = inflated;
    if (src.GetState() != eStreamEnd) return unreadable();
    if (held) *held = HoldFile(src, snapshot);
    return 1;
}

std::string NativeSourcePath(const CZVEntry& e) {
    std::string native(e.source.GetLength() + 1, '\0');
    PlatformNativePath(e.source, native.data(), static_cast<u32>(native.size()));
    native.resize(strlen(native.c_str()));
    return native;
}
