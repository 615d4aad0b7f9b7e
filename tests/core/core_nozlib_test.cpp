// Linked as quarn links the library: base and object layers, no zlib layer.
#include "core_test_util.h"
#include "objectstream.h"
#include "stream.h"

#include <gtest/gtest.h>

namespace {

TEST(WithoutZlibLayer, LevelBitsAreIgnored) {
    std::string dir = TestDir("nozlib");
    {
        CFileStream f((dir + "/p").c_str(), 0x6002);
        ASSERT_EQ(f.GetState(), eStreamOk);
        // In the early build this mode gives a compressed stream; here it reports none and is
        // still in the eStreamOk state.
        EXPECT_FALSE(f.IsCompressed());
        f.Write("abc", 3);
        f.NewSection();
        f.Write("def", 3);
        EXPECT_EQ(f.Close(), 1);
    }
    // The raw file equals the written text, with no compressed framing and nothing added by
    // NewSection.
    EXPECT_EQ(ReadBytes(dir + "/p"), "abcdef");
    CFileStream r((dir + "/p").c_str(), 0x6001);
    char buf[7] = {};
    r.Read(buf, 6);
    EXPECT_STREQ(buf, "abcdef");
}

TEST(WithoutZlibLayer, ArchiveOverALevelledStreamWritesPlainBytes) {
    std::string dir = TestDir("nozlib_archive");
    {
        // The archive wraps a stream opened with the same mode, and its bytes still reach the file
        // unchanged.
        CObjectStream ar(new CFileStream((dir + "/a").c_str(), 0x6002));
        ar.Write("plain", 5);
        EXPECT_EQ(ar.Close(), 1);
    }
    EXPECT_EQ(ReadBytes(dir + "/a"), "plain");
}

} // namespace
