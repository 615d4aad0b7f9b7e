// The resource index's registry set-up: on Windows against the real
// registry (values set and removed here), elsewhere absent.
#include "zvpack_test_util.h"

#include "platform.h"
#include "resindex.h"

#ifdef _WIN32
#include "registry_util.h"
#endif

namespace {
using namespace zvtest;

// The GUID in text form, handed to each index built here; ExpectOwnEntries turns it back into a
// GUID to look it up.
constexpr const char* kOwnGuid = "01234567-89ab-cdef-0123-456789abcdef";

#ifdef _WIN32
// A registry key of the test's own, removed afterwards.
class ZvpackRegistry : public testing::Test {
  protected:
    void SetUp() override {
        // The key is named after the running test, so no two tests read or delete each other's
        // values.
        subkey = TestRegistrySubkey(testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes values left by an earlier run, so a test that sets nothing really finds them
        // missing.
        DeleteRegistryKey(subkey);
        dir = TestDir("zvpack_registry");
        WriteText(dir + "/data/a.txt", "aaa");
        WriteText(dir + "/data/b.dat", "bb");
        WriteText(dir + "/data/sub/c.txt", "c");
        WriteText(dir + "/elsewhere/d.txt", "d");
        // An absolute path with the platform's separators, so each Mounts entry built from it
        // names real files as an absolute item.
        data = fs::absolute(dir + "/data").make_preferred().string();
    }
    void TearDown() override {
        DeleteRegistryKey(subkey);
        // Also checks that the key is really gone, so the next run starts without these values.
        EXPECT_FALSE(RegistryKeyExists(subkey));
    }

    // The index's own name and GUID are entered, and the program is mounted.
    void ExpectOwnEntries(const CResourceIndex& index) {
        // FindGuid gives back the name entered for the GUID, so "self" is expected there.
        GUID own = TextToGuid(kOwnGuid);
        ASSERT_NE(index.FindGuid(own), nullptr);
        EXPECT_STREQ(index.FindGuid(own), "self");
        const CResourceRecord* self = index.Find("self");
        ASSERT_NE(self, nullptr);
        // The record's file is an index into the mounted files; the program itself must be one of
        // them.
        ASSERT_GE(self->file, 0);
        char exe[4096];
        ASSERT_GT(PlatformGetModuleFileName(exe, sizeof exe), 0u);
        EXPECT_STREQ(index.GetMountedFiles()[self->file].path, exe);
        // The GUID also gets a name of its own, ">" followed by the GUID's text, which is the
        // second of the two own entries.
        EXPECT_NE(index.Find((">" + std::string(GuidToText(own).GetText())).c_str()), nullptr);
    }

    std::string subkey, dir, data;
};

TEST_F(ZvpackRegistry, ValuesPresentMountTheAbsoluteItems) {
    std::string elsewhere = fs::absolute(dir + "/elsewhere").make_preferred().string();
    ASSERT_TRUE(SetRegistryString(subkey, "Base", "C:\\game"));
    ASSERT_TRUE(SetRegistryString(subkey, "Mounts",
                                  ";" + data + "/*.txt;relative/*.dat;" + data +
                                      "*/x.txt;nopattern;" + data + "/sub/>c.txt;;" + data +
                                      "/b.dat;" + elsewhere + "/*.none"));
    CResourceIndex index("self", kOwnGuid, subkey.c_str(), "Mounts", "Base");
    // A backslash is appended to a base without one.
    EXPECT_STREQ(index.GetBaseDirectory(), "C:\\game\\");
    EXPECT_NE(index.Find("a.txt"), nullptr);
    EXPECT_NE(index.Find("b.dat"), nullptr);
    EXPECT_NE(index.Find("sub\\c.txt"), nullptr);
    EXPECT_EQ(index.Find("d.txt"), nullptr);
    // a.txt, b.dat, sub\c.txt; the own name and its GUID name.
    EXPECT_EQ(index.GetResourceCount(), 5);
    ExpectOwnEntries(index);
    EXPECT_EQ(index.GetMountedFiles().GetSize(), 4); // the program and the three files

    // A base that ends with a separator keeps its one.
    ASSERT_TRUE(SetRegistryString(subkey, "Base", "C:\\game\\"));
    CResourceIndex again("self", kOwnGuid, subkey.c_str(), "Mounts", "Base");
    EXPECT_STREQ(again.GetBaseDirectory(), "C:\\game\\");
}

TEST_F(ZvpackRegistry, MissingValuesLeaveOnlyTheOwnEntries) {
    CResourceIndex index("self", kOwnGuid, subkey.c_str(), "Mounts", "Base");
    EXPECT_TRUE(RegistryKeyExists(subkey)); // opened or created
    EXPECT_STREQ(index.GetBaseDirectory(), "");
    EXPECT_EQ(index.GetResourceCount(), 2);
    EXPECT_EQ(index.GetMountedFiles().GetSize(), 1);
    ExpectOwnEntries(index);
}

TEST_F(ZvpackRegistry, ValuesOfAnotherTypeCountAsMissing) {
    // With non-string values the index behaves exactly as when the values are missing.
    ASSERT_TRUE(SetRegistryNumber(subkey, "Base", 7));
    ASSERT_TRUE(SetRegistryNumber(subkey, "Mounts", 0x2F2F2F2F)); // "////" as bytes
    CResourceIndex index("self", kOwnGuid, subkey.c_str(), "Mounts", "Base");
    EXPECT_STREQ(index.GetBaseDirectory(), "");
    EXPECT_EQ(index.GetResourceCount(), 2);
    ExpectOwnEntries(index);
    // A string beside them still counts.
    ASSERT_TRUE(SetRegistryString(subkey, "Mounts", data + "/a.txt"));
    CResourceIndex mounted("self", kOwnGuid, subkey.c_str(), "Mounts", "Base");
    EXPECT_NE(mounted.Find("a.txt"), nullptr);
}

TEST_F(ZvpackRegistry, NoSubkeyNoSetUp) {
    ASSERT_TRUE(SetRegistryString(subkey, "Mounts", data + "/*.txt"));
    // With an empty subkey nothing is entered, not even the program and its GUID, and the global
    // index stays empty too.
    CResourceIndex index("self", kOwnGuid, "", "Mounts", "Base");
    EXPECT_EQ(index.GetResourceCount(), 0);
    EXPECT_EQ(index.GetMountedFiles().GetSize(), 0);
    EXPECT_EQ(g_ResourceIndex.GetResourceCount(), 0);
}
#else
TEST(ZvpackRegistry, WithoutARegistryASubkeyChangesNothing) {
    // Without a registry the subkey is ignored completely, so not even the own name or GUID is
    // entered.
    CResourceIndex index("self", kOwnGuid, "Software\\Orvan", "Mounts", "Base");
    EXPECT_EQ(index.GetResourceCount(), 0);
    EXPECT_EQ(index.GetMountedFiles().GetSize(), 0);
    EXPECT_STREQ(index.GetBaseDirectory(), "");
    EXPECT_EQ(index.FindGuid(TextToGuid(kOwnGuid)), nullptr);
}
#endif

} // namespace
