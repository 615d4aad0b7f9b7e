// An archive past 2 GiB: its offsets no longer fit a 32-bit long, as on every
// Windows build and on 32-bit systems. The archive is made sparse, so the
// test costs no disk: the header, a hole, then the blob and the directory.
#include "zvpack_test_util.h"

#include <fstream>

namespace {
using namespace zvtest;

// Moves the single stored entry of a small archive to `offset`, behind a hole.
bool MoveEntryBehindHole(const std::string& small, const std::string& big, u32 offset) {
    Archive a;
    std::string error;
    if (!ReadArchive(small, a, error) || a.entries.size() != 1 || a.entries[0].flags & 0x01) {
        ADD_FAILURE() << error;
        return false;
    }
    const Entry& e = a.entries[0];
    std::string block = a.bytes.substr(a.dataEnd, a.trailer - 4), dir = block;
    if (a.compressed && !Inflate(block, dir)) return false;
    // Time (8), count (2), name (1 + n), flags (1), then the offset.
    size_t at = 10 + 1 + e.name.size() + 1;
    if (LE32(dir, at) != e.offset) return false;
    for (int i = 0; i < 4; ++i)
        dir[at + i] = char(u8(offset >> (8 * i)));
    if (a.compressed) dir = Deflate(dir);
    std::ofstream out(big, std::ios::binary | std::ios::trunc);
    out.write(a.bytes.data(), static_cast<std::streamsize>(a.headerBlob));
    out.seekp(offset);
    out.write(a.bytes.data() + e.offset, e.stored);
    out.write(dir.data(), static_cast<std::streamsize>(dir.size()));
    u32 trailer = static_cast<u32>(dir.size() + 4);
    char t[4] = {char(trailer), char(trailer >> 8), char(trailer >> 16), char(trailer >> 24)};
    out.write(t, 4);
    return out.good();
}

TEST(ZvpackLarge, AnArchivePastTwoGigabytesIsListedAndFilled) {
    std::string dir = TestDir("zvpack_large");
    WriteText(dir + "/one.txt", "the first entry");
    WriteText(dir + "/two.txt", "the second entry, added past 2 GiB");
    ASSERT_EQ(RunZvpack(dir, {"small.zv", "a", "one.txt"}).code, 0);
    const u32 offset = 0x90000000u; // 2.25 GiB
    ASSERT_TRUE(MoveEntryBehindHole(dir + "/small.zv", dir + "/big.zv", offset));

    ZvResult list = RunZvpack(dir, {"big.zv"});
    EXPECT_EQ(list.code, 0) << list.out << list.err;
    EXPECT_NE(list.out.find("one.txt"), std::string::npos) << list.out;
    ZvResult add = RunZvpack(dir, {"big.zv", "a", "two.txt"});
    EXPECT_EQ(add.code, 0) << add.out << add.err;

    // The independent reader finds both entries whole, the new one behind the old.
    RunResult r = RunOracle("python3 '" TEST_SOURCE_DIR "/support/zvreader.py' big.zv", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("entries=2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("one.txt\t15\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two.txt\t34\t"), std::string::npos) << r.out;
    EXPECT_GT(fs::file_size(dir + "/big.zv"), uint64_t{offset});
    fs::remove(dir + "/big.zv");
}

// An archive whose data ends just below 4 GiB, where its u32 offsets end:
// an add that would carry it past fails with the limit named, stored raw or
// compressed, and the archive stays as it was.
TEST(ZvpackLarge, AnAddPastFourGigabytesNamesTheLimit) {
    std::string dir = TestDir("zvpack_4gib");
    WriteText(dir + "/one.txt", "the first entry");
    WriteBytes(dir + "/big.bin", Noise(8192, 7));
    ASSERT_EQ(RunZvpack(dir, {"small.zv", "a", "one.txt"}).code, 0);
    const u32 offset = 0xFFFFF000u; // 4 KiB below 4 GiB
    ASSERT_TRUE(MoveEntryBehindHole(dir + "/small.zv", dir + "/big.zv", offset));
    const std::string path = dir + "/big.zv";
    const uint64_t size = fs::file_size(path);
    auto tail = [&] {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = tail();
    for (const char* letter : {"a", "p"}) {
        ZvResult add = RunZvpack(dir, {"big.zv", letter, "big.bin"});
        EXPECT_NE(add.code, 0) << letter;
        EXPECT_NE(add.out.find("Added file: big.bin\nerror : cannot write data into ZVFile : "
                               "big.zv (a ZVFile holds at most 4 GiB)\n"),
                  std::string::npos)
            << letter << add.out;
        EXPECT_EQ(fs::file_size(path), size) << letter;
        EXPECT_TRUE(tail() == before) << letter;
        EXPECT_FALSE(fs::exists(path + ".rollback"));
    }
    ZvResult list = RunZvpack(dir, {"big.zv"});
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("Files inside: 1\n"), std::string::npos) << list.out;
    fs::remove(path);
}

} // namespace
