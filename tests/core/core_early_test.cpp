// Linked as zvpack links the library: base and zlib layers, no object layer.
#include "core_test_util.h"
#include "stream.h"

#include <gtest/gtest.h>

namespace {

TEST(WithoutObjectLayer, NoHeaderFlagLeavesTheHeaderToTheCaller) {
    std::string dir = TestDir("early");
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    {
        CFileStream f((dir + "/h").c_str(), eStreamWrite);
        f.WriteHeader(&g, "name", 0, 1);
        f.Write("BODY", 4);
        EXPECT_EQ(f.Close(), 1);
    }
    CFileStream r((dir + "/h").c_str(), eStreamRead | eStreamNoHeader);
    u32 word = 0;
    r.Read(&word, 4);
    EXPECT_EQ(word & 0xFFFFFF, 0xD0A1FFu);
    // Without the flag the same file opens past its header.
    CFileStream skip((dir + "/h").c_str(), eStreamRead);
    char body[5] = {};
    skip.Read(body, 4);
    EXPECT_STREQ(body, "BODY");
    // The zlib layer is linked: a compressed file reads back.
    {
        CFileStream f((dir + "/z").c_str(), 0x6002);
        EXPECT_TRUE(f.IsCompressed());
        f.Write("zipped", 6);
        EXPECT_EQ(f.Close(), 1);
    }
    EXPECT_NE(ReadBytes(dir + "/z").substr(0, 6), "zipped");
    CFileStream z((dir + "/z").c_str(), 0x6001 | eStreamNoHeader);
    char buf[7] = {};
    z.Read(buf, 6);
    EXPECT_STREQ(buf, "zipped");
}

} // namespace
