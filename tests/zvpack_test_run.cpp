// Runs the zvpack program end to end in temporary directories and reads the
// archives it writes with the reader of zvpack_test_util.h.
#include "zvpack_test_util.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace {
using namespace zvtest;

// Gives each test its own directory from TestDir, named with a "zvpack_" prefix so that tests do
// not share files.
std::string Fresh(const std::string& name) {
    return TestDir("zvpack_" + name);
}

// Used to build the 80-column banner lines of the listing; for example, Stars(37) + " t.zv " +
// Stars(37) is 37 + 6 + 37 = 80 characters.
std::string Stars(int n) {
    return std::string(static_cast<size_t>(n), '*');
}

uint64_t NowFileTime() {
    using namespace std::chrono;
    // Counts nanoseconds since the system clock's epoch, and the next line turns them into the
    // archive's time unit.
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // Divides by 100 to get 100-nanosecond ticks, then adds a fixed epoch offset, so the result
    // can be compared with the 8-byte time stored at the head of the directory.
    return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

// Uses EXPECT rather than ASSERT, so a failed read is reported but the test goes on with whatever
// ReadArchive had filled in before it stopped.
Archive MustRead(const std::string& path) {
    Archive a;
    std::string error;
    EXPECT_TRUE(ReadArchive(path, a, error)) << path << ": " << error;
    return a;
}

// Every entry's data equals its source file under dir.
void ExpectEntriesMatch(const Archive& a, const std::string& dir) {
    // Each entry must inflate, must equal its source file byte for byte, and its unpacked size
    // must equal the data length.
    for (const Entry& e : a.entries) {
        std::string data, path = e.name;
        // Entry names use backslashes as separators (for example "sub\\z.txt"), so they are turned
        // into slashes to find the source under dir.
        std::replace(path.begin(), path.end(), '\\', '/');
        // An ASSERT here leaves only this helper, so the calling test still runs its remaining
        // checks.
        ASSERT_TRUE(EntryData(a, e, data)) << e.name;
        EXPECT_EQ(data, ReadBytes(dir + "/" + path)) << e.name;
        EXPECT_EQ(e.unpacked, data.size()) << e.name;
    }
}

// The blobs lie back to back behind the header blob and end at the data end.
void ExpectContiguous(const Archive& a) {
    // The first blob must start right after the header blob: at 24 for a raw archive, or at the
    // length of the zlib header stream for a compressed one.
    u32 at = static_cast<u32>(a.headerBlob);
    for (const Entry& e : a.entries) {
        // Each blob must begin exactly where the previous one ended, so there are no gaps and no
        // overlaps.
        EXPECT_EQ(e.offset, at) << e.name;
        at += e.stored;
    }
    // The sum of all stored sizes must land exactly on dataEnd, where the directory begins.
    EXPECT_EQ(at, a.dataEnd);
}

TEST(ZvpackCommandLine, BadArgumentsAndLettersWithoutWork) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int code;
        bool archiveCreated;
    };
    // Every rejected command line prints this line followed by the closing prompt and exits with
    // 1.
    const std::string bad = "error : bad arguments\n";
    const std::vector<Case> cases = {
        {{}, bad, 1, false},
        {{"t.zv", "q", "x"}, bad, 1, false},
        {{"t.zv", "ab", "x"}, bad, 1, false},
        {{"t.zv", ""}, bad, 1, false},
        {{"t.zv", "d"}, bad, 1, false},
        {{"t.zv", "u"}, bad, 1, false},
        {{"t.zv", "a"}, bad, 1, false},
        {{"t.zv", "e", "x"}, bad, 1, false},
        {{"t.zv", "e"}, "", 0, true},
        {{"t.zv", "R", "x", "y"}, "", 0, true},
        {{"t.zv", "u", "data/a.txt"}, "", 0, true},               // update is queued and skipped
        {{"data"}, "error : internal program error\n", 1, false}, // a directory
    };
    // Each case gets a fresh directory, so an archive left by one case cannot satisfy the
    // existence check of the next.
    for (const Case& c : cases) {
        std::string dir = Fresh("cmdline");
        WriteText(dir + "/data/a.txt", "abc");
        ZvResult r = RunZvpack(dir, c.args);
        std::string shown;
        for (auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.out, c.out + kClosing) << shown;
        EXPECT_EQ(r.code, c.code) << shown;
        EXPECT_EQ(fs::exists(dir + "/t.zv"), c.archiveCreated) << shown;
        if (c.archiveCreated) {
            // Runs that are accepted but do no work still leave an archive, and it must have zero
            // length.
            EXPECT_EQ(fs::file_size(dir + "/t.zv"), 0u) << shown;
        }
    }
}

TEST(ZvpackCommandLine, ClosingWaitEndsWithoutInput) {
    std::string dir = Fresh("wait");
    // The closing prompt must not hang, whether stdin is the null device, a closed pipe or a
    // single newline.
    for (Stdin in : {Stdin::kNull, Stdin::kClosed, Stdin::kText}) {
        ZvResult r = RunZvpack(dir, {"w.zv", "e"}, in, "\n");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, kClosing);
    }
}

TEST(ZvpackList, NewArchiveNameAloneListsAnEmptyArchive) {
    std::string dir = Fresh("list_new");
    ZvResult r = RunZvpack(dir, {"t.zv"});
    // The banner is 80 characters wide: 37 stars, " t.zv " and 37 stars. A new archive shows flag
    // C, zero files, and 100% free space.
    std::string expected = Stars(37) + " t.zv " + Stars(37) +
                           "Flags: xxxxxxxC\n"
                           "Files inside: 0\n"
                           "Data size:         0B (0%)\n"
                           "Free space:        0B (100%)\n"
                           "\n"
                           "-------------------------------- Files list "
                           "------------------------------------"
                           "Entry name:                              Flags:     Size:   Ratio:\n" +
                           Stars(80) + kClosing;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.code, 0);
    // Listing a name that does not exist yet creates the file, but writes no bytes to it.
    EXPECT_EQ(fs::file_size(dir + "/t.zv"), 0u);
    // An empty file is an empty archive: listed again, and filled.
    EXPECT_EQ(RunZvpack(dir, {"t.zv"}).out, expected);
    WriteText(dir + "/data/a.txt", "abc");
    // The zero-length file made by the listing must take a later add and become a readable
    // archive.
    EXPECT_EQ(RunZvpack(dir, {"t.zv", "p", "data/a.txt"}).code, 0);
    Archive a = MustRead(dir + "/t.zv");
    ASSERT_EQ(a.entries.size(), 1u);
}

TEST(ZvpackFormat, RawArchiveWithOneRawEntryHasTheExactLayout) {
    std::string dir = Fresh("raw_layout");
    WriteText(dir + "/data/a.txt", "hello");
    // A script whose <store option makes a raw archive, which holds an uncompressed header, blobs
    // and directory.
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv\n<store data/a.txt\n");
    uint64_t before = NowFileTime();
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    uint64_t after = NowFileTime();
    EXPECT_EQ(r.out, std::string("Added file: a.txt\n") + kClosing);
    EXPECT_EQ(r.code, 0);
    std::string b = ReadBytes(dir + "/raw.zv");
    // Expected size: 24 header bytes, 5 data bytes, 8 time bytes, 21 directory bytes and 4 trailer
    // bytes, so 24 + 5 + 8 + 21 + 4 = 62.
    ASSERT_EQ(b.size(), 62u);
    EXPECT_EQ(b.substr(0, 8), std::string("\xFF\xA1\xD0\x30\x5A\x56\x00\x02", 8));
    EXPECT_NE(b.substr(8, 16), std::string(16, '\0')); // a fresh GUID
    EXPECT_EQ(u8(b[8 + 7]) >> 4, 4);                   // version 4 in Data3
    EXPECT_EQ(b.substr(24, 5), "hello");
    // The directory starts at dataEnd = 29 with the 8-byte time, read as two little-endian words
    // at 29 and 33.
    uint64_t time = uint64_t(LE32(b, 29)) | uint64_t(LE32(b, 33)) << 32;
    // 20,000,000 ticks of 100 ns is 2 seconds.
    EXPECT_GE(time, before - 20000000); // within the run, with 2 s of slack
    EXPECT_LE(time, after + 20000000);
    // Count 1 (two bytes), name length 5, "a.txt", flags 0, offset 0x18 = 24, stored 5 and
    // unpacked 5: 2 + 1 + 5 + 1 + 12 = 21 bytes.
    std::string entry("\x01\x00\x05"
                      "a.txt\x00"
                      "\x18\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00",
                      21);
    EXPECT_EQ(b.substr(37, 21), entry);
    // The trailer counts from dataEnd to the end of the file: 8 + 21 + 4 = 33 = 0x21, and 62 - 33
    // = 29 is dataEnd.
    EXPECT_EQ(b.substr(58, 4), std::string("\x21\x00\x00\x00", 4));
}

TEST(ZvpackFormat, CommandLineArchivesAreCompressedAndHoldTheirSources) {
    std::string dir = Fresh("compressed");
    std::string big;
    // 1000 bytes cycling through 'a' to 'g', which compress well, so the listing shows a ratio
    // well below 100%.
    for (int i = 0; i < 1000; ++i)
        big += static_cast<char>('a' + i % 7);
    WriteText(dir + "/data/a.txt", "first file\n");
    WriteText(dir + "/data/big.bin", big);
    WriteText(dir + "/data/b.txt", "stored one");
    WriteText(dir + "/data/empty.txt", "");
    ZvResult r = RunZvpack(dir, {"c.zv", "p", "data/a.txt", "data/big.bin", "data/empty.txt"});
    // Each pattern is an add of its own: one line each, no count line.
    EXPECT_EQ(r.out, std::string("Added file: a.txt\nAdded file: big.bin\nAdded file: "
                                 "empty.txt\n") +
                         kClosing);
    EXPECT_EQ(r.code, 0);
    // A second run in a different mode; the entry it adds must be stored uncompressed, with flags
    // 0 and stored size 10 for the text "stored one".
    r = RunZvpack(dir, {"c.zv", "A", "data/b.txt"}); // letters ignore case; stored
    EXPECT_EQ(r.out, std::string("Added file: b.txt\n") + kClosing);

    Archive a = MustRead(dir + "/c.zv");
    EXPECT_TRUE(a.compressed);
    EXPECT_EQ(a.headerWord, 0x31D0A1FFu);
    EXPECT_EQ(a.typeId, 0x0200565Au);
    ASSERT_EQ(a.entries.size(), 4u);
    EXPECT_EQ(a.entries[0].flags, 0x01);
    EXPECT_EQ(a.entries[1].flags, 0x01);
    EXPECT_EQ(a.entries[2].flags, 0x01);
    EXPECT_EQ(a.entries[3].flags, 0x00);
    EXPECT_EQ(a.entries[2].unpacked, 0u);
    // Even empty input deflates to a non-empty zlib stream, so stored is above 0 while unpacked is
    // 0.
    EXPECT_GT(a.entries[2].stored, 0u); // a zlib stream of nothing
    EXPECT_EQ(a.entries[3].stored, 10u);
    ExpectEntriesMatch(a, dir + "/data");
    ExpectContiguous(a);
    // Of the trailer, exactly directoryBlob bytes are the directory stream and 4 bytes are the
    // trailer word itself.
    EXPECT_EQ(a.directoryBlob + 4, a.trailer); // no kept bytes
    // The file must be exactly the data region followed by the trailer region, with nothing after
    // it.
    EXPECT_EQ(a.bytes.size(), a.dataEnd + a.trailer);

    // The listing shows the ratio of compressed entries.
    r = RunZvpack(dir, {"c.zv"});
    char line[128];
    // "big.bin" is 7 characters, and %33s of "" pads it to a 40-column name field; the ratio is
    // stored * 100 / 1000, printed with two digits.
    snprintf(line, sizeof line, "big.bin%33sxxxxxxxC    1000B    %02u%%\n", "",
             a.entries[1].stored * 100 / 1000);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // Stored entries show their size but leave the ratio column blank.
    EXPECT_NE(r.out.find("b.txt" + std::string(35, ' ') + "xxxxxxxx      10B \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Files inside: 4\n"), std::string::npos);
}

TEST(ZvpackFormat, CommittingWithoutChangesLeavesEveryByte) {
    std::string dir = Fresh("nochange");
    WriteText(dir + "/data/a.txt", "abc");
    ASSERT_EQ(RunZvpack(dir, {"n.zv", "p", "data/a.txt"}).code, 0);
    std::string before = ReadBytes(dir + "/n.zv");
    // Both a plain listing and the no-work "e" letter must leave the archive byte-identical.
    for (auto args : std::vector<std::vector<std::string>>{{"n.zv"}, {"n.zv", "e"}})
        EXPECT_EQ(RunZvpack(dir, args).code, 0);
    EXPECT_EQ(ReadBytes(dir + "/n.zv"), before);
}

TEST(ZvpackOperations, DeleteRewritesTheDirectoryAndKeepsTheFileSize) {
    std::string dir = Fresh("delete");
    WriteText(dir + "/data/a.txt", "aaaa");
    WriteText(dir + "/data/b.txt", "bbbbbb");
    WriteText(dir + "/data/c.txt", "cc");
    ASSERT_EQ(RunZvpack(dir, {"d.zv", "a", "data/a.txt", "data/b.txt", "data/c.txt"}).code, 0);
    Archive before = MustRead(dir + "/d.zv");

    ZvResult r = RunZvpack(dir, {"d.zv", "d", "data/b.txt"});
    EXPECT_EQ(r.out, std::string("Deleted file b.txt\n") + kClosing);
    Archive after = MustRead(dir + "/d.zv");
    // A delete keeps the file size and rewrites only the directory, leaving blobs in place rather
    // than packing the data.
    EXPECT_EQ(after.bytes.size(), before.bytes.size());
    EXPECT_EQ(after.dataEnd, before.dataEnd);
    // Every byte before the directory, including b.txt's now unused blob, stays the same.
    EXPECT_EQ(after.bytes.substr(0, after.dataEnd), before.bytes.substr(0, before.dataEnd));
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[0].name, "a.txt");
    EXPECT_EQ(after.entries[1].name, "c.txt");
    // c.txt keeps its old offset, so a gap now lies where b.txt was.
    EXPECT_EQ(after.entries[1].offset, before.entries[2].offset);
    // The new directory is shorter than the old one, and the spare bytes remain between the
    // directory stream and the trailer word.
    EXPECT_LT(after.directoryBlob + 4, after.trailer); // the leftover bytes are kept
    ExpectEntriesMatch(after, dir + "/data");

    // With more than one match, the run adds a count line after the per-file lines.
    r = RunZvpack(dir, {"d.zv", "d", "data/*.txt"});
    EXPECT_EQ(r.out,
              std::string("Deleted file a.txt\nDeleted file c.txt\n2 files deleted\n") + kClosing);
    r = RunZvpack(dir, {"d.zv", "d", "data/*.txt"});
    // A pattern that matches nothing prints a counted error but still exits with 0.
    EXPECT_EQ(r.out,
              std::string("error : delete : none of the files satisfies condition : data/*.txt\n") +
                  kClosing);
    EXPECT_EQ(r.code, 0); // a counted error does not fail the archive
    EXPECT_EQ(MustRead(dir + "/d.zv").entries.size(), 0u);
}

TEST(ZvpackOperations, AddingToAnArchiveWritesOverTheOldDirectory) {
    std::string dir = Fresh("append");
    WriteText(dir + "/data/a.txt", "first");
    WriteText(dir + "/data/b.txt", "second");
    WriteText(dir + "/data/a2.txt", "first, again");
    ASSERT_EQ(RunZvpack(dir, {"x.zv", "a", "data/a.txt"}).code, 0);
    Archive one = MustRead(dir + "/x.zv");
    ASSERT_EQ(RunZvpack(dir, {"x.zv", "p", "data/b.txt"}).code, 0);
    Archive two = MustRead(dir + "/x.zv");
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.entries[0].offset, one.entries[0].offset);
    // The new blob is written where the old directory began, over the old directory, and a new
    // directory follows it.
    EXPECT_EQ(two.entries[1].offset, one.dataEnd);
    // The GUID in the header survives the rewrite.
    EXPECT_EQ(two.guid, one.guid);
    ExpectContiguous(two);
    ExpectEntriesMatch(two, dir + "/data");

    // Adding a name again replaces its entry.
    fs::copy_file(dir + "/data/a2.txt", dir + "/data/a.txt", fs::copy_options::overwrite_existing);
    // The same file named twice, with different case, must still give just two entries; the
    // re-added a.txt moves behind b.txt and holds the new contents.
    ZvResult r = RunZvpack(dir, {"x.zv", "a", "data/A.TXT", "data/a.txt"});
    Archive three = MustRead(dir + "/x.zv");
    ASSERT_EQ(three.entries.size(), 2u) << r.out;
    EXPECT_EQ(three.entries[0].name, "b.txt");
    EXPECT_EQ(three.entries[1].name, "a.txt");
    std::string data;
    ASSERT_TRUE(EntryData(three, three.entries[1], data));
    EXPECT_EQ(data, "first, again");
}

TEST(ZvpackOperations, RawArchiveStaysRawWhenTheCommandLineAddsToIt) {
    std::string dir = Fresh("stays_raw");
    WriteText(dir + "/data/a.txt", "aaa");
    WriteText(dir + "/data/b.txt", "bbb");
    // Builds a raw archive from a script; the second run then adds to it from the command line.
    WriteText(dir + "/s.txt", "<zvFile <store r.zv data/a.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    ASSERT_EQ(RunZvpack(dir, {"r.zv", "p", "data/b.txt"}).code, 0);
    Archive a = MustRead(dir + "/r.zv");
    // The archive stays raw: the header did not inflate, and the listing flags show no C.
    EXPECT_FALSE(a.compressed);
    ASSERT_EQ(a.entries.size(), 2u);
    ExpectEntriesMatch(a, dir + "/data");
    ZvResult r = RunZvpack(dir, {"r.zv"});
    EXPECT_NE(r.out.find("Flags: xxxxxxxx\nFiles inside: 2\n"), std::string::npos) << r.out;
}

TEST(ZvpackOperations, WildcardPatterns) {
    std::string dir = Fresh("wildcards");
    for (const char* f : {"x.txt", "Y.TXT", "noext", "two.dots.txt", "sub/z.txt", "sub/deep/w.txt",
                          "sub/deep/n.dat", "sub.dir/q.txt", "dir.txt/inner.txt"})
        WriteText(dir + "/data/" + f, f);
    struct Case {
        std::string pattern;
        std::set<std::string> names;
    };
    // ">" walks subdirectories too. A bare "*" matches only names without a dot, as "noext" shows,
    // and "?" stands for exactly one character. Matching ignores case, and names found by a walk
    // keep their relative path with backslashes.
    const std::vector<Case> cases = {
        {"data/*.txt", {"x.txt", "Y.TXT"}},
        {"data/>*.txt", {"x.txt", "Y.TXT", "sub\\z.txt", "sub\\deep\\w.txt"}},
        {"data/sub/>*.*", {"sub\\z.txt", "sub\\deep\\w.txt", "sub\\deep\\n.dat"}},
        {"data/*", {"noext"}},
        {"data/?.txt", {"x.txt", "Y.TXT"}},
        {"data/*/z.txt", {"sub\\z.txt"}},
        {"data/*/*/w.txt", {"sub\\deep\\w.txt"}},
        {"data/*.*.*", {"two.dots.txt"}},
        {"data/sub/deep/n.dat", {"sub\\deep\\n.dat"}},
    };
    for (const Case& c : cases) {
        // Each pattern starts from no archive, so the names seen come only from that pattern.
        fs::remove(dir + "/w.zv");
        ZvResult r = RunZvpack(dir, {"w.zv", "a", c.pattern});
        EXPECT_EQ(r.code, 0) << c.pattern << "\n" << r.out;
        Archive a = MustRead(dir + "/w.zv");
        std::set<std::string> names;
        for (const Entry& e : a.entries)
            names.insert(e.name);
        EXPECT_EQ(names, c.names) << c.pattern << "\n" << r.out;
        ExpectEntriesMatch(a, dir + "/data");
        // The count line appears only when a single pattern adds more than one file.
        if (c.names.size() > 1) {
            std::string count = std::to_string(c.names.size()) + " files added\n";
            EXPECT_NE(r.out.find(count), std::string::npos) << r.out;
        }
    }

    // A wildcard in the directory part does nothing, silently.
    fs::remove(dir + "/w.zv");
    // A wildcard in a directory part adds nothing and prints nothing, yet the empty archive is
    // still created.
    ZvResult r = RunZvpack(dir, {"w.zv", "a", "d*ta/x.txt"});
    EXPECT_EQ(r.out, kClosing);
    EXPECT_EQ(fs::file_size(dir + "/w.zv"), 0u);

    // Nothing found is a counted error.
    r = RunZvpack(dir, {"w.zv", "a", "data/*.none"});
    EXPECT_EQ(r.out,
              std::string("error : add : none of the files satisfies condition : data/*.none\n") +
                  kClosing);
}

TEST(ZvpackOperations, WalksDoNotFollowLinksBackIntoThemselves) {
    std::string dir = Fresh("links");
    WriteText(dir + "/data/x.txt", "x");
    WriteText(dir + "/data/sub/y.txt", "y");
    WriteText(dir + "/elsewhere/z.txt", "z");
    // "self" points back to data and "up" points from data/sub back to data; walking either one
    // would revisit files already seen.
    fs::create_directory_symlink(".", dir + "/data/self");
    fs::create_directory_symlink("..", dir + "/data/sub/up");
    fs::create_directory_symlink("../elsewhere", dir + "/data/other");
    ZvResult r = RunZvpack(dir, {"l.zv", "a", "data/>*.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    std::set<std::string> names;
    for (const Entry& e : MustRead(dir + "/l.zv").entries)
        names.insert(e.name);
    // A link elsewhere is followed; the two that lead back are not.
    EXPECT_EQ(names, (std::set<std::string>{"x.txt", "sub\\y.txt", "other\\z.txt"})) << r.out;
}

TEST(ZvpackOperations, SourcesReadAsTextCompressedOrWithAStreamHeader) {
    std::string dir = Fresh("sources");
    WriteText(dir + "/data/crlf.txt", "l1\r\nl2\r\n");
    std::string payload(3000, 'p');
    WriteText(dir + "/data/z.bin", Deflate(payload));
    // A raw source that begins with a stream header: name, value and GUID.
    std::string guid = "0123456789abcdef";
    std::string header =
        std::string("\xFF\xA1\xD0\x38", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    WriteText(dir + "/data/h.bin", header + "DATA");
    // The same, compressed as a module is: the header and the body are two zlib streams.
    std::string zheader =
        std::string("\xFF\xA1\xD0\x39", 4) + "\x04unit" + std::string("\x07\x00\x00\x00", 4) + guid;
    // Two zlib streams back to back, one for the header and one for the body.
    WriteText(dir + "/data/m.bin", Deflate(zheader) + Deflate("module body"));
    WriteText(dir + "/s.txt", "<zvFile <pack s.zv\n"
                              "<text <store data/crlf.txt\n"
                              "<text <archive data/z.bin\n"
                              "<store data/h.bin\n"
                              "<archive data/m.bin\n");
    ZvResult r = RunZvpack(dir, {"@s.txt"});
    EXPECT_EQ(r.code, 0) << r.out;
    Archive a = MustRead(dir + "/s.zv");
    ASSERT_EQ(a.entries.size(), 4u);
    std::string data;
    const Entry& text = a.entries[0];
    EXPECT_EQ(text.flags, 0x04);
    ASSERT_TRUE(EntryData(a, text, data));
    // In text mode the CRLF pairs become LF, and unpacked counts the result: 8 bytes become 6.
    EXPECT_EQ(data, "l1\nl2\n");
    EXPECT_EQ(text.unpacked, 6u);

    const Entry& z = a.entries[1];
    EXPECT_EQ(z.flags, 0x03);
    ASSERT_TRUE(EntryData(a, z, data));
    EXPECT_EQ(data, payload);
    EXPECT_EQ(z.unpacked, payload.size());

    const Entry& h = a.entries[2];
    // 0x38 sets the header-name (0x08), type-id (0x10) and GUID (0x20) bits that ReadArchive reads
    // after the fixed 13 bytes.
    EXPECT_EQ(h.flags, 0x38);
    EXPECT_EQ(h.headerName, "unit");
    EXPECT_EQ(h.typeId, 7u);
    EXPECT_EQ(h.guid, guid);
    ASSERT_TRUE(EntryData(a, h, data));
    // The stream header becomes entry fields, and only the bytes after it are stored.
    EXPECT_EQ(data, "DATA");

    const Entry& m = a.entries[3];
    // The same three header bits as h, together with 0x03.
    EXPECT_EQ(m.flags, 0x3B);
    EXPECT_EQ(m.headerName, "unit");
    EXPECT_EQ(m.guid, guid);
    ASSERT_TRUE(EntryData(a, m, data));
    EXPECT_EQ(data, "module body");

    r = RunZvpack(dir, {"s.zv"});
    EXPECT_NE(r.out.find("h.bin" + std::string(35, ' ') + "xxGRNxxx       4B \n"),
              std::string::npos)
        << r.out;
}

TEST(ZvpackRobustness, FailedUpdatesLeaveTheArchiveAsItWas) {
    std::string dir = Fresh("restore");
    WriteText(dir + "/data/a.txt", "first");
    WriteText(dir + "/data/b.txt", std::string(20000, 'b'));
    // A source that begins with a stream header and the mode byte 0x04, used below for a run whose
    // add is not in text mode.
    std::string text = std::string("\xFF\xA1\xD0\x04", 4) + "text header";
    WriteText(dir + "/data/t.bin", text);
    ASSERT_EQ(RunZvpack(dir, {"x.zv", "a", "data/a.txt"}).code, 0);
    std::string before = ReadBytes(dir + "/x.zv");

    // A named source that does not exist fails the commit after b's blob went in.
    ZvResult r = RunZvpack(dir, {"x.zv", "a", "data/b.txt", "data/missing.txt"});
    EXPECT_EQ(r.out, std::string("Added file: b.txt\nAdded file: missing.txt\n"
                                 "error : internal program error\n") +
                         kClosing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadBytes(dir + "/x.zv"), before);

    // A source whose header says text mode, added without it.
    r = RunZvpack(dir, {"x.zv", "a", "data/a.txt", "data/t.bin"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("error : internal program error\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir + "/x.zv"), before);

    // A source added as zlib-compressed that is no zlib stream.
    r = RunZvpack(dir, {"x.zv", "c", "data/a.txt"});
    EXPECT_EQ(r.out, std::string("Added file: a.txt\nerror : internal program error\n") + kClosing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadBytes(dir + "/x.zv"), before);

    // A write that the file system refuses.
    r = RunZvpack(dir, {"x.zv", "a", "data/b.txt"}, Stdin::kNull, "",
                  static_cast<long>(before.size() + 100));
    EXPECT_EQ(r.out, std::string("Added file: b.txt\n"
                                 "error : cannot write data into ZVFile : x.zv\n") +
                         kClosing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadBytes(dir + "/x.zv"), before);

    // A new archive whose first commit fails stays an empty (valid) archive.
    r = RunZvpack(dir, {"new.zv", "a", "data/sub/x.dat"});
    EXPECT_EQ(r.out,
              std::string("Added file: sub\\x.dat\nerror : internal program error\n") + kClosing);
    EXPECT_EQ(fs::file_size(dir + "/new.zv"), 0u);
}

TEST(ZvpackRobustness, OverlongNamesAreRefused) {
    std::string dir = Fresh("overlong");
    std::string longName(300, 'n');
    ZvResult r = RunZvpack(dir, {"o.zv", "a", "data/" + longName});
    // A 300-character path component is refused, and the refusal line, with the argument echoed,
    // must be the very first output.
    EXPECT_EQ(r.out.find("error : bad arguments data/" + longName), 0u) << r.out;
    EXPECT_EQ(fs::file_size(dir + "/o.zv"), 0u);
    // An entry name past 255 bytes does not fit the directory.
    std::string name256 = std::string(252, 'm') + ".txt";
    r = RunZvpack(dir, {"o.zv", "a", "d/" + name256});
    EXPECT_NE(r.out.find("error : bad arguments d\\" + name256), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(dir + "/o.zv"), 0u);
}

// Builds a raw archive by hand: the given entries' directory, no blobs needed.
std::string HandArchive(const std::string& directory, bool withHeader = true) {
    std::string b;
    // The 8 fixed bytes of the raw layout followed by a 16-byte GUID of 'g', so the data end is
    // 24; without the header it is 0.
    if (withHeader) b = std::string("\xFF\xA1\xD0\x30\x5A\x56\x00\x02", 8) + std::string(16, 'g');
    size_t dataEnd = b.size();
    b += directory;
    // The trailer covers the directory plus its own 4 bytes, as in the 33 traced above.
    u32 t = static_cast<u32>(b.size() - dataEnd + 4);
    b += std::string(reinterpret_cast<const char*>(&t), 4);
    return b;
}

std::string U32(u32 v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

void ExpectRefusedCleanly(const std::string& dir, const std::string& bytes, const std::string& what,
                          bool mustFail) {
    WriteBytes(dir + "/h.zv", bytes);
    // The archive is tried twice, first by listing it and then by adding to it.
    for (auto args : std::vector<std::vector<std::string>>{{"h.zv"}, {"h.zv", "a", "data/a.txt"}}) {
        ZvResult r = RunZvpack(dir, args);
        // Only a normal exit with 0 or 1 passes; a crash, a signal or a timeout shows as some
        // other code.
        EXPECT_TRUE(r.code == 0 || r.code == 1) << what << " exit " << r.code << "\n" << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << "\n" << r.err;
        if (mustFail) {
            EXPECT_EQ(r.code, 1) << what;
            EXPECT_NE(r.out.find("error : "), std::string::npos) << what;
            // A refused archive must be left exactly as written.
            EXPECT_EQ(ReadBytes(dir + "/h.zv"), bytes) << what;
        }
        // Once a run succeeds, the archive may have been rewritten, so the add run would no longer
        // test the bad bytes.
        if (r.code == 0) break; // a readable variant may legitimately be written to
    }
}

TEST(ZvpackRobustness, HostileArchivesAreRefusedCleanly) {
    std::string dir = Fresh("hostile");
    WriteText(dir + "/data/a.txt", "aaaa");
    WriteText(dir + "/data/b.txt", "bbbbbbbb");
    WriteText(dir + "/s.txt", "<zvFile <store raw.zv data/a.txt data/b.txt\n");
    ASSERT_EQ(RunZvpack(dir, {"@s.txt"}).code, 0);
    ASSERT_EQ(RunZvpack(dir, {"zip.zv", "p", "data/a.txt", "data/b.txt"}).code, 0);
    const std::string raw = ReadBytes(dir + "/raw.zv");
    const std::string zip = ReadBytes(dir + "/zip.zv");

    // Length 5, "a.txt", flags 0, then offset 24, stored 4 and unpacked 4, which is 22 bytes in
    // all.
    std::string entry = std::string("\x05") + "a.txt" + '\0' + U32(24) + U32(4) + U32(4);
    // The directory's 8-byte time, all zero.
    std::string head = std::string(8, '\0');
    struct Case {
        std::string what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"not an archive", "just some text that is not an archive\n"},
        {"trailer below 4", raw.substr(0, raw.size() - 4) + U32(3)},
        {"trailer of 4", raw.substr(0, raw.size() - 4) + U32(4)},
        {"trailer past the start", raw.substr(0, raw.size() - 4) + U32(u32(raw.size()) + 1)},
        {"negative trailer", raw.substr(0, raw.size() - 4) + U32(0xFFFFFFF0u)},
        {"huge entry count", HandArchive(head + "\xFF\xFF" + entry)},
        {"entry cut short", HandArchive(head + std::string("\x01\x00", 2) + entry.substr(0, 9))},
        {"name longer than the directory", HandArchive(head + std::string("\x01\x00\xFF", 3))},
        {"corrupt directory stream",
         zip.substr(0, zip.size() - 12) + "garbage!" + zip.substr(zip.size() - 4)},
    };
    for (const Case& c : cases)
        ExpectRefusedCleanly(dir, c.bytes, c.what, true);

    // Overlapping entries: the listing refuses them with a counted error.
    std::string overlap = head + std::string("\x02\x00", 2) + entry + std::string("\x05") +
                          "b.txt" + '\0' + U32(26) + U32(4) + U32(4);
    WriteBytes(dir + "/o.zv", HandArchive(overlap) + "");
    ZvResult r = RunZvpack(dir, {"o.zv"});
    EXPECT_EQ(r.out, std::string("error : error in ZVFile :\n") + kClosing);
    // Entries far beyond the file, with ranges that wrap around.
    std::string far = head + std::string("\x02\x00", 2) + std::string("\x01") + "f" + '\x01' +
                      U32(0xFFFFFFF0u) + U32(0x100) + U32(0xFFFFFFFFu) + std::string("\x01") + "g" +
                      '\x01' + U32(0x7FFFFFFF) + U32(0x7FFFFFFF) + U32(0x7FFFFFFF);
    // The refusal is not required here: the runs must only end normally, without sanitizer
    // reports.
    ExpectRefusedCleanly(dir, HandArchive(far), "far entries", false);

    // Every truncation and every flipped byte of both archives.
    for (const std::string* good : {&raw, &zip}) {
        // Every prefix from 1 byte to one byte short, checked for clean ends only.
        for (size_t n = 1; n < good->size(); ++n)
            ExpectRefusedCleanly(dir, good->substr(0, n), "cut at " + std::to_string(n), false);
        for (size_t i = 0; i < good->size(); ++i) {
            std::string bad = *good;
            // XOR with 0xA5 changes every bit pattern, so each byte position is tried with a
            // different value.
            bad[i] = static_cast<char>(bad[i] ^ 0xA5);
            ExpectRefusedCleanly(dir, bad, "flip at " + std::to_string(i), false);
        }
    }
}
} // namespace
