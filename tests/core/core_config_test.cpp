// Built twice: against the library without compression and the early build.
#include "core_test_util.h"
#include "stream.h"

#include <gtest/gtest.h>

namespace {

#if !CORE_COMPRESSION
// Without compression the mode 0x6002 still opens a working writer, and the section break between
// the writes adds nothing: the file holds just the six bytes.
TEST(NoCompressionBuild, LevelBitsAreIgnored) {
    std::string dir = TestDir("nozlib");
    {
        CFileStream f((dir + "/p").c_str(), 0x6002);
        ASSERT_EQ(f.GetState(), eStreamOk);
        f.Write("abc", 3);
        f.NewSection();
        f.Write("def", 3);
        EXPECT_EQ(f.Close(), 1);
    }
    // The file is read only after the inner scope ends, so the writer is gone first.
    EXPECT_EQ(ReadBytes(dir + "/p"), "abcdef");
    CFileStream r((dir + "/p").c_str(), 0x6001);
    // The buffer is one byte longer than the read and zeroed, so EXPECT_STREQ sees a NUL after the
    // six bytes.
    char buf[7] = {};
    r.Read(buf, 6);
    EXPECT_STREQ(buf, "abcdef");
}
#endif

#if !CORE_ARCHIVE
TEST(EarlyBuild, OpenNeverSkipsAHeader) {
    std::string dir = TestDir("early");
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    {
        CFileStream f((dir + "/h").c_str(), eStreamWrite);
        f.WriteHeader(&g, "name", 0, 1);
        f.Write("BODY", 4);
        EXPECT_EQ(f.Close(), 1);
    }
    CFileStream r((dir + "/h").c_str(), eStreamRead);
    u32 word = 0;
    r.Read(&word, 4);
    // Only the low 24 bits of the first word are compared; finding header bytes here shows that
    // Open did not skip the header.
    EXPECT_EQ(word & 0xFFFFFF, 0xD0A1FFu);
    // The early build has compression: a compressed file reads back.
    {
        CFileStream f((dir + "/z").c_str(), 0x6002);
        f.Write("zipped", 6);
        EXPECT_EQ(f.Close(), 1);
    }
    CFileStream z((dir + "/z").c_str(), 0x6001);
    char buf[7] = {};
    z.Read(buf, 6);
    EXPECT_STREQ(buf, "zipped");
}
#endif

} // namespace
