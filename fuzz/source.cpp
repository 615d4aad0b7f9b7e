// A file that zvpack adds: its stream header (name, type id, GUID, link)
// and its data, stored, compressed, or read through inflate (the letter c)
// into a new archive. The input's first byte picks how (bits 0-1: a, p, c;
// bit 2: text mode), the rest is the file. An entry that a commit stored
// must read back, with zlib itself, as the sizes in the directory say, and
// a plain file's blob must be the file behind its header.
#include "archive.h"
#include "byteorder.h"
#include "driver.h"
#include "fuzz_util.h"
#include "operations.h"
#include "platform.h"
#include "stream.h"
#include "zvfile.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr const char* kArchive = "source.zv";
constexpr const char* kSource = "source.bin";

// Where a plain file's data begins behind its stream header; 0 without one,
// -1 when the header is cut short.
long HeaderLength(const std::string& file) {
    const u8* p = reinterpret_cast<const u8*>(file.data());
    const size_t n = file.size();
    if (n < 4 || (ReadLE32(p) & 0xFFFFFF) != eHeaderMagic) return 0;
    u32 word = ReadLE32(p);
    size_t at = 4;
    if (word & eHeaderName) {
        if (at >= n) return -1;
        at += 1 + p[at];
    }
    if (word & eHeaderValue) at += 4;
    if (word & eHeaderGuid) at += 16;
    if (word & eHeaderLink) {
        if (at >= n) return -1;
        at += 1 + p[at];
    }
    return at <= n ? static_cast<long>(at) : -1;
}

std::string ReadBlob(u32 offset, u32 size) {
    std::string blob(size, '\0');
    std::FILE* f = std::fopen(kArchive, "rb");
    if (!f) fuzz::Fail("a committed archive cannot be read");
    bool ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
              (size == 0 || std::fread(blob.data(), 1, size, f) == size);
    std::fclose(f);
    if (!ok) fuzz::Fail("an entry's blob lies outside the archive");
    return blob;
}

// The blob as one complete zlib stream, inflated by zlib alone.
std::string Inflate(const std::string& blob) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) fuzz::Fail("no inflate state");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blob.data()));
    z.avail_in = static_cast<uInt>(blob.size());
    std::string out;
    char piece[16384];
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(piece, sizeof piece - z.avail_out);
    } while (r == Z_OK);
    bool whole = r == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) fuzz::Fail("a compressed blob is no single zlib stream");
    return out;
}

void CheckEntry(const std::string& file, u8 asked) {
    CZVFile a(kArchive, 0, GUID{});
    if (!OpenArchive(a)) fuzz::Fail("a committed archive does not open");
    if (a.entries.GetSize() != 1 || strcmp(a.entries[0].name, kSource) != 0)
        fuzz::Fail("a committed archive does not hold the one entry added");
    const CFileInfo info = a.entries[0].info;
    ListArchive(a);
    ExtractFiles(a, "./*.*");
    CommitArchive(a);
    if (info.flags & eEntryLink) {
        if (info.storedSize || info.unpackedSize) fuzz::Fail("a link entry has data");
        return;
    }
    std::string blob = ReadBlob(info.offset, info.storedSize);
    if (info.flags & eEntryCompressed) blob = Inflate(blob);
    if (blob.size() != info.unpackedSize)
        fuzz::Fail("an entry's data differs from its unpacked size");
    // A file read as it is (not inflated, not in text mode) is stored as its
    // bytes behind the header.
    if (!(asked & (eEntryArchive | eEntryText))) {
        long header = HeaderLength(file);
        if (header < 0 || blob != file.substr(static_cast<size_t>(header)))
            fuzz::Fail("an entry's data is not its file's");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const u8 kLetters[4] = {0, eEntryCompressed, eEntryArchive, eEntryArchive};
    u8 flags = kLetters[data[0] & 3];
    if (data[0] & 4) flags |= eEntryText;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzz::InPrivateDirectory here;
    PlatformDeleteFile(kArchive);
    fuzz::WriteFile(kSource, file);
    bool committed = false;
    {
        CZVFile a(kArchive, 0, GUID{});
        if (OpenArchive(a)) {
            AddFiles(a, "./source.bin", flags);
            committed = CommitArchive(a) != 0 && a.modified;
        }
    }
    if (committed) CheckEntry(file, flags);
    ResetRun();
    return 0;
}
