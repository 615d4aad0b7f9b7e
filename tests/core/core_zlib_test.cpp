// The zlib layer: what it writes is read back with the zlib library itself
// (module-style files of two streams, sections, sizes), and damaged or cut
// data fails instead of passing for good.
#include "core_test_util.h"
#include "stream.h"
#include "zlib_oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The zlib library as the oracle: splits data into complete zlib streams.
std::vector<std::string> InflateAll(const std::string& data, bool* clean) {
    // Each pass asks InflateFront for one complete zlib stream starting at `at`, and `used` gives
    // how many compressed bytes that stream took, so the next pass begins right after it. `clean`
    // stays true only while every stream reaches Z_STREAM_END. Empty data gives no sections and
    // `clean` true.
    std::vector<std::string> out;
    size_t at = 0;
    *clean = true;
    while (at < data.size()) {
        std::string section;
        size_t used = 0;
        *clean = InflateFront(data.data() + at, data.size() - at, section, used) == Z_STREAM_END;
        at += used;
        out.push_back(section);
        // A stream that did not end is still pushed, so its partial output can be inspected, but
        // the loop stops because no start for a following stream is known.
        if (!*clean) break;
    }
    return out;
}

// With `zeros` the result is n zero bytes, which compress well. Otherwise each byte is the low
// eight bits of an mt19937 draw, so one seed always gives the same bytes, and they compress
// poorly.
std::string Random(size_t n, unsigned seed, bool zeros) {
    std::string s(n, 0);
    std::mt19937 rng(seed);
    if (!zeros)
        for (char& c : s)
            c = static_cast<char>(rng());
    return s;
}

// Fixed field values keep the expected header section below a constant from run to run.
GUID TestGuid() {
    GUID g{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};
    return g;
}

TEST(Compression, ModuleStyleFileIsTwoZlibStreams) {
    std::string dir = TestDir("zmodule");
    std::string path = dir + "/m.bin";
    // The header and 5000 random bytes must inflate, through zlib itself, as exactly two complete
    // streams: the header first and the body second.
    std::string body = Random(5000, 3, false);
    GUID g = TestGuid();
    {
        CFileStream f(path.c_str(), 0x6002);
        f.WriteHeader(&g, "unit", 3, 1);
        f.Write(body.data(), static_cast<int>(body.size()));
        EXPECT_EQ(f.Close(), 1);
    }
    bool clean;
    auto sections = InflateAll(ReadBytes(path), &clean);
    ASSERT_TRUE(clean);
    ASSERT_EQ(sections.size(), 2u);
    // The length is given explicitly because the constant holds zero bytes, which would end it as
    // a C string.
    const std::string hdr("\xFF\xA1\xD0\x39\x04unit\x03\x00\x00\x00\x44\x33\x22\x11\x66\x55\x88\x77"
                          "\x99\xAA\xBB\xCC\xDD\xEE\xF0\x01",
                          29);
    EXPECT_EQ(sections[0], hdr);
    EXPECT_EQ(sections[1], body);

    // The first Read already returns body bytes, so opening in this mode takes in the header
    // section.
    CFileStream r(path.c_str(), 0x6001);
    ASSERT_EQ(r.GetState(), eStreamOk);
    std::string back(body.size(), 0);
    r.Read(back.data(), static_cast<int>(back.size()));
    EXPECT_EQ(back, body);
    // After exactly body.size() bytes the state is eStreamEnd, not eStreamFailed: a clean end,
    // unlike the damaged files in DamagedDataFails.
    EXPECT_EQ(r.GetByte(), -1);
    EXPECT_EQ(r.GetState(), eStreamEnd);
}

// A stream read again at another offset on its own file, and a file handed
// from one stream to another with what its open found: the bytes are those
// of a fresh open by name, wherever the file stood.
TEST(Compression, AFileIsReadAgainWithoutANewOpen) {
    std::string dir = TestDir("zagain");
    std::string path = dir + "/m.bin";
    std::string body = Random(3000, 5, false);
    GUID g = TestGuid();
    {
        CFileStream f(path.c_str(), 0x6002);
        f.WriteHeader(&g, "unit", 3, 1);
        f.Write(body.data(), static_cast<int>(body.size()));
        ASSERT_EQ(f.Close(), 1);
    }
    // Inflating the raw bytes gives the header section in `first`, and `used` gives its compressed
    // length, which is the offset where the body stream starts.
    const std::string bytes = ReadBytes(path);
    std::string first;
    size_t used = 0;
    ASSERT_EQ(InflateFront(bytes.data(), bytes.size(), first, used), Z_STREAM_END);
    auto readAll = [](CFileStream& s) {
        std::string out;
        for (int c; (c = s.GetByte()) >= 0;)
            out += static_cast<char>(c);
        return out;
    };
    // With eStreamNoHeader the header is not taken in on open. The 4-byte read moves the file
    // position, so each Restart below must work wherever the file stands.
    CFileStream r(path.c_str(), 0x6001 | eStreamNoHeader);
    u8 word[4];
    r.Read(word, 4);
    // Restart at `used` decodes the body to its end, and Restart(0) goes back to the header
    // section. An offset past the file returns 0, and the Restart(0) that follows still succeeds.
    ASSERT_EQ(r.Restart(static_cast<u32>(used)), 1);
    EXPECT_EQ(readAll(r), body);
    EXPECT_EQ(r.GetState(), eStreamEnd);
    ASSERT_EQ(r.Restart(0), 1);
    EXPECT_EQ(readAll(r), first);
    EXPECT_EQ(r.Restart(static_cast<u32>(bytes.size() + 1)), 0);
    ASSERT_EQ(r.Restart(0), 1);

    PlatformFileId id;
    ASSERT_TRUE(PlatformGetFileId(path.c_str(), &id));
    CDetachedFile file;
    // Detach hands the open file over, and `r` is then closed with handle -1. A second Detach
    // fails with nothing left to give, while `file` carries the whole file size and the same id as
    // the lookup by name.
    ASSERT_TRUE(r.Detach(file));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_EQ(r.GetHandle(), -1);
    EXPECT_FALSE(r.Detach(file));
    EXPECT_EQ(file.size, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(PlatformIsSameFileId(file.id, id));
    CFileStream plain;
    // Attach takes the handle and sets file.handle to -1. The attached stream reads all the raw
    // bytes from offset 0, although `r` had read into the file.
    ASSERT_EQ(plain.Attach(file, eStreamRead | eStreamNoHeader), 1);
    EXPECT_EQ(file.handle, -1);
    ASSERT_NE(plain.GetFileId(), nullptr);
    EXPECT_EQ(plain.GetFileId()->node, id.node);
    EXPECT_EQ(readAll(plain), bytes);
    // An open stream keeps its own file; one for writing has none to give.
    CFileStream other(path.c_str(), eStreamRead | eStreamNoHeader);
    // Because `plain` is still open, Attach returns 0, and file.handle still reads -1 after that
    // refusal.
    ASSERT_TRUE(other.Detach(file));
    EXPECT_EQ(plain.Attach(file, eStreamRead), 0);
    EXPECT_EQ(file.handle, -1);
    // A stream opened for writing refuses Detach, and its Close still succeeds.
    CFileStream w((dir + "/w.bin").c_str(), eStreamWrite);
    EXPECT_FALSE(w.Detach(file));
    EXPECT_EQ(w.Close(), 1);
}

TEST(Compression, RoundTripSizes) {
    std::string dir = TestDir("zsizes");
    for (size_t n : {0u, 1u, 511u, 512u, 513u, 4097u, 100000u, 300000u}) {
        for (bool zeros : {false, true}) {
            // The sizes bracket 512 and also include 0 and much larger inputs. Each is tried as
            // random bytes and as all zeros, seeded by n.
            std::string data = Random(n, static_cast<unsigned>(n), zeros);
            std::string path = dir + "/r.bin";
            {
                // The file written in this mode must match compress2 at level 9 byte for byte.
                CFileStream f(path.c_str(), 0x9002);
                f.Write(data.data(), static_cast<int>(data.size()));
                ASSERT_EQ(f.Close(), 1);
            }
            // The very bytes of zlib deflating the whole input at once: the
            // pieces the stream hands over, in and out, change nothing.
            std::string whole(compressBound(static_cast<uLong>(n)), 0);
            uLongf size = static_cast<uLongf>(whole.size());
            ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &size,
                                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(n),
                                9),
                      Z_OK);
            // compress2 lowers `size` to the bytes it produced, and the resize trims the
            // compressBound slack before the comparison.
            whole.resize(size);
            EXPECT_EQ(ReadBytes(path), whole) << n;
            bool clean;
            auto sections = InflateAll(ReadBytes(path), &clean);
            ASSERT_TRUE(clean);
            // Even n = 0 yields one complete zlib stream, which inflates to an empty section.
            ASSERT_EQ(sections.size(), 1u);
            EXPECT_EQ(sections[0], data);
            // GetByte returns -1 at the end, and the state is then eStreamEnd. For example, n =
            // 300000 makes Delivered() report 300000, whatever the compressed size.
            CFileStream r(path.c_str(), 0x6101);
            std::string back;
            for (int c; (c = r.GetByte()) >= 0;)
                back += static_cast<char>(c);
            EXPECT_EQ(back, data) << n;
            EXPECT_EQ(r.GetState(), eStreamEnd) << n;
            // What the reads took is counted in inflated bytes.
            EXPECT_EQ(r.Delivered(), n) << n;
        }
    }
}

// Sections written by zlib itself, read piece by piece: a section's end may
// lie beyond the compressed bytes read so far, and the next one begins there.
TEST(Compression, SectionsReadWhereverTheirEndsLie) {
    // Each piece is compressed on its own at level 6, and the results are joined. 3000 bytes give
    // 3000 sections for piece 1, 94 for piece 32 (the last one 24 bytes) and 5 for piece 600.
    for (size_t piece : {1u, 32u, 600u}) {
        std::string data = Random(3000, static_cast<unsigned>(piece), false), file;
        for (size_t at = 0; at < data.size(); at += piece) {
            std::string part = data.substr(at, piece);
            uLongf n = compressBound(static_cast<uLong>(part.size()));
            std::string packed(n, '\0');
            compress2(reinterpret_cast<Bytef*>(packed.data()), &n,
                      reinterpret_cast<const Bytef*>(part.data()), static_cast<uLong>(part.size()),
                      6);
            file += packed.substr(0, n);
        }
        // The memory stream works on this buffer through its pointer and size, and the buffer is
        // freed with FreeMemory only after Close.
        char* buffer = static_cast<char*>(AllocZeroed(file.size()));
        memcpy(buffer, file.data(), file.size());
        u32 size = static_cast<u32>(file.size());
        CMemoryStream m;
        ASSERT_EQ(m.Open(&buffer, &size, 0x6001), 1);
        std::string back;
        // Each step reads one piece's worth and then calls NewSection to move to the next zlib
        // stream. The loop stops early if the stream goes bad.
        for (size_t at = 0; at < data.size() && m.IsGood(); at += piece) {
            std::string part(std::min(piece, data.size() - at), '\0');
            m.Read(part.data(), static_cast<int>(part.size()));
            back += part;
            m.NewSection();
        }
        // The state is eStreamOk, not eStreamEnd, because no read went past the last byte.
        EXPECT_EQ(m.GetState(), eStreamOk) << piece;
        EXPECT_TRUE(back == data) << piece;
        m.Close();
        FreeMemory(buffer);
    }
}

TEST(Compression, DamagedDataFails) {
    std::string dir = TestDir("zdamage");
    std::string data = Random(20000, 9, false);
    std::string path = dir + "/d.bin";
    {
        CFileStream f(path.c_str(), 0x6002);
        f.Write(data.data(), static_cast<int>(data.size()));
        f.Close();
    }
    std::string packed = ReadBytes(path);
    // Each call rewrites the file and reads it back byte by byte. The fourth constructor argument
    // is the limit, and the calls below pass -1 where the whole file is to be read.
    auto readBack = [&](const std::string& bytes, i32 limit) {
        WriteBytes(path, bytes);
        CFileStream r(path.c_str(), 0x6101, 0, limit);
        std::string back;
        for (int c; (c = r.GetByte()) >= 0;)
            back += static_cast<char>(c);
        return std::make_pair(back, r.GetState());
    };
    // Half of the compressed bytes must fail the stream, and fewer than 20000 bytes come back, so
    // a cut is never taken for an end.
    auto cut = readBack(packed.substr(0, packed.size() / 2), -1);
    EXPECT_EQ(cut.second, eStreamFailed);
    EXPECT_LT(cut.first.size(), data.size());
    std::string flipped = packed;
    flipped[packed.size() / 2] ^= 0x55;
    EXPECT_EQ(readBack(flipped, -1).second, eStreamFailed);
    // When the limit stops the read 10 bytes short, the stream fails, yet what was delivered is
    // still a prefix of the data.
    auto limited = readBack(packed, static_cast<i32>(packed.size() - 10));
    EXPECT_EQ(limited.second, eStreamFailed);
    EXPECT_EQ(data.compare(0, limited.first.size(), limited.first), 0);
    // The unchanged file reads back whole with eStreamEnd, so the failures above come from the
    // damage alone.
    auto whole = readBack(packed, -1);
    EXPECT_EQ(whole.second, eStreamEnd);
    EXPECT_EQ(whole.first, data);
}

TEST(Compression, WriteHeaderForms) {
    std::string dir = TestDir("zheader");
    GUID g = TestGuid();
    {
        CFileStream f((dir + "/plain").c_str(), eStreamWrite);
        f.WriteHeader(&g, nullptr, 0, 1);
        f.Close();
    }
    // Written without compression and without a name, the header alone makes a 20-byte file.
    EXPECT_EQ(ReadBytes(dir + "/plain").substr(0, 4), std::string("\xFF\xA1\xD0\x20", 4));
    EXPECT_EQ(ReadBytes(dir + "/plain").size(), 20u);
    {
        CFileStream f((dir + "/z").c_str(), 0x6002);
        f.WriteHeader(&g, "", 0, 1);
        f.Close();
    }
    bool clean;
    auto s = InflateAll(ReadBytes(dir + "/z"), &clean);
    ASSERT_TRUE(clean);
    EXPECT_EQ(s[0].substr(0, 4), std::string("\xFF\xA1\xD0\x21", 4));
    {
        // A null GUID with no name is accepted while nothing has been written. After 600 bytes, a
        // second header fails the stream.
        CFileStream f((dir + "/none").c_str(), 0x6002);
        f.WriteHeader(nullptr, nullptr, 0, 1);
        EXPECT_EQ(f.GetState(), eStreamOk);
        std::string big(600, 'x');
        f.Write(big.data(), 600);
        f.WriteHeader(&g, nullptr, 0, 1);
        EXPECT_EQ(f.GetState(), eStreamFailed);
    }
    {
        CFileStream f((dir + "/after").c_str(), eStreamWrite);
        f.Write("ab", 2); // anything written before refuses the header
        f.WriteHeader(&g, nullptr, 0, 1);
        EXPECT_EQ(f.GetState(), eStreamFailed);
        std::string longName(256, 'n');
        CFileStream h((dir + "/long").c_str(), eStreamWrite);
        // A 256-character name fails the stream.
        h.WriteHeader(nullptr, longName.c_str(), 0, 0);
        EXPECT_EQ(h.GetState(), eStreamFailed);
    }
}

TEST(Compression, SingleSectionReadWithHeaderCheckFails) {
    std::string dir = TestDir("zsingle");
    std::string data = Random(5000, 4, false);
    {
        CFileStream f((dir + "/s").c_str(), 0x6002);
        f.Write(data.data(), static_cast<int>(data.size()));
        f.Close();
    }
    CFileStream r((dir + "/s").c_str(), 0x6001);
    std::string back;
    for (int c; (c = r.GetByte()) >= 0;)
        back += static_cast<char>(c);
    // With no header section, reading in this mode fails, and at most 512 bytes come out before
    // the failure.
    EXPECT_EQ(r.GetState(), eStreamFailed);
    EXPECT_LE(back.size(), 512u);
}

TEST(Compression, PlainHeaderSkippedOnOpen) {
    std::string dir = TestDir("zplainhdr");
    GUID g = TestGuid();
    {
        CFileStream f((dir + "/p").c_str(), eStreamWrite);
        f.WriteHeader(&g, "mission", 7, 1);
        f.Write("BODY", 4);
        f.Close();
    }
    // Reading without compression skips the header on open, so the first four bytes read are the
    // body.
    CFileStream r((dir + "/p").c_str(), eStreamRead);
    char buf[5] = {};
    r.Read(buf, 4);
    EXPECT_STREQ(buf, "BODY");
}

} // namespace
