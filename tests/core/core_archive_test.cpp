// The object stream (shared and cyclic references saved and loaded) and the
// translation table with its language files: files written independently
// here, hostile ones refused, and the table found beside the program.
#include "core_test_util.h"
#include "objectstream.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// A persistent class with id 77 that saves its value as 4 bytes and then a reference to next.
// loads counts every Load call, even a failing one, and failNext makes Load return 0 before it
// reads anything.
struct Node : CPersistent {
    static int loads, failNext;
    u32 ClassId() override { return 77; }
    int Save(CObjectStream& s) override {
        s.Write(&value, 4);
        s.WriteObjectRef(next);
        return 1;
    }
    // The result is the stream's state after both reads, so a cut input fails the load even when
    // no step returns an error.
    int Load(CObjectStream& s) override {
        ++loads;
        if (failNext) return 0;
        s.Read(&value, 4);
        CPersistent* p = nullptr;
        s.ReadObjectRef(p);
        // Only class 77 is registered in these tests and its factory makes a Node, so the
        // reference read back is cast to Node.
        next = static_cast<Node*>(p);
        return s.IsGood();
    }
    u32 value = 0;
    Node* next = nullptr;
};
int Node::loads = 0;
int Node::failNext = 0;

CPersistent* CreateNode() {
    return new Node();
}

// Puts a record for class 77 at the front of g_ClassRegistry for as long as this object lives. The
// destructor restores the previous head, so registrations must end in the reverse order they
// began.
struct RegisterNode {
    CClassRecord record{nullptr, 77, CreateNode};
    RegisterNode() {
        record.next = g_ClassRegistry;
        g_ClassRegistry = &record;
    }
    ~RegisterNode() { g_ClassRegistry = record.next; }
};

// Writes each reference in turn into a memory stream. Close flushes it, and only then do buf and
// size hold the bytes, which are copied out before the buffer is freed.
std::string WriteGraph(std::vector<Node*> refs) {
    char* buf = nullptr;
    u32 size = 0;
    CMemoryStream* m = new CMemoryStream();
    m->Open(&buf, &size, eStreamWrite);
    CObjectStream ar(m);
    for (Node* n : refs)
        ar.WriteObjectRef(n);
    EXPECT_EQ(ar.Close(), 1);
    std::string r(buf, size);
    FreeMemory(buf);
    return r;
}

TEST(ObjectStream, SharedAndCyclicReferences) {
    RegisterNode reg;
    Node a, b;
    a.value = 10;
    b.value = 20;
    a.next = &b;
    b.next = &a; // a cycle
    // a is written in full once, with b nested inside it. Its later two references and the null
    // are then ids only: 4 + 24 + 4 + 4 + 4 = 40 bytes.
    std::string bytes = WriteGraph({&a, &a, &a, nullptr});
    // id(a) + body(class, value, ref b: id + body(class, value, ref a: id)) + id(a) + id(a) + null
    EXPECT_EQ(bytes.size(), 4u + (4 + 4 + (4 + 4 + 4 + 4)) + 4 + 4 + 4);
    // A null reference is written as a zero id.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));

    // The memory stream reads from a heap buffer it is handed, so the bytes are copied into one.
    char* buf = static_cast<char*>(AllocZeroed(bytes.size()));
    memcpy(buf, bytes.data(), bytes.size());
    u32 size = static_cast<u32>(bytes.size());
    CMemoryStream* m = new CMemoryStream();
    m->Open(&buf, &size, eStreamRead);
    CObjectStream ar(m);
    CPersistent *p1, *p2, *p3, *p4;
    // ReadObjectRef returns the stream, so the four reads chain. Three reads of one id must give
    // the same object.
    ar.ReadObjectRef(p1).ReadObjectRef(p2).ReadObjectRef(p3).ReadObjectRef(p4);
    EXPECT_EQ(ar.GetState(), eStreamOk);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1, p3);
    EXPECT_EQ(p4, nullptr);
    Node* ra = static_cast<Node*>(p1);
    EXPECT_EQ(ra->value, 10u);
    ASSERT_NE(ra->next, nullptr);
    EXPECT_EQ(ra->next->value, 20u);
    EXPECT_EQ(ra->next->next, ra);
    // The loaded nodes were made by CreateNode on the heap, and the test deletes them itself.
    delete ra->next;
    delete ra;
    ar.Close();
    FreeMemory(buf);
}

TEST(ObjectStream, UnknownIdAndFailedLoad) {
    RegisterNode reg;
    // Id 5 of an unregistered class 99.
    std::string bytes("\5\0\0\0\x63\0\0\0", 8);
    char* buf = static_cast<char*>(AllocZeroed(64));
    memcpy(buf, bytes.data(), bytes.size());
    u32 size = static_cast<u32>(bytes.size());
    {
        CMemoryStream* m = new CMemoryStream();
        m->Open(&buf, &size, eStreamRead);
        CObjectStream ar(m);
        // p starts non-null so the test can see that a failed read clears it.
        CPersistent* p = reinterpret_cast<CPersistent*>(1);
        ar.ReadObjectRef(p);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(ar.GetState(), eStreamBad);
    }
    // A Load that fails: the object goes and so does its table entry.
    std::string bad("\5\0\0\0\x4d\0\0\0", 8);
    memcpy(buf, bad.data(), bad.size());
    Node::failNext = 1;
    {
        CMemoryStream* m = new CMemoryStream();
        m->Open(&buf, &size, eStreamRead);
        CObjectStream ar(m);
        CPersistent* p = nullptr;
        // The object is asked for by id 5 directly, and with failNext set its Load returns 0. Both
        // the result and p must come back null.
        CPersistent* out = ar.ReadObject(5, p);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(p, nullptr);
    }
    Node::failNext = 0;
    FreeMemory(buf);
}

TEST(ObjectStream, OverFilesAndFailures) {
    // CObjectStream over a file stream works as it does over a memory one: bytes written appear in
    // the file unchanged.
    std::string dir = TestDir("archive");
    {
        CFileStream* f = new CFileStream((dir + "/plain").c_str(), eStreamWrite);
        CObjectStream ar(f);
        ar.Write("hello", 5);
        EXPECT_EQ(ar.Close(), 1);
    }
    EXPECT_EQ(ReadBytes(dir + "/plain"), "hello");
    {
        CObjectStream ar(new CFileStream((dir + "/missing").c_str(), eStreamRead));
        // A file that cannot be opened leaves the archive failed, and reads then leave the target
        // untouched.
        EXPECT_EQ(ar.GetState(), eStreamFailed);
        char c = 0;
        ar.Read(&c, 1);
        EXPECT_EQ(c, 0);
    }
    {
        // The inner file filled its buffer during Open; the archive still starts at 0.
        WriteBytes(dir + "/data", "0123456789");
        CObjectStream ar(new CFileStream((dir + "/data").c_str(), eStreamRead));
        char buf[11] = {};
        ar.Read(buf, 10);
        EXPECT_STREQ(buf, "0123456789");
    }
    {
        // A final flush that fails is reported by Close.
        char* buf = static_cast<char*>(AllocZeroed(4));
        u32 size = 4; // full, and no growth step
        CMemoryStream* m = new CMemoryStream();
        // A 4-byte buffer with no growth cannot take 8 bytes, so the failure shows only at the
        // final flush.
        m->Open(&buf, &size, eStreamWrite, 4, 0);
        CObjectStream ar(m);
        ar.Write("too long", 8);
        EXPECT_EQ(ar.Close(), 0);
        FreeMemory(buf);
    }
}

// Builds a language file by hand: "LAN" and a zero byte, the version, and the entry count, all as
// little-endian u32. Then each entry follows as name length, name, text length, text. A negative
// count means the real number of entries. For example, one empty entry gives 4 + 4 + 4 + 4 + 4 =
// 20 bytes.
std::string Lan(const std::vector<std::pair<std::string, std::string>>& entries, u32 version = 1,
                long count = -1) {
    auto u32le = [](u32 v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string r = "LAN" + std::string(1, '\0') + u32le(version) +
                    u32le(count < 0 ? u32(entries.size()) : u32(count));
    for (auto& e : entries)
        r += u32le(u32(e.first.size())) + e.first + u32le(u32(e.second.size())) + e.second;
    return r;
}

// Writes the bytes to a file and reads them back through ReadLanguageFile, returning its result.
int LoadLan(const std::string& bytes) {
    // One directory per test: the tests may run side by side.
    std::string dir = TestDir(std::string("lan_") +
                              testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteBytes(dir + "/f.lan", bytes);
    CObjectStream ar(new CFileStream((dir + "/f.lan").c_str(), eStreamRead));
    return ReadLanguageFile(ar);
}

TEST(Translation, ReadsIndependentlyWrittenFiles) {
    g_TranslationTable.RemoveAll();
    EXPECT_EQ(LoadLan(Lan({})), 1);
    EXPECT_EQ(g_TranslationTable.GetCount(), 0);
    // Names are matched without case: "Title" and "TITLE" make one entry that keeps the first
    // spelling and the later text. A 0x7F byte in a text is accepted.
    EXPECT_EQ(LoadLan(Lan({{"Title", "A"}, {"TITLE", "B"}, {"other", "x\x7fy"}})), 1);
    EXPECT_EQ(g_TranslationTable.GetCount(), 2);
    EXPECT_STREQ(g_TranslationTable.Lookup("title")->key.GetText(), "Title");
    EXPECT_STREQ(g_TranslationTable.Lookup("title")->value.GetText(), "B");
    // A version other than 1 is refused, and none of that file's entries are added.
    EXPECT_EQ(LoadLan(Lan({{"new", "n"}}, 2)), 0);
    EXPECT_FALSE(IsTranslated("new"));
    g_TranslationTable.RemoveAll();
}

TEST(Translation, HostileFilesAreRefused) {
    g_TranslationTable.RemoveAll();
    auto u32le = [](u32 v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    // The magic and version of a valid file, to which each case adds a count and entries that do
    // not hold up.
    std::string head = Lan({}, 1, 0).substr(0, 8);
    const std::string cases[] = {
        head + u32le(0xFFFFFFFF),                                // huge count over nothing
        head + u32le(2) + u32le(1) + "a" + u32le(1) + "b",       // count beyond the entries
        head + u32le(1) + u32le(0x7FFFFFF0) + "abc",             // huge name length
        head + u32le(1) + u32le(1) + "a" + u32le(100) + "short", // text past the end
        std::string("LAN\0", 4),                                 // cut in the header
    };
    for (const std::string& c : cases)
        EXPECT_EQ(LoadLan(c), 0) << c.size();
    g_TranslationTable.RemoveAll();
}

// An independent model of the table's bucket choice. Bytes from 0x80 count as negative, A to Z are
// folded to lower case, and then h = h * 33 + c, modulo 17. For example, "d" gives 100, and 100 %
// 17 = 15.
u32 ModelBucket(const std::string& key) {
    uint32_t h = 0;
    for (unsigned char uc : key) {
        int c = uc >= 0x80 ? int(uc) - 256 : uc;
        if (c >= 'A' && c <= 'Z') c += 32;
        h = h * 33u + uint32_t(c);
    }
    return h % 17;
}

TEST(Translation, SaveOrderAndEmptyEntry) {
    g_TranslationTable.RemoveAll();
    std::string dir = TestDir("lansave");
    // An empty name with an empty text is still saved, as a full 20-byte entry.
    AddTranslation("", "");
    {
        CObjectStream ar(new CFileStream((dir + "/e.lan").c_str(), eStreamWrite));
        EXPECT_EQ(SaveLanguageFile(ar), 1);
        EXPECT_EQ(ar.Close(), 1);
    }
    EXPECT_EQ(ReadBytes(dir + "/e.lan"), Lan({{"", ""}}));
    EXPECT_EQ(ReadBytes(dir + "/e.lan").size(), 20u);

    std::vector<std::string> names = {"alpha", "Beta", "gamma",  "\xe9t\xe9", "d",
                                      "q",     "zz",   "Item_1", "item_2"};
    for (auto& n : names)
        AddTranslation(n.c_str(), ("t:" + n).c_str());
    {
        CObjectStream ar(new CFileStream((dir + "/n.lan").c_str(), eStreamWrite));
        SaveLanguageFile(ar);
        ar.Close();
    }
    // Expected order from the independent hash: by bucket, newest first within one.
    std::vector<std::string> all = {""};
    all.insert(all.end(), names.begin(), names.end());
    std::vector<std::pair<std::string, std::string>> want;
    // Buckets are taken from 0 to 16, and within one bucket the newest entry comes first, so the
    // names are walked from the last added.
    for (u32 b = 0; b < 17; ++b)
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (ModelBucket(*it) == b) want.push_back({*it, it->empty() ? "" : "t:" + *it});
    EXPECT_EQ(ReadBytes(dir + "/n.lan"), Lan(want));
    g_TranslationTable.RemoveAll();
}

// Many entries, names of one whole hash and names that differ only in case:
// the file holds exactly what the plain walk of the 17 chains gives.
TEST(Translation, ManyEntriesFollowThePlainChainWalk) {
    g_TranslationTable.RemoveAll();
    std::vector<std::string> order;                           // first spellings, oldest first
    std::map<std::string, std::pair<size_t, std::string>> at; // folded -> position, text
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c += 32;
        return s;
    };
    // Mirrors AddTranslation for the expected file. A name that folds to one already seen keeps
    // its first spelling and position and takes only the new text.
    auto add = [&](const std::string& name, const std::string& text) {
        AddTranslation(name.c_str(), text.c_str());
        std::string folded = fold(name);
        auto it = at.find(folded);
        if (it != at.end()) {
            it->second.second = text;
            return;
        }
        at[folded] = {order.size(), text};
        order.push_back(name);
    };
    add("", "");
    for (int i = 0; i < 20000; ++i) {
        std::string n = "Entry" + std::to_string(i);
        // "b@" and "aa" hash alike: 98 * 33 + 64 = 3298 = 97 * 33 + 97. Every pair therefore
        // shares a bucket.
        add(n + "b@", std::string("b").append(std::to_string(i)));
        add(n + "aa",
            std::string("a").append(std::to_string(i))); // the same hash as the name before it
        // "ENTRY<i>AA" folds to the "aa" name just added, so every seventh pair has its text
        // replaced and no entry is added. The run gives 40001 entries in all.
        if (i % 7 == 0) add("ENTRY" + std::to_string(i) + "AA", "replaced");
    }
    std::string dir = TestDir("lanmany");
    {
        CObjectStream ar(new CFileStream((dir + "/m.lan").c_str(), eStreamWrite));
        SaveLanguageFile(ar);
        EXPECT_EQ(ar.Close(), 1);
    }
    std::vector<std::pair<std::string, std::string>> want;
    for (u32 b = 0; b < 17; ++b)
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (ModelBucket(*it) == b) want.push_back({*it, at[fold(*it)].second});
    EXPECT_TRUE(ReadBytes(dir + "/m.lan") == Lan(want));
    g_TranslationTable.RemoveAll();
}

TEST(Translation, TranslateHookAddsMissingKeys) {
    g_TranslationTable.RemoveAll();
    AddTranslation("known", "text");
    CSharedString out;
    EXPECT_EQ(Translate(out, "known"), 1);
    EXPECT_STREQ(out.GetText(), "text");
    // An unknown key gives 0 and itself as the text, and it is added to the table, which is then
    // found under any case.
    EXPECT_EQ(Translate(out, "unknown"), 0);
    EXPECT_STREQ(out.GetText(), "unknown");
    EXPECT_TRUE(IsTranslated("UNKNOWN"));
    g_TranslationTable.RemoveAll();
}

TEST(Translation, LoadLanguageFileBesideTheProgram) {
    g_TranslationTable.RemoveAll();
    // GetModuleRelativePath places the file in the test program's own directory, written in this
    // system's form.
    std::string path = GetModuleRelativePath("language.lan").GetText();
    // A real path of this system, beside the test program itself.
    EXPECT_EQ(path,
              (std::filesystem::path(TestProgramPath()).parent_path() / "language.lan").string());
    WriteBytes(path, Lan({{"msg", "Hello"}}));
    EXPECT_EQ(LoadLanguageFile(), 1);
    EXPECT_TRUE(IsTranslated("MSG"));
    std::remove(path.c_str());
    // Once the file is gone, loading gives 0.
    EXPECT_EQ(LoadLanguageFile(), 0);
    // The translate hook is set back to DefaultTranslate, so later tests start from it.
    SetTranslateHook(DefaultTranslate);
    g_TranslationTable.RemoveAll();
}

} // namespace
