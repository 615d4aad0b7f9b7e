// The buffered streams over files and memory: modes, text reading across
// block boundaries, lines, seeks that land where asked, and growth of
// memory streams far past their step.
#include "core_test_util.h"
#include "objectstream.h"
#include "stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ReadAll(CBufferedStream& s) {
    std::string r;
    for (int c; (c = s.GetByte()) >= 0;)
        r += static_cast<char>(c);
    return r;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

TEST(Streams, InitRefusesBadModes) {
    struct Case {
        u32 mode, start;
    } cases[] = {{0x43, 0}, {0x45, 0}, {0x2, 10}, {0x0, 0}};
    for (const Case& c : cases) {
        CFileStream f;
        EXPECT_EQ(f.Init(c.mode, c.start, -1), 0) << std::hex << c.mode;
        EXPECT_EQ(f.GetState(), eStreamFailed);
    }
}

// Text mode reading must equal replace("\r\n", "\n"), wherever the blocks break.
TEST(Streams, TextModeReadAcrossBlockBoundaries) {
    std::string dir = TestDir("textread");
    for (size_t crAt : {510u, 511u, 512u, 1023u, 1024u}) {
        std::string data(1500, 'x');
        data[crAt] = '\r';
        data[crAt + 1] = '\n';
        data[100] = '\r'; // a lone CR stays
        data[1400] = '\r';
        data[1401] = '\n';
        std::string path = dir + "/t.txt";
        WriteBytes(path, data);
        CFileStream f(path.c_str(), eStreamRead | eStreamText | eStreamNoHeader);
        ASSERT_EQ(f.GetState(), eStreamOk);
        EXPECT_EQ(ReadAll(f), Replace(data, "\r\n", "\n")) << crAt;
    }
    WriteBytes(dir + "/end.txt", "ab\r");
    CFileStream f((dir + "/end.txt").c_str(), 0x141);
    EXPECT_EQ(ReadAll(f), "ab\r");
}

TEST(Streams, TextModeWriteAndDirectories) {
    std::string dir = TestDir("textwrite");
    std::string path = dir + "\\sub\\deeper/out.txt";
    {
        CFileStream f(path.c_str(), eStreamWrite | eStreamText);
        ASSERT_EQ(f.GetState(), eStreamOk);
        f.Write("a\nb", 3);
        f.Write("\r\n", 2);
        EXPECT_EQ(f.Close(), 1);
    }
    EXPECT_EQ(ReadBytes(dir + "/sub/deeper/out.txt"), "a\r\nb\r\r\n");

    // Blocks of nothing but line feeds, of mixed lines, and one longer than the buffer.
    std::string text(600, '\n');
    for (int i = 0; i < 3000; ++i)
        text += i % 5 ? 'x' : '\n';
    text += '\n';
    {
        CFileStream f((dir + "/many.txt").c_str(), eStreamWrite | eStreamText);
        f.Write(text.data(), 700);
        f.Write(text.data() + 700, static_cast<int>(text.size() - 700));
        EXPECT_EQ(f.Close(), 1);
    }
    EXPECT_EQ(ReadBytes(dir + "/many.txt"), Replace(text, "\n", "\r\n"));
}

TEST(Streams, EmptyFileAndMissingFile) {
    std::string dir = TestDir("empty");
    WriteBytes(dir + "/e", "");
    CFileStream a((dir + "/e").c_str(), eStreamRead);
    EXPECT_EQ(a.GetState(), eStreamEnd);
    CFileStream b((dir + "/e").c_str(), eStreamRead | eStreamNoHeader);
    EXPECT_EQ(b.GetState(), eStreamOk);
    EXPECT_EQ(b.GetByte(), -1);
    CFileStream c((dir + "/none").c_str(), eStreamRead);
    EXPECT_EQ(c.GetState(), eStreamFailed);
    // Beyond 32-bit offsets a file would be read cut short: refused.
    { std::ofstream big(dir + "/big"); }
    std::filesystem::resize_file(dir + "/big", (uint64_t(1) << 31) + 10);
    CFileStream big((dir + "/big").c_str(), eStreamRead | eStreamNoHeader);
    EXPECT_EQ(big.GetState(), eStreamFailed);
    CFileStream bigTail((dir + "/big").c_str(), eStreamRead | eStreamNoHeader, 20);
    EXPECT_EQ(bigTail.GetState(), eStreamOk);
    std::filesystem::remove(dir + "/big");
    CFileStream d(dir.c_str(), eStreamRead | eStreamNoHeader);
    EXPECT_EQ(d.GetState(), eStreamFailed); // a directory is not a file
    EXPECT_EQ(d.Close(), 0);
}

struct LineCase {
    const char* name;
    std::string data;
    u32 flags;
    int max;
    std::vector<std::string> lines;
    u32 lineCount;
};

TEST(Streams, ReadLineCases) {
    const LineCase cases[] = {
        {"fold and comments", "  alpha   beta // note\n", 13, 200, {"alpha beta"}, 1},
        {"mid-line slashes kept without block flag",
         "a // b\n// c\nd\n",
         5,
         200,
         {"a // b", "d"},
         3},
        {"block comment over lines", "x /* one\ntwo\nthree */ y\n", 13, 200, {"x  y"}, 3},
        {"slash star slash", "a/*/b\n", 9, 200, {"ab"}, 1},
        {"quotes protect", "\"a // b  /* c\" // d\n", 15, 200, {"\"a // b  /* c\""}, 1},
        {"quote in comment", "x // \"y\nz\n", 15, 200, {"x", "z"}, 2},
        {"max pieces", "abcdefg\n", 0, 4, {"abcd", "efg"}, 1},
        {"crlf folded", "one\r\ntwo\r\n", 1, 200, {"one", "two"}, 2},
        {"empty lines without fold", "a\n\nb\n", 0, 200, {"a", "\nb"}, 3},
        {"empty lines folded", "a\n\n\nb\n", 1, 200, {"a", "b"}, 4},
        // The last line counts though no line feed ends it: messages name it.
        {"last line without newline", "a\nlast ", 1, 200, {"a", "last "}, 2},
        {"pieces of a last line", "a\nabcdefg", 0, 4, {"a", "abcd", "efg"}, 2},
        {"quoted text spans lines", "\"a\nb\" c\n", 3, 200, {"\"a\nb\" c"}, 2},
        // Plain lines are copied whole: beside them, the lines that are not.
        {"plain lines and their neighbours",
         "k1\nk2 \nk/3\n\"q\"\nk4",
         5,
         200,
         {"k1", "k2", "k/3", "\"q\"", "k4"},
         5},
        {"plain lines at max", "abc\nabcd\nab\n", 1, 4, {"abc", "abcd", "ab"}, 3},
        {"high and control bytes", "\xe9t\xe9\n\x01x\n", 1, 200, {"\xe9t\xe9", "\x01x"}, 2},
        // Lines and comments across the stream's 512-byte buffers.
        {"pieces across buffers",
         std::string(300, 'a') + "\n" + std::string(300, 'b') + "\n",
         0,
         200,
         {std::string(200, 'a'), std::string(100, 'a'), std::string(200, 'b'),
          std::string(100, 'b')},
         2},
        {"block comment across buffers",
         "x /*" + std::string(600, 'c') + " */ y\n",
         13,
         200,
         {"x  y"},
         1},
    };
    std::string dir = TestDir("readline");
    for (const LineCase& c : cases) {
        std::string path = dir + "/l.txt";
        WriteBytes(path, c.data);
        CFileStream f(path.c_str(), eStreamRead | eStreamNoHeader);
        std::vector<std::string> got;
        u32 lines = 0;
        char buf[256];
        for (int guard = 0; guard < 20; ++guard) {
            f.ReadLine(buf, c.max, c.flags, &lines);
            if (f.GetState() != eStreamOk) {
                EXPECT_STREQ(buf, "") << c.name;
                break;
            }
            got.push_back(buf);
        }
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(lines, c.lineCount) << c.name;
        EXPECT_EQ(f.GetState(), eStreamEnd) << c.name;
    }
}

TEST(Streams, ReadUntilAndSeek) {
    char* buf = static_cast<char*>(AllocZeroed(16));
    memcpy(buf, "ab\ncd", 5);
    u32 size = 5;
    CMemoryStream m;
    m.Open(&buf, &size, eStreamRead);
    char out[8];
    m.ReadUntil(out, 7, '\n');
    EXPECT_STREQ(out, "ab");
    m.ReadUntil(out, 7, '\n');
    EXPECT_STREQ(out, "cd");
    EXPECT_EQ(m.GetState(), eStreamOk);
    m.ReadUntil(out, 7, '\n');
    EXPECT_STREQ(out, "");
    EXPECT_EQ(m.GetState(), eStreamEnd);
    m.Close();
    FreeMemory(buf);

    std::string dir = TestDir("seek");
    std::string data(1000, 0);
    for (int i = 0; i < 1000; ++i)
        data[i] = static_cast<char>(i * 7);
    WriteBytes(dir + "/s", data);
    CFileStream f((dir + "/s").c_str(), eStreamRead | eStreamRandom | eStreamNoHeader);
    f.Seek(0, 2);
    EXPECT_EQ(f.Tell(), 1000);
    f.Seek(700, 0);
    EXPECT_EQ(f.GetByte(), static_cast<u8>(700 * 7));
    f.Seek(-601, 1);
    EXPECT_EQ(f.GetByte(), static_cast<u8>(100 * 7));
    EXPECT_EQ(f.GetState(), eStreamOk);
    f.Seek(1001, 0);
    EXPECT_EQ(f.GetState(), eStreamBad);
    CFileStream g((dir + "/s").c_str(), eStreamRead | eStreamNoHeader);
    g.Seek(5, 0);
    EXPECT_EQ(g.GetState(), eStreamBad);
}

// A file read whole at its first read gives the bytes a plain file stream
// gives, at every size around the buffer's and the whole-file bound, and
// again after a move back to the start, which the copy does not serve.
TEST(Streams, WholeFileStreamReadsAsAFileStream) {
    std::string dir = TestDir("whole");
    for (size_t size : {size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{70001},
                        size_t{1} << 20, (size_t{1} << 20) + 1}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        std::string path = dir + "/f" + std::to_string(size);
        WriteBytes(path, bytes);
        CWholeFileStream f(path.c_str());
        ASSERT_TRUE(f.IsGood()) << size;
        EXPECT_EQ(ReadAll(f), bytes) << size;
        EXPECT_EQ(f.GetState(), eStreamEnd) << size;
        f.SetState(eStreamOk);
        f.Seek(0, 0);
        EXPECT_EQ(ReadAll(f), bytes) << size;
    }
    WriteBytes(dir + "/empty", "");
    EXPECT_EQ(CWholeFileStream((dir + "/empty").c_str()).GetState(), eStreamEnd);
    EXPECT_EQ(CWholeFileStream((dir + "/missing").c_str()).GetState(), eStreamFailed);
}

// A file stream leaves out the seeks that would not move its file: in any
// order of seeks and reads (the buffer's, or blocks read past it), each read
// gives the bytes where it was asked; a file opened for reading tells the
// identity that a lookup by its name gives.
TEST(Streams, FileReadsLandWhereAskedWithoutNeedlessSeeks) {
    std::string dir = TestDir("positions");
    std::string data(3000, 0);
    for (int i = 0; i < 3000; ++i)
        data[i] = static_cast<char>(i * 13 + i / 256);
    std::string path = dir + "/p";
    WriteBytes(path, data);
    struct Case {
        u32 start;
        std::vector<i32> seeks; // in and out of the buffer, back, to block edges
    };
    const Case cases[] = {{0, {0, 1500, 600, 2999, 511, 512, 1024, 0, 0, 2998}},
                          {100, {0, 2899, 411, 412, 0, 1}}};
    for (const Case& c : cases) {
        CFileStream f(path.c_str(), eStreamRead | eStreamRandom | eStreamNoHeader, c.start);
        ASSERT_EQ(f.GetState(), eStreamOk) << c.start;
        for (i32 at : c.seeks) {
            f.Seek(at, 0);
            for (u32 k = c.start + at; k < c.start + at + 2 && k < data.size(); ++k)
                EXPECT_EQ(f.GetByte(), static_cast<u8>(data[k])) << c.start << " " << at;
        }
    }
    // A block read past the buffer goes on where the buffer's read ended.
    CFileStream h(path.c_str(), eStreamRead | eStreamNoHeader);
    char word[4];
    h.Read(word, 4);
    std::string block(700, '\0');
    u32 n = 700;
    ASSERT_EQ(h.ReadBlock(block.data(), &n, -1), 0);
    EXPECT_EQ(block.substr(0, n), data.substr(512, 700));
    // Back to the start once the buffer holds it no more: the start again.
    CFileStream g(path.c_str(), eStreamRead | eStreamNoHeader);
    std::string ahead(600, '\0');
    g.Read(ahead.data(), 600);
    g.Seek(0, 0);
    EXPECT_EQ(ReadAll(g), data);
    PlatformFileId byName{};
    ASSERT_TRUE(PlatformGetFileId(path.c_str(), &byName));
    const PlatformFileId* id = g.GetFileId();
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(PlatformIsSameFileId(*id, byName));
    g.Close();
    EXPECT_EQ(g.GetFileId(), nullptr);
    CFileStream w((dir + "/w").c_str(), eStreamWrite);
    EXPECT_EQ(w.GetFileId(), nullptr);

    // In text mode a lone CR at a block's end is followed by a byte read
    // ahead and given back; read again from the start, the text is whole.
    std::string text(1200, 't');
    text[511] = '\r';
    text[1023] = '\r';
    text[1024] = '\n';
    WriteBytes(dir + "/t.txt", text);
    CFileStream t((dir + "/t.txt").c_str(), eStreamRead | eStreamText | eStreamNoHeader);
    t.Read(ahead.data(), 600);
    EXPECT_EQ(ahead, text.substr(0, 600));
    t.Seek(0, 0);
    EXPECT_EQ(ReadAll(t), Replace(text, "\r\n", "\n"));
}

TEST(Streams, WrongDirectionIsBadUse) {
    char* buf = nullptr;
    u32 size = 0;
    CMemoryStream w;
    w.Open(&buf, &size, eStreamWrite);
    EXPECT_EQ(w.GetByte(), -1);
    EXPECT_EQ(w.GetState(), eStreamBad);
    w.Write("x", 1); // a failed stream stays failed
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(w.GetState(), eStreamOk);
    FreeMemory(buf);
}

TEST(Streams, MemoryStreamGrowth) {
    char* buf = nullptr;
    u32 size = 0;
    CMemoryStream m;
    ASSERT_EQ(m.Open(&buf, &size, eStreamWrite), 1);
    std::string data(3000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i);
    m.Write(data.data(), 512);
    EXPECT_EQ(size, 512u);
    m.Write(data.data() + 512, 3000 - 512);
    EXPECT_EQ(m.Close(), 1);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(std::string(buf, size), data);
    FreeMemory(buf);

    // A block larger than one growth step still fits.
    char* small = nullptr;
    u32 n = 0;
    CMemoryStream t;
    t.Open(&small, &n, eStreamWrite, -1, 16);
    t.Write(data.data(), 600);
    EXPECT_EQ(t.Close(), 1);
    EXPECT_EQ(n, 600u);
    EXPECT_EQ(std::string(small, n), data.substr(0, 600));
    FreeMemory(small);

    // A writer's length is the capacity of its buffer: a negative one or one
    // without a buffer must not let blocks run past the memory.
    struct OddOpen {
        u32 bufBytes;
        i32 length;
    } odd[] = {{16, -2}, {0, 100}, {0, -7}};
    for (const OddOpen& o : odd) {
        char* ob = o.bufBytes ? static_cast<char*>(AllocZeroed(o.bufBytes)) : nullptr;
        u32 os = 0;
        CMemoryStream w;
        ASSERT_EQ(w.Open(&ob, &os, eStreamWrite, o.length, 0), 1);
        w.Write(data.data(), 600);
        EXPECT_EQ(w.Close(), 1) << o.length;
        EXPECT_EQ(std::string(ob, os), data.substr(0, 600)) << o.length;
        FreeMemory(ob);
    }

    // Reading past the end clamps.
    char* rb = static_cast<char*>(AllocZeroed(4));
    memcpy(rb, "wxyz", 4);
    u32 rs = 4;
    CMemoryStream r;
    r.Open(&rb, &rs, eStreamRead);
    char got[10] = {};
    r.Read(got, 10);
    EXPECT_STREQ(got, "wxyz");
    EXPECT_EQ(r.GetState(), eStreamEnd);
    r.Close();
    FreeMemory(rb);
}

// Far beyond the first growth steps, in blocks of every size around the
// stream's 512-byte buffer, with the default step and a tiny one.
TEST(Streams, MemoryStreamGrowsFarBeyondItsStep) {
    std::mt19937 rng(19);
    std::string data((3u << 20) + 5, 0);
    for (char& c : data)
        c = static_cast<char>(rng());
    const size_t pieces[] = {1, 511, 512, 513, 4099, 70000};
    for (u32 step : {0u, 16u}) {
        char* buf = nullptr;
        u32 size = 0;
        CMemoryStream w;
        ASSERT_EQ(w.Open(&buf, &size, eStreamWrite, -1, step), 1);
        for (size_t at = 0, k = 0; at < data.size(); ++k) {
            size_t n = std::min(pieces[k % 6], data.size() - at);
            w.Write(data.data() + at, static_cast<int>(n));
            at += n;
        }
        ASSERT_EQ(w.Close(), 1);
        ASSERT_EQ(size, data.size()) << step;
        EXPECT_TRUE(std::string(buf, size) == data) << step;

        CMemoryStream r;
        ASSERT_EQ(r.Open(&buf, &size, eStreamRead), 1);
        std::string back(data.size() + 10, 0);
        r.Read(back.data(), static_cast<int>(back.size()));
        back.resize(data.size());
        EXPECT_TRUE(back == data) << step;
        EXPECT_EQ(r.GetState(), eStreamEnd);
        r.Close();
        FreeMemory(buf);
    }
}

TEST(Streams, PutByteRaisesLimit) {
    char* buf = nullptr;
    u32 size = 0;
    CMemoryStream m;
    m.Open(&buf, &size, eStreamWrite);
    for (int i = 0; i < 600; ++i)
        m.PutByte(i);
    EXPECT_EQ(m.GetLimit(), 600);
    m.Close();
    EXPECT_EQ(size, 600u);
    FreeMemory(buf);
}

} // namespace
