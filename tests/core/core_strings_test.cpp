// The shared string: its shared empty representation, copy on write,
// capacity rules, formatting against snprintf, and reading from a stream.
#include "refcounted.h"
#include "sharedstring.h"
#include "stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

TEST(SharedString, DefaultStringsShareTheEmptyRepresentation) {
    CStringRep* empty = g_EmptyString.GetRep();
    u32 before = empty->refCount;
    {
        CSharedString a, b, c;
        EXPECT_EQ(a.GetRep(), empty);
        EXPECT_EQ(empty->refCount, before + 3);
    }
    EXPECT_EQ(empty->refCount, before);
}

TEST(SharedString, AssignmentCapacityRules) {
    CSharedString s;
    CStringRep* empty = g_EmptyString.GetRep();
    s = "abc";
    EXPECT_NE(s.GetRep(), empty);
    EXPECT_EQ(s.GetCapacity(), 3u);
    CStringRep* r = s.GetRep();
    s = "de";
    EXPECT_EQ(s.GetRep(), r);
    EXPECT_EQ(s.GetLength(), 2u);
    EXPECT_STREQ(s.GetText(), "de");
    s = "fghijk";
    EXPECT_EQ(s.GetCapacity(), 8u);
    EXPECT_STREQ(s.GetText(), "fghijk");
    EXPECT_EQ(empty->length, 0u);
}

TEST(SharedString, CopyOnWriteLeavesTheOtherCopyAlone) {
    CSharedString a("hello");
    CSharedString b(a);
    EXPECT_EQ(a.GetRep(), b.GetRep());
    b = "x";
    EXPECT_STREQ(a.GetText(), "hello");
    EXPECT_STREQ(b.GetText(), "x");
}

TEST(SharedString, AssignFromOwnText) {
    CSharedString a("hello world");
    a = a.GetText() + 6;
    EXPECT_STREQ(a.GetText(), "world");
    CSharedString b("shared");
    CSharedString c(b);
    b = b.GetText() + 1; // shared: a new representation is made from the old text
    EXPECT_STREQ(b.GetText(), "hared");
    EXPECT_STREQ(c.GetText(), "shared");
}

TEST(SharedString, FormatCapacityFromEstimate) {
    CSharedString s;
    EXPECT_EQ(s.Format("%d-%s", 5, "ab"), 4);
    EXPECT_STREQ(s.GetText(), "5-ab");
    EXPECT_EQ(s.GetCapacity(), 35u);
}

// glibc's snprintf is the oracle; the estimate alone under-counts some of these.
TEST(SharedString, FormatMatchesSnprintf) {
    struct Case {
        const char* fmt;
        int w;
        const char* s;
    } cases[] = {
        {"%10.2s|", 0, "abcdef"}, {"%*s|", 40, "x"},   {"%*s|", -40, "y"},     {"%-20s%%", 0, "z"},
        {"[%s]", 0, ""},          {"%5c", 0, nullptr}, {"%#x %o", 0, nullptr}, {"%.0s!", 0, "gone"},
    };
    for (const Case& c : cases) {
        char want[256];
        CSharedString s;
        int n;
        if (strstr(c.fmt, "*")) {
            snprintf(want, sizeof want, c.fmt, c.w, c.s);
            n = s.Format(c.fmt, c.w, c.s);
        } else if (strchr(c.fmt, 'c')) {
            snprintf(want, sizeof want, c.fmt, 'q');
            n = s.Format(c.fmt, 'q');
        } else if (strchr(c.fmt, 'x')) {
            snprintf(want, sizeof want, c.fmt, 255, 8);
            n = s.Format(c.fmt, 255, 8);
        } else {
            snprintf(want, sizeof want, c.fmt, c.s);
            n = s.Format(c.fmt, c.s);
        }
        EXPECT_STREQ(s.GetText(), want) << c.fmt;
        EXPECT_EQ(n, static_cast<int>(strlen(want))) << c.fmt;
        EXPECT_LE(s.GetLength(), s.GetCapacity()) << c.fmt;
    }
}

template <class... A> void ExpectFormatLikeSnprintf(const char* fmt, A... args) {
    char want[256];
    snprintf(want, sizeof want, fmt, args...);
    CSharedString s;
    EXPECT_EQ(s.Format(fmt, args...), static_cast<int>(strlen(want))) << fmt;
    EXPECT_STREQ(s.GetText(), want) << fmt;
}

// The estimate walks the arguments too: each length modifier and conversion
// must take its argument, or a following %s reads a number as a pointer.
TEST(SharedString, FormatTakesEveryKindOfArgument) {
    ExpectFormatLikeSnprintf("%lld|%s", 1LL, "a");
    ExpectFormatLikeSnprintf("%zu|%s", static_cast<size_t>(2), "b");
    ExpectFormatLikeSnprintf("%hhd|%hd|%s", 3, 4, "c");
    ExpectFormatLikeSnprintf("%jd|%td|%s", static_cast<intmax_t>(5), static_cast<ptrdiff_t>(6),
                             "d");
    ExpectFormatLikeSnprintf("%Lf|%s", 7.5L, "e");
    ExpectFormatLikeSnprintf("%E|%F|%a|%s", 8.0, 9.0, 10.0, "f");
    ExpectFormatLikeSnprintf("%ld|%lu|%s", 11L, 12UL, "g");
#ifndef _WIN32
    // A width beyond int: the formatter refuses it, and the estimate must not
    // overflow. (The Windows C runtime's own formatter overflows its stack.)
    const std::string wide = "%99999999999d";
    CSharedString big;
    EXPECT_EQ(big.Format(wide.c_str(), 13), snprintf(nullptr, 0, wide.c_str(), 13));
#endif
}

TEST(SharedString, FormatFromOwnText) {
    CSharedString s("abc");
    s.Format("%s-%s", s.GetText(), s.GetText());
    EXPECT_STREQ(s.GetText(), "abc-abc");
}

TEST(SharedString, ReverseFindAndConcatenation) {
    CSharedString s("a\\b\\c");
    EXPECT_EQ(s.ReverseFind('\\'), 3);
    EXPECT_EQ(s.ReverseFind('\\', 3), -1);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    CSharedString a("ab"), b("cd");
    CSharedString c = a + b;
    EXPECT_STREQ(c.GetText(), "abcd");
    EXPECT_EQ(c.GetCapacity(), 4u);
    EXPECT_STREQ(a.GetText(), "ab");
    EXPECT_STREQ((a + "xyz").GetText(), "abxyz");
}

TEST(SharedString, NullRepresentationReadsEmpty) {
    alignas(CSharedString) unsigned char cell[sizeof(CSharedString)] = {};
    CSharedString* s = reinterpret_cast<CSharedString*>(cell);
    EXPECT_STREQ(s->GetText(), "");
    EXPECT_EQ(s->GetLength(), 0u);
    *s = "now";
    EXPECT_STREQ(s->GetText(), "now");
    s->~CSharedString();
}

std::string ReadFromMemory(const std::string& bytes, u32* state) {
    char* buf = static_cast<char*>(AllocZeroed(bytes.size() + 1));
    memcpy(buf, bytes.data(), bytes.size());
    u32 size = static_cast<u32>(bytes.size());
    CMemoryStream m;
    m.Open(&buf, &size, eStreamRead);
    CSharedString s("old");
    m >> s;
    *state = m.GetState();
    std::string r(s.GetText(), s.GetLength());
    m.Close();
    FreeMemory(buf);
    return r;
}

TEST(SharedString, ReadFromStream) {
    u32 st;
    EXPECT_EQ(ReadFromMemory(std::string("\3\0\0\0abc", 7), &st), "abc");
    EXPECT_EQ(st, eStreamOk);
    // Ends before the length word: empty.
    EXPECT_EQ(ReadFromMemory(std::string("\3\0", 2), &st), "");
    // A length beyond the data is refused rather than allocated.
    EXPECT_EQ(ReadFromMemory(std::string("\xff\xff\xff\x7f"
                                         "ab",
                                         6),
                             &st),
              "");
    EXPECT_EQ(st, eStreamFailed);
    EXPECT_EQ(ReadFromMemory(std::string("\5\0\0\0abc", 7), &st), "");
    EXPECT_EQ(st, eStreamFailed);
}

// Bytes that differ from piece to piece, so that a text put together out of
// order or with a gap does not read back equal.
std::string Pattern(size_t n, unsigned seed) {
    std::string r(n, 0);
    for (size_t i = 0; i < n; ++i)
        r[i] = static_cast<char>('a' + (i * 7 + i / 65536 + seed) % 26);
    return r;
}

std::string LengthWord(u32 n) {
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// Texts longer than one 64 KiB read piece, plain and compressed (where the
// stream cannot tell how much follows), each followed by a second text that
// must still be read in its place.
TEST(SharedString, LongTextsReadBackWhole) {
    const u32 sizes[] = {65535, 65536, 65537, 3 * 65536 + 17, (5u << 20) + 3};
    for (u32 mode : {0x0u, 0x6000u})
        for (u32 n : sizes) {
            std::string text = Pattern(n, n);
            char* buf = nullptr;
            u32 size = 0;
            CMemoryStream w;
            ASSERT_EQ(w.Open(&buf, &size, eStreamWrite | mode), 1);
            w << CSharedString(text.data(), n) << CSharedString("next");
            ASSERT_EQ(w.Close(), 1);
            CMemoryStream r;
            ASSERT_EQ(r.Open(&buf, &size, eStreamRead | mode), 1);
            CSharedString got("old"), next;
            r >> got >> next;
            EXPECT_EQ(r.GetState(), eStreamOk) << n << " mode " << mode;
            EXPECT_EQ(got.GetLength(), n);
            EXPECT_EQ(got.GetCapacity(), n); // the room ends at the exact length
            EXPECT_TRUE(std::string(got.GetText(), got.GetLength()) == text) << n;
            EXPECT_STREQ(next.GetText(), "next");
            r.Close();
            FreeMemory(buf);
        }

    // A compressed text that ends long before its length: nothing, and a failed stream.
    char* buf = nullptr;
    u32 size = 0;
    CMemoryStream w;
    ASSERT_EQ(w.Open(&buf, &size, eStreamWrite | 0x6000), 1);
    std::string cut = LengthWord(300000) + Pattern(100000, 1);
    w.Write(cut.data(), static_cast<int>(cut.size()));
    ASSERT_EQ(w.Close(), 1);
    CMemoryStream r;
    ASSERT_EQ(r.Open(&buf, &size, eStreamRead | 0x6000), 1);
    CSharedString got("old");
    r >> got;
    EXPECT_EQ(r.GetState(), eStreamFailed);
    EXPECT_EQ(got.GetLength(), 0u);
    r.Close();
    FreeMemory(buf);
}

struct Probe : CRefCounted {
    explicit Probe(int* d) : dead(d) {}
    ~Probe() override { ++*dead; }
    int* dead;
};

TEST(RefCounted, ReleaseDestroysAtZero) {
    int dead = 0;
    Probe* p = new Probe(&dead);
    p->AddRef();
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(dead, 1);
    {
        CRefPtr<Probe> a = MakeRef<Probe>(&dead);
        CRefPtr<Probe> b = a;
        EXPECT_EQ(a->refCount, 2u);
        a = b; // self-assignment through another holder keeps it alive
        b = nullptr;
        EXPECT_EQ(dead, 1);
    }
    EXPECT_EQ(dead, 2);
}

} // namespace

#include "core_test_util.h"
#include "platform.h"

namespace {
TEST(Platform, GuidsAreFreshVersion4) {
    GUID a{}, b{};
    ASSERT_TRUE(PlatformCreateGuid(&a));
    ASSERT_TRUE(PlatformCreateGuid(&b));
    EXPECT_NE(memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

TEST(Platform, OwnPathsAreRealPaths) {
    std::string cwd = std::filesystem::current_path().string();
    std::string exe = TestProgramPath();
    char buf[4096];
    EXPECT_EQ(PlatformGetCurrentDirectory(buf, sizeof buf), cwd.size());
    EXPECT_EQ(buf, cwd);
    EXPECT_EQ(PlatformGetModuleFileName(buf, sizeof buf), exe.size());
    EXPECT_EQ(buf, exe);
    EXPECT_EQ(PlatformGetModuleFileName(buf, sizeof buf), exe.size());
    EXPECT_EQ(buf, exe);
#ifndef _WIN32
    // A buffer too short takes the path's beginning, and nothing beyond it.
    char small[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(PlatformGetModuleFileName(small, 5), 4u);
    EXPECT_EQ(std::string(small), exe.substr(0, 4));
    EXPECT_EQ(small[5], 1);
#endif
    EXPECT_EQ(PlatformPathSeparator(), kSep);
    // Paths from users keep working with either separator.
    PlatformNativePath("a\\b/c\\", buf, sizeof buf);
    EXPECT_EQ(buf, std::string("a") + kSep + "b" + kSep + "c" + kSep);
}
} // namespace
