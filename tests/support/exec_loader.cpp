// The module reader of exec_loader.h: bounds-checked little-endian reads of
// the header and the body, and the writer that puts a module back together.
#include "exec_loader.h"

#include "zlib_oracle.h"

#include <cstdio>
#include <cstring>

namespace exec {

namespace {

// A bounds-checked little-endian reader over one buffer.
class CReader {
  public:
    // Only a reference to bytes is kept, so the buffer must outlive the reader. what_ names the
    // part being read in each error message.
    CReader(const std::vector<u8>& bytes, const char* what) : bytes_(bytes), what_(what) {}

    bool U8(u8& v, const char* field) {
        if (!Need(1, field)) return false;
        v = bytes_[pos_++];
        return true;
    }
    // The bytes 01 02 03 04 read as 0x04030201.
    bool U32(u32& v, const char* field) {
        if (!Need(4, field)) return false;
        v = static_cast<u32>(bytes_[pos_]) | static_cast<u32>(bytes_[pos_ + 1]) << 8 |
            static_cast<u32>(bytes_[pos_ + 2]) << 16 | static_cast<u32>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool Bytes(void* out, size_t n, const char* field) {
        if (!Need(n, field)) return false;
        // memcpy is skipped when n is 0, so an empty vector's data() is never passed to it.
        if (n) memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // A count of items of itemSize bytes that must fit in what is left.
    bool Count(u32& n, size_t itemSize, const char* field) {
        // The division keeps the check free of overflow. For example, with 10 bytes left and
        // 8-byte items, any count above 1 fails.
        if (!U32(n, field)) return false;
        if (n > Left() / itemSize) return Fail(field, "count %u exceeds the remaining bytes", n);
        return true;
    }
    // This never wraps below zero, because pos_ only moves forward after Need has approved the
    // step.
    size_t Left() const { return bytes_.size() - pos_; }
    size_t Pos() const { return pos_; }
    const std::string& Error() const { return error_; }

    // The message reads "what: field at offset pos: detail", where pos is where the failed read
    // began, because a failed read does not move pos_. It always returns false, so a caller can
    // write ok = r.Fail(...).
    bool Fail(const char* field, const char* format, u32 value) {
        char buf[256];
        char detail[128];
        snprintf(detail, sizeof detail, format, value);
        snprintf(buf, sizeof buf, "%s: %s at offset %zu: %s", what_, field, pos_, detail);
        error_ = buf;
        return false;
    }

  private:
    bool Need(size_t n, const char* field) {
        if (n <= Left()) return true;
        // For example, with 2 bytes left, a U32 read reports "needs 2 more bytes".
        return Fail(field, "needs %u more bytes", static_cast<u32>(n - Left()));
    }

    const std::vector<u8>& bytes_;
    const char* what_;
    size_t pos_ = 0;
    std::string error_;
};

// The fields come in this order: flags, then a length byte and the name, the class index, and the
// GUID, each present only if its flag is set. The buffer must be used up exactly.
bool ParseHeader(const std::vector<u8>& bytes, ExecModule& m, std::string& error) {
    CReader r(bytes, "header");
    u32 flags = 0;
    bool ok = r.U32(flags, "flags");
    if (ok && (flags & 0xFFFFFF) != kHeaderMagic) ok = r.Fail("flags", "bad magic %08x", flags);
    m.headerFlags = flags;
    // A module's header always says it is compressed and carries a GUID.
    const u32 always = 0x01000000 | kHeaderGuid;
    if (ok && (flags & always) != always)
        ok = r.Fail("flags", "compressed or GUID bit missing in %08x", flags);
    if (ok && (flags & kHeaderName)) {
        u8 n = 0;
        ok = r.U8(n, "name length");
        if (ok) {
            // The name is sized to n NULs first and then filled in place. A length of 0 leaves it
            // empty, which the check just below rejects.
            m.className.assign(n, '\0');
            ok = r.Bytes(m.className.data(), n, "name");
        }
    }
    if (ok && (flags & kHeaderName) && m.className.empty())
        ok = r.Fail("name", "an empty name is stored (%u bytes)", 0);
    if (ok && (flags & kHeaderValue)) {
        ok = r.U32(m.classIndex, "class index");
        // The writer leaves out a class index of 0.
        if (ok && m.classIndex == 0) ok = r.Fail("class index", "a stored index of %u", 0);
    }
    if (ok && (flags & kHeaderGuid)) ok = r.Bytes(m.guid, sizeof m.guid, "guid");
    if (ok && (flags & kHeaderLink)) ok = r.Fail("flags", "a module has no link (%08x)", flags);
    // Any byte left over after the last field the flags announce is an error.
    if (ok && r.Left()) ok = r.Fail("end", "%u bytes after the header", static_cast<u32>(r.Left()));
    if (!ok) error = r.Error();
    return ok;
}

// Each record is read as sizeof(T) / 4 little-endian words straight into its storage. For example,
// a NativeFix takes two words. Count runs first, so a damaged count cannot make resize ask for
// more records than the remaining bytes could hold.
template <class T> bool ReadU32List(CReader& r, std::vector<T>& out, const char* field) {
    u32 n = 0;
    if (!r.Count(n, sizeof(T), field)) return false;
    out.resize(n);
    for (u32 i = 0; i < n; ++i) {
        u32* words = reinterpret_cast<u32*>(&out[i]);
        for (size_t w = 0; w < sizeof(T) / 4; ++w)
            if (!r.U32(words[w], field)) return false;
    }
    return true;
}

// The fields are read in the order EncodeBody writes them, and the buffer must be used up exactly.
bool ParseBody(const std::vector<u8>& bytes, ExecModule& m, std::string& error) {
    CReader r(bytes, "body");
    u32 magic = 0, version = 0, n = 0;
    bool ok = r.U32(magic, "magic") && r.U32(version, "version");
    if (ok && magic != kBodyMagic) ok = r.Fail("magic", "bad magic %08x", magic);
    if (ok && version != kBodyVersion) ok = r.Fail("version", "unknown version %u", version);
    ok = ok && r.U32(m.classDataSize, "class data size");
    // For example, a size of 12 passes, while 6 (below 8), 10 (not a multiple of 4) and 0x10004
    // (above 0x10000) fail.
    if (ok && (m.classDataSize % 4 || m.classDataSize < 8 || m.classDataSize > 0x10000))
        ok = r.Fail("class data size", "implausible size %u", m.classDataSize);
    if (ok && r.Count(n, 1, "data area")) {
        m.data.resize(n);
        ok = r.Bytes(m.data.data(), n, "data area");
    } else {
        ok = false;
    }
    ok = ok && ReadU32List(r, m.dataFixups, "data fixups");
    ok = ok && ReadU32List(r, m.nativeFixups, "native fixups");
    ok = ok && ReadU32List(r, m.stateTable, "state table");
    ok = ok && ReadU32List(r, m.commands, "command table");
    ok = ok && ReadU32List(r, m.events, "event table");
    if (ok && r.Count(n, 1, "code")) {
        m.code.resize(n);
        ok = r.Bytes(m.code.data(), n, "code");
    } else {
        ok = false;
    }
    if (ok && r.Left()) ok = r.Fail("end", "%u bytes after the code", static_cast<u32>(r.Left()));
    if (!ok) error = r.Error();
    return ok;
}

// With these sizes the records are whole u32 words, 2 for a NativeFix and 5 for a CommandRow, so
// the word loops cover every byte.
static_assert(sizeof(NativeFix) == 8 && sizeof(CommandRow) == 20, "records are read as u32 words");

// This writes the lowest byte first, the inverse of CReader::U32.
void PutU32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

// The list is written as its count and then each record's words in memory order, the layout
// ReadU32List reads back.
template <class T> void PutU32List(std::vector<u8>& out, const std::vector<T>& items) {
    PutU32(out, static_cast<u32>(items.size()));
    for (const T& item : items) {
        const u32* words = reinterpret_cast<const u32*>(&item);
        for (size_t w = 0; w < sizeof(T) / 4; ++w)
            PutU32(out, words[w]);
    }
}

} // namespace

bool InflateStream(const u8* bytes, size_t size, std::vector<u8>& out, size_t& used,
                   std::string& error) {
    std::string text;
    // Inflation is capped at 64 MiB (64u << 20). used is how many input bytes this stream took,
    // which is where the next stream begins.
    int rc = InflateFront(bytes, size, text, used, 64u << 20);
    out.assign(text.begin(), text.end());
    // Only a stream that reached its end counts. out still keeps whatever was inflated before the
    // failure.
    if (rc != Z_STREAM_END) {
        error = "zlib stream damaged or cut short (" + std::to_string(rc) + ")";
        return false;
    }
    return true;
}

// A module file is two zlib streams back to back, header first, then body, and nothing may follow
// them. out is reset first, so fields of an earlier module do not carry over.
bool ParseModule(const std::vector<u8>& file, ExecModule& out, std::string& error) {
    out = ExecModule();
    std::vector<u8> header, body;
    size_t used1 = 0, used2 = 0;
    if (!InflateStream(file.data(), file.size(), header, used1, error)) {
        error = "header stream: " + error;
        return false;
    }
    if (!InflateStream(file.data() + used1, file.size() - used1, body, used2, error)) {
        error = "body stream: " + error;
        return false;
    }
    if (used1 + used2 != file.size()) {
        // For example, a 100-byte file whose streams take 30 and 65 bytes reports "5 bytes after
        // the body stream".
        error = std::to_string(file.size() - used1 - used2) + " bytes after the body stream";
        return false;
    }
    return ParseHeader(header, out, error) && ParseBody(body, out, error);
}

bool LoadModuleFile(const std::string& path, ExecModule& out, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<u8> bytes;
    u8 buf[4096];
    size_t n;
    // A read error ends this loop just as the end of the file does.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return ParseModule(bytes, out, error);
}

std::vector<u8> Deflate(const std::vector<u8>& bytes) {
    // compressBound sizes the buffer for the worst case. The buffer is then cut to the size
    // compress2 reports. A failure gives an empty vector.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<u8> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Fields are written in the order ParseHeader reads them and only as headerFlags selects, with the
// name's length as one byte.
std::vector<u8> EncodeHeader(const ExecModule& m) {
    std::vector<u8> out;
    PutU32(out, m.headerFlags);
    if (m.headerFlags & kHeaderName) {
        out.push_back(static_cast<u8>(m.className.size()));
        out.insert(out.end(), m.className.begin(), m.className.end());
    }
    if (m.headerFlags & kHeaderValue) PutU32(out, m.classIndex);
    if (m.headerFlags & kHeaderGuid) out.insert(out.end(), m.guid, m.guid + sizeof m.guid);
    return out;
}

std::vector<u8> EncodeBody(const ExecModule& m) {
    std::vector<u8> out;
    PutU32(out, kBodyMagic);
    PutU32(out, kBodyVersion);
    PutU32(out, m.classDataSize);
    PutU32(out, static_cast<u32>(m.data.size()));
    out.insert(out.end(), m.data.begin(), m.data.end());
    PutU32List(out, m.dataFixups);
    PutU32List(out, m.nativeFixups);
    PutU32List(out, m.stateTable);
    PutU32List(out, m.commands);
    PutU32List(out, m.events);
    PutU32(out, static_cast<u32>(m.code.size()));
    out.insert(out.end(), m.code.begin(), m.code.end());
    return out;
}

// The two parts are compressed as separate streams and simply joined, the layout ParseModule
// splits by the bytes each stream uses.
std::vector<u8> EncodeModule(const ExecModule& m) {
    std::vector<u8> file = Deflate(EncodeHeader(m));
    std::vector<u8> body = Deflate(EncodeBody(m));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace exec
