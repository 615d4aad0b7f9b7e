#pragma once
// Helpers of the archive tool's tests: running the real program, and a reader
// of ZV archives written here from the format alone (zlib for the streams).
#include "core_test_util.h"
#include "driver.h"
#include "e2e_util.h"
#include "memory.h" // u8, u32
#include "platform.h"
#include "zlib_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zvtest {
namespace fs = std::filesystem;

struct ZvResult {
    int code;
    std::string out;
    std::string err;
    long peakKiB = -1; // as RunResult gives it
};

enum class Stdin { kNull, kClosed, kText };

// Runs zvpack in cwd. fileSizeLimit >= 0 caps the size of the files it writes.
inline ZvResult RunZvpack(const std::string& cwd, const std::vector<std::string>& args,
                          Stdin in = Stdin::kNull, const std::string& inText = "",
                          long fileSizeLimit = -1) {
    RunOptions options;
    options.input = in == Stdin::kText     ? RunOptions::kText
                    : in == Stdin::kClosed ? RunOptions::kClosed
                                           : RunOptions::kNull;
    options.inputText = inText;
    options.fileSizeLimit = fileSizeLimit;
    options.timeoutSeconds = 60;
    ::RunResult r = RunProgram(ZVPACK_EXE, args, cwd, options);
    return {r.status, r.out, r.err, r.peakKiB};
}

constexpr const char* kClosing = "Operation completed - press enter\n";

// Entry name -> "size crc" as the independent reader gives them; "!" and the
// reason when the file is no sound archive.
inline std::map<std::string, std::string> ReadIndependently(const std::string& path) {
    RunResult r =
        RunOracle("python3 '" TEST_SOURCE_DIR "/support/zvreader.py' '" + path + "'", ".");
    std::map<std::string, std::string> entries;
    if (r.status != 0) return {{"!", r.err}};
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

// Bytes that do not compress, the same on every run.
inline std::string Noise(size_t n, u32 seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

inline u32 LE32(const std::string& b, size_t at) {
    return u32(u8(b[at])) | u32(u8(b[at + 1])) << 8 | u32(u8(b[at + 2])) << 16 |
           u32(u8(b[at + 3])) << 24;
}

// Inflates one zlib stream at the start of data; *used gets the bytes it
// took. False when the data is no complete zlib stream.
inline bool Inflate(const std::string& data, std::string& out, size_t* used = nullptr) {
    size_t took = 0;
    int rc = InflateFront(data.data(), data.size(), out, took);
    if (used) *used = took;
    return rc == Z_STREAM_END;
}

inline std::string Deflate(const std::string& data, int level = 6) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    out.resize(n);
    return out;
}

struct Entry {
    std::string name;
    u8 flags = 0;
    u32 offset = 0, stored = 0, unpacked = 0;
    std::string headerName;
    u32 typeId = 0;
    std::string guid; // 16 bytes when flag G
    std::string link;
};

struct Archive {
    std::string bytes;
    bool compressed = false;
    u32 headerWord = 0, typeId = 0;
    std::string guid;      // 16 bytes
    size_t headerBlob = 0; // bytes of the header blob in the file
    u32 trailer = 0, dataEnd = 0;
    size_t directoryBlob = 0; // bytes of the directory blob in the file
    uint64_t time = 0;
    std::vector<Entry> entries;
};

// Reads an archive by its layout; the error tells what does not fit.
inline bool ReadArchive(const std::string& path, Archive& a, std::string& error) {
    a = Archive();
    a.bytes = ReadBytes(path);
    const std::string& b = a.bytes;
    if (b.size() < 8) return error = "too short", false;
    std::string header;
    size_t used = 0;
    if (Inflate(b, header, &used)) {
        a.compressed = true;
        a.headerBlob = used;
    } else {
        header = b.substr(0, 24);
        a.headerBlob = 24;
    }
    if (header.size() != 24) return error = "header size", false;
    a.headerWord = LE32(header, 0);
    a.typeId = LE32(header, 4);
    a.guid = header.substr(8, 16);
    a.trailer = LE32(b, b.size() - 4);
    if (a.trailer < 4 || a.trailer > b.size()) return error = "trailer", false;
    a.dataEnd = static_cast<u32>(b.size() - a.trailer);
    std::string block = b.substr(a.dataEnd, a.trailer - 4), dir;
    if (a.compressed) {
        if (!Inflate(block, dir, &used)) return error = "directory stream", false;
        a.directoryBlob = used;
    } else {
        dir = block;
    }
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= dir.size(); };
    auto str = [&](std::string& s) {
        if (!need(1)) return false;
        size_t n = u8(dir[at]);
        if (!need(1 + n)) return false;
        s = dir.substr(at + 1, n);
        at += 1 + n;
        return true;
    };
    if (!need(10)) return error = "directory head", false;
    a.time = uint64_t(LE32(dir, 0)) | uint64_t(LE32(dir, 4)) << 32;
    size_t count = u8(dir[8]) | u8(dir[9]) << 8;
    at = 10;
    for (size_t i = 0; i < count; ++i) {
        Entry e;
        if (!str(e.name) || !need(13)) return error = "entry", false;
        e.flags = u8(dir[at]);
        e.offset = LE32(dir, at + 1);
        e.stored = LE32(dir, at + 5);
        e.unpacked = LE32(dir, at + 9);
        at += 13;
        if ((e.flags & 0x08) && !str(e.headerName)) return error = "header name", false;
        if (e.flags & 0x10) {
            if (!need(4)) return error = "type id", false;
            e.typeId = LE32(dir, at);
            at += 4;
        }
        if (e.flags & 0x20) {
            if (!need(16)) return error = "guid", false;
            e.guid = dir.substr(at, 16);
            at += 16;
        }
        if ((e.flags & 0x40) && !str(e.link)) return error = "link", false;
        a.entries.push_back(e);
    }
    if (!a.compressed) a.directoryBlob = at;
    return true;
}

// The stored data of an entry, inflated when the entry is compressed.
inline bool EntryData(const Archive& a, const Entry& e, std::string& out) {
    if (uint64_t(e.offset) + e.stored > a.bytes.size()) return false;
    std::string blob = a.bytes.substr(e.offset, e.stored);
    if (!(e.flags & 0x01)) {
        out = blob;
        return true;
    }
    size_t used = 0;
    return Inflate(blob, out, &used) && used == blob.size();
}

inline const Entry* FindEntry(const Archive& a, const std::string& name) {
    for (const Entry& e : a.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// Runs the body in dir, with the tool's run state fresh, and restores the
// current directory.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir) {
        old = fs::current_path();
        fs::current_path(dir);
        ResetRun();
    }
    ~InDirectory() {
        ResetRun();
        fs::current_path(old);
    }

  private:
    fs::path old;
};

inline void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, text);
}
// The fields of a rollback record (what a commit writes before it overwrites
// the archive's tail), built here from the archive file itself.
struct RecordFields {
    u32 flags = 0; // 1: the interrupted run created the archive
    uint64_t device = 0, node = 0, owner = 0;
    u32 oldSize = 0;
    std::string guid = std::string(16, '\0');
    std::string header, tail;
};

inline std::string RecordLE32(u32 v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

inline std::string RecordCrc(const std::string& b) {
    return RecordLE32(static_cast<u32>(
        crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()))));
}

// The record of a commit about to start on the archive at path, as it is now,
// by this user.
inline RecordFields RecordFor(const std::string& path) {
    RecordFields r;
    PlatformFileId id{};
    EXPECT_TRUE(PlatformGetFileId(path.c_str(), &id)) << path;
    r.device = id.device;
    r.node = id.node;
    r.owner = PlatformCurrentUser();
    std::string b = ReadBytes(path);
    r.oldSize = static_cast<u32>(b.size());
    if (b.empty()) return r;
    Archive a;
    std::string error;
    EXPECT_TRUE(ReadArchive(path, a, error)) << path << ": " << error;
    r.guid = a.guid;
    u32 tail = LE32(b, b.size() - 4);
    r.tail = b.substr(b.size() - tail);
    r.header = b.substr(0, std::min<size_t>(64, b.size() - tail));
    return r;
}

// Layout: "ZVR2", flags, device, node, owner (u64), old size, tail size,
// GUID, header length and 64 header bytes, the tail, CRC-32.
inline std::string RecordBytes(const RecordFields& r) {
    auto le64 = [](uint64_t v) {
        return RecordLE32(static_cast<u32>(v)) + RecordLE32(static_cast<u32>(v >> 32));
    };
    std::string b = "ZVR2" + RecordLE32(r.flags) + le64(r.device) + le64(r.node) + le64(r.owner) +
                    RecordLE32(r.oldSize) + RecordLE32(static_cast<u32>(r.tail.size())) + r.guid +
                    RecordLE32(static_cast<u32>(r.header.size())) + r.header +
                    std::string(64 - r.header.size(), '\0') + r.tail;
    return b + RecordCrc(b);
}

// A record of the older layout, which named no archive.
inline std::string OldLayoutRecord(const std::string& old) {
    u32 tail = LE32(old, old.size() - 4);
    std::string b = "ZVRB" + RecordLE32(0) + RecordLE32(static_cast<u32>(old.size())) +
                    RecordLE32(tail) + old.substr(old.size() - tail);
    return b + RecordCrc(b);
}
} // namespace zvtest
