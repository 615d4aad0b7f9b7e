// Runs the quarn program end to end in temporary directories.
#include "core_test_util.h"
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

namespace {
namespace fs = std::filesystem;

struct QuarnResult {
    int code;
    std::string out;
};

// Runs quarn in cwd with args; fileSizeLimit >= 0 caps the size of the files it writes.
QuarnResult RunQuarn(const std::string& cwd, const std::vector<std::string>& args,
                     long fileSizeLimit = -1) {
    RunOptions options;
    options.fileSizeLimit = fileSizeLimit;
    ::RunResult run = RunProgram(QUARN_EXE, args, cwd, options);
    return {run.status, run.out};
}

// The oracles are the build machine's own programs, run by its shell.
std::string Shell(const std::string& command) {
    return RunOracle(command, ".").out;
}

// The real path of the directory quarn runs in, as its messages begin.
std::string ShownDir(const std::string& dir) {
    return fs::canonical(dir).string() + kSep;
}

void Write(const std::string& dir, const std::string& name, const std::string& text) {
    fs::path p = fs::path(dir) / name;
    fs::create_directories(p.parent_path());
    WriteBytes(p.string(), text);
}

// Reads a language file with Python's struct, and gives each entry the bucket
// that an independent implementation of the table's hash assigns it.
struct LanEntry {
    int bucket;
    std::string name, text;
};
struct LanFile {
    bool valid = false;
    std::vector<LanEntry> entries;
};

const char* const kLanReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, version, count = struct.unpack_from('<III', data, 0)
if magic != 0x004E414C or version != 1:
    print('bad header'); sys.exit(1)
def bucket(name):
    h = 0
    for b in name:
        c = b - 256 if b >= 128 else b
        if 65 <= c <= 90: c += 32
        h = (h * 33 + c) % (1 << 32)
    return h % 17
off = 12
for i in range(count):
    (n,) = struct.unpack_from('<I', data, off); name = data[off + 4:off + 4 + n]; off += 4 + n
    (m,) = struct.unpack_from('<I', data, off); text = data[off + 4:off + 4 + m]; off += 4 + m
    print(bucket(name), name.hex() or '-', text.hex() or '-')
print('end' if off == len(data) else 'trailing bytes')
)";

std::string FromHex(const std::string& h) {
    std::string r;
    if (h == "-") return r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return r;
}

LanFile ReadLan(const std::string& path) {
    std::string script = fs::path(path).parent_path().generic_string() + "/lan_reader.py";
    WriteBytes(script, kLanReader);
    std::istringstream lines(Shell("python3 '" + script + "' '" + path + "'"));
    LanFile f;
    for (std::string line; std::getline(lines, line);) {
        if (line == "end") {
            f.valid = true;
            break;
        }
        std::istringstream w(line);
        LanEntry e;
        std::string name, text;
        if (!(w >> e.bucket >> name >> text)) break;
        e.name = FromHex(name);
        e.text = FromHex(text);
        f.entries.push_back(e);
    }
    return f;
}

// The files that a run left beside output besides output itself: temporary
// outputs, whatever their names.
std::set<std::string> Leftovers(const std::string& dir, const std::string& output) {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name != output && name.starts_with(output)) found.insert(name);
    }
    return found;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

const std::string kUsage = "use Quarn language_version_ini [check_file_ini]\n";
// The help: the usage line, then a line for each argument and option.
const std::string kHelp =
    kUsage +
    "  language_version_ini  INI file whose [Quarn] section names the inputs and the language "
    "file\n"
    "  check_file_ini        INI file whose [CheckQuarn] section drives the cross-check of "
    "\"translate\" strings\n" +
#ifdef _WIN32
    "  --help, -h, /?        print this help and exit\n"
#else
    "  --help, -h            print this help and exit\n"
#endif
    + "  --version             print the program's name and version and exit\n";
// The warning of an INI file that names no input.
std::string NoInputs(const std::string& ini) {
    return ini + "(0) : warning C0000: no 'Input' key in section [Quarn]: the language file holds "
                 "only the empty entry\n";
}
const std::string kNoInputs = NoInputs("q.ini");

TEST(QuarnRun, UsageAndEmptyRun) {
    std::string dir = TestDir("quarn_empty");
    QuarnResult r = RunQuarn(dir, {});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, kUsage);
    // Asked for, the usage is no failure; an INI file of that name is not
    // read, and what follows the option does not count.
    Write(dir, "-h", "[Quarn]\noutput=never\n");
    Write(dir, "--version", "[Quarn]\noutput=never\n");
    struct {
        std::vector<std::string> args;
        std::string out;
    } asked[] = {
        {{"--help"}, kHelp},
        {{"-h"}, kHelp},
        {{"-h", "--version"}, kHelp},
        {{"--version"}, "quarn 1.0\n"},
        {{"--version", "-h"}, "quarn 1.0\n"},
#ifdef _WIN32
        {{"/?"}, kHelp},
#endif
    };
    for (const auto& a : asked) {
        r = RunQuarn(dir, a.args);
        EXPECT_EQ(r.code, 0) << a.args[0];
        EXPECT_EQ(r.out, a.out) << a.args[0];
    }
    EXPECT_FALSE(fs::exists(dir + "/never.lan"));
    // Every line of the help but the usage names an option or an argument
    // of the usage line.
    for (const std::string& line : SplitLines(kHelp.substr(kUsage.size()))) {
        std::string first = line.substr(2, line.find(' ', 2) - 2);
        if (first.ends_with(",")) first.pop_back();
        EXPECT_TRUE(first.starts_with("--") || kUsage.find(first) != std::string::npos) << line;
    }

    // Only the output: the empty entry alone, replacing an old file, and a
    // warning that says so.
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "lang.lan", std::string(100, 'o'));
    r = RunQuarn(dir, {"q.ini"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kNoInputs);
    EXPECT_EQ(ReadBytes(dir + "/lang.lan"),
              std::string("LAN\0\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0", 20));
}

TEST(QuarnRun, CompilesInputsInOrder) {
    std::string dir = TestDir("quarn_compile");
    // Index files under a prefix, gaps in the numbering, a directory for the output.
    Write(dir, "q.ini",
          "[Other]\nInput1=wrong\n[Quarn]\noutput = out\\lang\nindex=idx\\\nInput0=units\n"
          "Input3=\nInput5=msgs\nInput999=\"last\"\nInput1000=never\n");
    std::string units, unitsIdx;
    std::vector<std::string> inserted = {""};
    for (int i = 0; i < 40; ++i) {
        std::string name = "Item" + std::to_string(i);
        unitsIdx += name + "\n";
        units += "item " + name + " \"text " + std::to_string(i) + "\"\n";
        inserted.push_back(name);
    }
    unitsIdx += "Spare\nGreeting\n";
    units += "message Greeting\n{\nHello <%1>,\n  dear   friend\n}\n";
    inserted.push_back("Greeting");
    Write(dir, "units.txt", units);
    Write(dir, "idx/units.idx", unitsIdx);
    Write(dir, "msgs.txt", "message formated greeting\n{\nHi\n\tthere < >\n}\n");
    Write(dir, "idx/msgs.idx", "Greeting\n");
    Write(dir, "last.txt", "item Last \"<<>end<>>\"\r\n");
    Write(dir, "idx/last.idx", "Last\r\n");
    Write(dir, "never.txt", "broken");
    inserted.push_back("Last");

    QuarnResult r = RunQuarn(dir, {"q.ini"});
    EXPECT_EQ(r.code, 0);
    std::string shown = ShownDir(dir);
    // Input1000 is beyond the keys read: named as one that means nothing.
    EXPECT_EQ(r.out, "q.ini(10) : warning C0000: unknown key 'Input1000' in section [Quarn]\n"
                     "\nProcessing: 'units.txt'...\n" +
                         shown +
                         "units.txt(45) : error C0000: Spare not found\n"
                         "\nProcessing: 'msgs.txt'...\n"
                         "\nProcessing: 'last.txt'...\n");

    LanFile lan = ReadLan(dir + "/out/lang.lan");
    ASSERT_TRUE(lan.valid);
    std::map<std::string, std::string> entries;
    for (const auto& e : lan.entries)
        entries[e.name] = e.text;
    EXPECT_EQ(lan.entries.size(), inserted.size());
    EXPECT_EQ(entries[""], "");
    EXPECT_EQ(entries["Item7"], "text 7");
    EXPECT_EQ(entries["Greeting"], "Hi\n there \x7f"); // replaced, keeping its first spelling
    EXPECT_EQ(entries["Last"], "<end>");
    // Bucket by bucket, the newest entry of a bucket first.
    std::vector<std::pair<int, int>> expected;
    for (size_t i = 0; i < inserted.size(); ++i) {
        auto at = std::find_if(lan.entries.begin(), lan.entries.end(),
                               [&](const LanEntry& e) { return e.name == inserted[i]; });
        ASSERT_NE(at, lan.entries.end()) << inserted[i];
        expected.push_back({at->bucket, -static_cast<int>(i)});
    }
    std::sort(expected.begin(), expected.end());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(lan.entries[k].name, inserted[-expected[k].second]) << k;
}

// File contents that stand for what is no regular file.
const std::string kFifo = "<fifo>", kDevice = "<device>", kDirectory = "<directory>";

// False when this system has no such thing to make (FIFOs and links to
// devices are POSIX ones).
bool WriteOrMake(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    if (text == kFifo || text == kDevice) {
#ifdef _WIN32
        return false;
#else
        if (text == kDevice) {
            fs::create_symlink("/dev/zero", path);
            return true;
        }
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
#endif
    } else if (text == kDirectory) {
        fs::create_directories(path);
    } else {
        Write(dir, name, text);
    }
    return true;
}

const std::string kTooLong = "line too long (more than 4096 characters)\n";

// What quarn says of a UTF-16 file, and such text (ASCII only) with its mark.
const std::string kUtf16Message =
    "the file is UTF-16 text; it must be single-byte text (ASCII, the Windows code page, or "
    "UTF-8 with or without its mark)";
const std::string kUtf16Le = "\xFF\xFE";
std::string Utf16Le(const std::string& ascii) {
    std::string wide;
    for (char c : ascii)
        wide += std::string{c, '\0'};
    return wide;
}

TEST(QuarnRun, FailingInputs) {
    std::string dir = TestDir("quarn_fail");
    std::string shown = ShownDir(dir);
    struct {
        const char* what;
        std::map<std::string, std::string> files;
        std::string out;
    } cases[] = {
        {"second input fails",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", "A\n"}, {"b.txt", "item B x\n"}, {"b.idx", "B\n"}},
         "\nProcessing: 'a.txt'...\n\nProcessing: 'b.txt'...\n" + shown +
             "b.txt(1) : error C0000: extected '\"'\n"},
        {"source missing",
         {{"a.idx", "A\n"}},
         "Can't open file a.txt" + Because(ENOENT) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(0) : error C0000: canot open file " + shown + "a.txt\n"},
        {"source empty",
         {{"a.txt", ""}, {"a.idx", "A\n"}},
         "Can't open file a.txt\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(0) : error C0000: canot open file " + shown + "a.txt\n"},
        // Only regular files are read: a FIFO would block, a device never end.
        {"source a FIFO",
         {{"a.txt", kFifo}, {"a.idx", "A\n"}},
         "Can't open file a.txt" + Because(EINVAL) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(0) : error C0000: canot open file " + shown + "a.txt\n"},
        {"source a device",
         {{"a.txt", kDevice}, {"a.idx", "A\n"}},
         "Can't open file a.txt" + Because(EINVAL) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(0) : error C0000: canot open file " + shown + "a.txt\n"},
        {"source a directory",
         {{"a.txt", kDirectory}, {"a.idx", "A\n"}},
         "Can't open file a.txt" + Because(EISDIR) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(0) : error C0000: canot open file " + shown + "a.txt\n"},
        {"index a FIFO",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", kFifo}},
         "Can't open file a.idx" + Because(EINVAL) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(1) : error C0000: 'A' undefined\n"},
        {"index a device",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", kDevice}},
         "Can't open file a.idx" + Because(EINVAL) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(1) : error C0000: 'A' undefined\n"},
        {"index missing",
         {{"a.txt", "item A \"x\"\n"}},
         "Can't open file a.idx" + Because(ENOENT) + "\n\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(1) : error C0000: 'A' undefined\n"},
        // UTF-16 text, as some editors on Windows save it: said in one line.
        {"source UTF-16, little-endian",
         {{"a.txt", kUtf16Le + Utf16Le("item A \"x\"\n")}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(0) : error C0000: " + kUtf16Message + "\n"},
        {"source UTF-16, big-endian",
         {{"a.txt", "\xFE\xFF"}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(0) : error C0000: " + kUtf16Message + "\n"},
        {"index UTF-16, little-endian",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", kUtf16Le + Utf16Le("A\n")}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.idx(0) : error C0000: " + kUtf16Message + "\n"},
        {"index UTF-16, big-endian, and the source too",
         {{"a.txt", kUtf16Le + Utf16Le("item A \"x\"\n")}, {"a.idx", "\xFE\xFF\0A\0\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.idx(0) : error C0000: " + kUtf16Message + "\n"},
        {"index error",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", "A\n// x\nA-b\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.idx(3) : error C0000: invalid identifier\n"},
        {"formated message unclosed",
         {{"a.txt", "message formated A\n{\nx\n"}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown +
             "a.txt(3) : error C0000: unexpected end of file\n\n"},
        // A line beyond the 4096 characters of the buffer is named as such,
        // at its own line, not cut into pieces that fail as something else.
        {"item line too long",
         {{"a.txt", "item A \"x\"\n\n// note\nitem B \"" + std::string(5000, 'y') + "\"\n"},
          {"a.idx", "A\nB\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(4) : error C0000: " + kTooLong},
        {"first line too long",
         {{"a.txt", "item A \"" + std::string(4089, 'y') + "\""}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(1) : error C0000: " + kTooLong},
        {"index line too long",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", "A\n" + std::string(4097, 'B') + "\nC\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.idx(2) : error C0000: " + kTooLong},
        {"index line too long, as a duplicate",
         {{"a.txt", "item A \"x\"\n"}, {"a.idx", std::string(8192, 'A') + "\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.idx(1) : error C0000: " + kTooLong},
        {"message text line too long",
         {{"a.txt", "message A\n{\nshort\n" + std::string(6000, 'x') + "\n}\n"}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(4) : error C0000: " + kTooLong},
        {"message name line too long",
         {{"a.txt", "message A" + std::string(4200, 'x') + "\n{\nshort\n}\n"}, {"a.idx", "A\n"}},
         "\nProcessing: 'a.txt'...\n" + shown + "a.txt(1) : error C0000: " + kTooLong},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=a\nInput1=b\n");
        Write(dir, "lang.lan", "old");
        bool made = true;
        for (const auto& [name, text] : c.files)
            made = WriteOrMake(dir, name, text) && made;
        if (!made) continue;
        QuarnResult r = RunQuarn(dir, {"q.ini"});
        EXPECT_EQ(r.code, 255) << c.what;
        EXPECT_EQ(Reasonless(r.out), c.out) << c.what;
        // The old language file stays as it was, and nothing is left beside it.
        EXPECT_EQ(ReadBytes(dir + "/lang.lan"), "old") << c.what;
        EXPECT_EQ(Leftovers(dir, "lang.lan"), std::set<std::string>{}) << c.what;
    }
}

TEST(QuarnRun, MessagesShowRealPaths) {
    // Backslashes from the command line and the INI file still separate, and
    // every path shown is the real one: the current directory, then the
    // system's separator.
    std::string dir = TestDir("quarn_paths");
    std::string shown = ShownDir(dir);
    Write(dir, "conf/q.ini", "[Quarn]\noutput=out\\lang\nindex=idx\\\nInput0=sub\\a\n");
    Write(dir, "sub/a.txt", "item A \"x\"\nitem B \"y\n");
    Write(dir, "idx/sub/a.idx", "A\nB\n");
    QuarnResult r = RunQuarn(dir, {"conf\\q.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, Native("\nProcessing: 'sub/a.txt'...\n" + shown +
                            "sub/a.txt(2) : error C0000: extected quoted string\n"));

    Write(dir, "idx/sub/a.idx", "A\nB-1\n");
    r = RunQuarn(dir, {"conf\\q.ini"});
    EXPECT_EQ(r.out, Native("\nProcessing: 'sub/a.txt'...\n" + shown +
                            "idx/sub/a.idx(2) : error C0000: invalid identifier\n"));

    Write(dir, "idx/sub/a.idx", "A\n");
    fs::remove(dir + "/sub/a.txt");
    r = RunQuarn(dir, {"conf\\q.ini"});
    EXPECT_EQ(Reasonless(r.out),
              Native("Can't open file sub/a.txt" + Because(ENOENT) +
                     "\n\nProcessing: 'sub/a.txt'...\n" + shown +
                     "sub/a.txt(0) : error C0000: canot open file " + shown + "sub/a.txt\n"));

    Write(dir, "conf/q.ini", "[Quarn]\nindex=x\n");
    r = RunQuarn(dir, {"conf\\q.ini"});
    EXPECT_EQ(r.out, Native("conf/q.ini(0) : error C0000: no 'output' in section [Quarn]\n"));
    EXPECT_EQ(Reasonless(RunQuarn(dir, {"conf\\none.ini"}).out),
              Native("Can't open file conf/none.ini" + Because(ENOENT) + "\n"));
}

TEST(QuarnRun, BadIniFiles) {
    std::string dir = TestDir("quarn_ini_bad");
    QuarnResult r = RunQuarn(dir, {"nothere.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(Reasonless(r.out), "Can't open file nothere.ini" + Because(ENOENT) + "\n");
    for (const std::string& special : {kFifo, kDevice, kDirectory}) {
        fs::remove_all(dir + "/special.ini");
        if (!WriteOrMake(dir, "special.ini", special)) continue;
        r = RunQuarn(dir, {"special.ini"});
        EXPECT_EQ(r.code, 255) << special;
        EXPECT_EQ(Reasonless(r.out), "Can't open file special.ini" +
                                         Because(special == kDirectory ? EISDIR : EINVAL) + "\n")
            << special;
    }
#ifdef _WIN32
    // The system's FIFO, a named pipe, is no INI file either.
    const std::string pipe = MakeNamedPipe("ini");
    ASSERT_FALSE(pipe.empty());
    r = RunQuarn(dir, {pipe});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(Reasonless(r.out), "Can't open file " + pipe + "\n");
#endif

    Write(dir, "q.ini", "[Quarn]\nindex=x\n");
    r = RunQuarn(dir, {"q.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "q.ini(0) : error C0000: no 'output' in section [Quarn]\n");
    EXPECT_FALSE(fs::exists(dir + "/.lan"));

    // A value that does not fit the 260-byte buffer is refused, not cut.
    std::string longName(300, 'n');
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput7=" + longName + "\n");
    Write(dir, longName.substr(0, 259) + ".txt", "item A \"x\"\n");
    r = RunQuarn(dir, {"q.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "q.ini(0) : error C0000: value of 'Input7' in section [Quarn] is too long\n");
    EXPECT_FALSE(fs::exists(dir + "/lang.lan"));
    std::string longest = std::string(128, 'o') + "\\" + std::string(130, 'p');
    Write(dir, "q.ini", "[Quarn]\noutput=" + longest + "\n");
    r = RunQuarn(dir, {"q.ini"});
    // Windows' own limit on a path's length holds for the whole path.
    bool fits = !kShortPathsOnly || fs::absolute(dir).string().size() + longest.size() + 5 < 260;
    EXPECT_EQ(r.code, fits ? 0 : 255);
    EXPECT_EQ(fs::exists(dir + "/" + std::string(128, 'o') + "/" + std::string(130, 'p') + ".lan"),
              fits);
}

TEST(QuarnRun, UnwritableLanguageFile) {
    std::string dir = TestDir("quarn_unwritable");
    Write(dir, "blocker", "a file where a directory should be");
    Write(dir, "q.ini", "[Quarn]\noutput=blocker\\lang\n");
    QuarnResult r = RunQuarn(dir, {"q.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(Reasonless(r.out), kNoInputs + std::string("Can't create file blocker") + kSep +
                                     "lang.lan" + Because(ENOTDIR) + "\n");

    // The language file is complete before the cross-check; a failure to
    // write it (here: no room at all) is reported, leaves no file, and the
    // check still runs.
    if (!kRunnerLimitsFileSize) return;
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\n");
    r = RunQuarn(dir, {"q.ini", "c.ini"}, 0);
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, kNoInputs + "Can't write file lang.lan" + Because(EFBIG) +
                         "\n\nReading strings from source files...\n\nComparing strings...\n"
                         "Unlinked \"translate*\" strings in source files:\n"
                         "\nUnlinked \"translate*\" strings in translate files:\n"
                         "Can't write file report.txt" +
                         Because(EFBIG) + "\n");
    EXPECT_FALSE(fs::exists(dir + "/lang.lan"));
    EXPECT_EQ(Leftovers(dir, "lang.lan"), std::set<std::string>{});
}

#ifndef _WIN32 // no limit on the size of written files there
// The language file appears under its name only once it is complete: a run
// cut short by the file size limit leaves the old one as it was. Its write
// fails with the system's reason also where the limit's signal would end the
// program (quarn ignores it), so that no temporary file is left either.
TEST(QuarnRun, RunCutShortKeepsTheOldLanguageFile) {
    std::string dir = TestDir("quarn_cut");
    std::string source, index;
    for (int i = 0; i < 3000; ++i) {
        source += "item Name" + std::to_string(i) + " \"" + std::string(40, 't') + "\"\n";
        index += "Name" + std::to_string(i) + "\n";
    }
    Write(dir, "t.txt", source);
    Write(dir, "t.idx", index);
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    const std::string lan = dir + "/lang.lan";
    ASSERT_EQ(RunQuarn(dir, {"q.ini"}).code, 0);
    LanFile whole = ReadLan(lan);
    EXPECT_TRUE(whole.valid);
    EXPECT_EQ(whole.entries.size(), 3001u);
    EXPECT_EQ(Leftovers(dir, "lang.lan"), std::set<std::string>{});
    const long size = static_cast<long>(fs::file_size(lan));
    for (long limit : {0L, 4096L, size / 2, size - 1}) {
        for (bool ends : {true, false}) {
            std::string what = std::to_string(limit) + (ends ? " (signal)" : " (failed write)");
            Write(dir, "lang.lan", "old");
            const std::set<std::string> before = Leftovers(dir, "lang.lan");
            RunOptions options;
            options.fileSizeLimit = limit;
            options.limitEndsProgram = ends;
            ::RunResult r = RunProgram(QUARN_EXE, {"q.ini"}, dir, options);
            EXPECT_EQ(r.status, 255) << what << "\n" << r.out;
            EXPECT_EQ(ReadBytes(lan), "old") << what;
            // The failed run removes its temporary file.
            EXPECT_EQ(Leftovers(dir, "lang.lan"), before) << what;
            EXPECT_TRUE(r.out.ends_with("Can't write file lang.lan" + Because(EFBIG) + "\n"))
                << what << r.out;
        }
    }
}
#endif

// A UTF-8 byte order mark, as editors on Windows write one, at the start of
// the INI files, a source or an index file changes nothing: the same
// language file and report, byte for byte. So does a line that fills the
// whole 4096-character buffer, trailing blanks and all.
TEST(QuarnRun, ByteOrderMarksAndFullLines) {
    std::string dir = TestDir("quarn_bom");
    const std::string bom = "\xEF\xBB\xBF";
    const std::string full = "item Full \"" + std::string(4096 - 12, 'f') + "\"";
    ASSERT_EQ(full.size(), 4096u);
    const std::map<std::string, std::string> files = {
        {"q.ini", "[Quarn]\noutput=lang\nInput0=a\n"},
        {"c.ini", "[CheckQuarn]\nOutput=report.txt\nPath0=src\nExtension0=*.cpp\n"},
        {"a.txt", "item A \"x\"\n" + full + " \t \nmessage B\n{\nb\n}\n"},
        {"a.idx", "A\nFull\nB\nUnused\n"},
        {"src/m.cpp", "f(\"translateA\"); f(\"translateMissing\");\n"},
    };
    auto run = [&](const std::set<std::string>& marked) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : files)
            Write(dir, name, (marked.count(name) ? bom : "") + text);
        QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
        return std::vector<std::string>{std::to_string(r.code), r.out, ReadBytes(dir + "/lang.lan"),
                                        ReadBytes(dir + "/report.txt")};
    };
    const std::vector<std::string> plain = run({});
    EXPECT_EQ(plain[0], "0");
    LanFile lan = ReadLan(dir + "/lang.lan");
    ASSERT_TRUE(lan.valid);
    EXPECT_EQ(lan.entries.size(), 4u); // the empty entry, A, Full and B
    EXPECT_NE(plain[3].find("translateMissing"), std::string::npos) << plain[3];
    for (const std::set<std::string>& marked : std::vector<std::set<std::string>>{
             {"q.ini"}, {"c.ini"}, {"a.txt"}, {"a.idx"}, {"q.ini", "c.ini", "a.txt", "a.idx"}}) {
        std::vector<std::string> got = run(marked);
        EXPECT_EQ(got, plain) << *marked.begin() << " (of " << marked.size() << ")";
    }
    // A source that is nothing but the mark is as empty as an empty one.
    Write(dir, "a.txt", bom);
    EXPECT_NE(RunQuarn(dir, {"q.ini"}).out.find("Can't open file a.txt\n"), std::string::npos);
}

#ifndef _WIN32 // the runs are started together by the build machine's shell
// Two runs writing one language file at once (as make -j may start them)
// each write a file of their own: the language file is then the whole one of
// either run, never a mixture, and no temporary file is left.
TEST(QuarnRun, TwoRunsWritingOneLanguageFile) {
    std::string dir = TestDir("quarn_two_runs");
    for (const char* run : {"a", "b"}) {
        std::string source, index;
        for (int i = 0; i < 3000; ++i) {
            std::string name = std::string(run) + std::to_string(i);
            source += "item " + name + " \"" + std::string(30, run[0]) + "\"\n";
            index += name + "\n";
        }
        Write(dir, std::string(run) + ".txt", source);
        Write(dir, std::string(run) + ".idx", index);
        Write(dir, std::string(run) + ".ini",
              std::string("[Quarn]\noutput=lang\nInput0=") + run + "\n");
        ASSERT_EQ(RunQuarn(dir, {std::string(run) + ".ini"}).code, 0);
        fs::rename(dir + "/lang.lan", dir + "/" + run + ".lan");
    }
    const std::string a = ReadBytes(dir + "/a.lan"), b = ReadBytes(dir + "/b.lan");
    ASSERT_NE(a, b);
    const std::string quarn = ToolShellCommand(QUARN_EXE) + " ";
    for (int round = 0; round < 4; ++round) {
        RunResult r = RunOracle(quarn + "a.ini >/dev/null & p=$!; " + quarn +
                                    "b.ini >/dev/null; b=$?; wait $p; echo $? $b",
                                dir);
        EXPECT_EQ(r.out, "0 0\n") << round;
        const std::string got = ReadBytes(dir + "/lang.lan");
        EXPECT_TRUE(got == a || got == b) << round << ": " << got.size() << " bytes";
        EXPECT_TRUE(ReadLan(dir + "/lang.lan").valid) << round;
        EXPECT_EQ(Leftovers(dir, "lang.lan"), std::set<std::string>{}) << round;
    }
}
#endif

std::string SortC(const std::vector<std::string>& lines, const std::string& dir) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    WriteBytes(dir + "/unsorted.txt", text);
    return Shell("LC_ALL=C sort '" + dir + "/unsorted.txt'");
}

TEST(QuarnRun, CrossCheck) {
    std::string dir = TestDir("quarn_check");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.idx", "translateY1\ntranslateH\nUnusedEntry\ntranslateNeverUsed\n");
    Write(dir, "t.txt",
          "item translateY1 \"y\"\nitem translateH \"h\"\nitem UnusedEntry \"u\"\n"
          "item translateNeverUsed \"n\"\n");
    Write(dir, "c.ini",
          "[CheckQuarn]\nOutput=out\\report.txt\nExtension0=*.cpp\nExtension2=*.h\nPath0=src\n"
          "ExcludeFile0=SRC/Excluded.CPP\nFile0=extra\\bare.txt\nFile0Quotas=no\n"
          "File1=extra/quoted.txt\nFile2=src\\excluded.cpp\nFile2Quotas=No\n");
    std::string longLine(5000, 'x');
    Write(dir, "src/z.cpp",
          "s(\"translateShared\");\n\n\n\n\n\n\n\nz(\"translateZ1\");\n" + longLine +
              "\"translateLong\"\n");
    Write(dir, "src/excluded.cpp", "\"translateExcluded\"\n");
    Write(dir, "src/a/x.cpp", "// nothing\nf(\"translateA%d\", \"translateShared\");\n");
    Write(dir, "src/a/h.h", "#define H \"translateH\"\n");
    Write(dir, "src/a/skip.txt", "\"translateNotScanned\"\n");
    Write(
        dir, "src/a/deep/y.cpp",
        "f(\"translateY1\", \"translateY2\"); g(\"translateUnclosed\n\"plain\" \"translateY1\"\n");
    Write(dir, "src/p%d/q.cpp", "\"translateP%s\"\n");
    ASSERT_TRUE(MakeDirectoryLink("..", dir + "/src/a/loop"));
    Write(dir, "extra/bare.txt", "x = \"translateMenuTitle\" // untranslated\n");
    Write(dir, "extra/quoted.txt", "\"translateQ\" and translateNotQuoted\n");

    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0);
    // Every place a real path, whichever separator the INI file used.
    const std::string sourceList = "Unlinked \"translate*\" strings in source files:\n" +
                                   Native("extra/bare.txt(1): \"translateMenuTitle\"\"\n"
                                          "extra/bare.txt(1): \"translated\"\n"
                                          "extra/quoted.txt(1): \"translateQ\"\n"
                                          "src/a/deep/y.cpp(1): \"translateY2\"\n"
                                          "src/a/x.cpp(2): \"translateA%d\"\n"
                                          "src/p%d/q.cpp(1): \"translateP%s\"\n"
                                          "src/z.cpp(1): \"translateShared\"\n"
                                          "src/z.cpp(10): \"translateLong\"\n"
                                          "src/z.cpp(9): \"translateZ1\"\n");
    std::string report = ReadBytes(dir + "/out/report.txt");
    std::string reportLf;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\n') {
            EXPECT_TRUE(i > 0 && report[i - 1] == '\r') << "bare LF at " << i;
        }
        if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') continue;
        reportLf += report[i];
    }
    ASSERT_EQ(reportLf.substr(0, sourceList.size()), sourceList);
    std::string tableHeader = "\nUnlinked \"translate*\" strings in translate files:\n";
    ASSERT_EQ(reportLf.substr(sourceList.size(), tableHeader.size()), tableHeader);
    std::vector<std::string> tableLines =
        SplitLines(reportLf.substr(sourceList.size() + tableHeader.size()));

    // The table list follows the table's order, which the language file shows.
    std::vector<std::string> expectedTable;
    for (const auto& e : ReadLan(dir + "/lang.lan").entries)
        if (e.name == "UnusedEntry" || e.name == "translateNeverUsed")
            expectedTable.push_back("\"" + e.name + "\"");
    EXPECT_EQ(tableLines, expectedTable);

    EXPECT_EQ(r.out, "\nProcessing: 't.txt'...\n"
                     "\nReading strings from source files...\nsrc ............\n" +
                         Native("extra/bare.txt\nextra/quoted.txt\nsrc/excluded.cpp\n") +
                         "\nComparing strings...\n" + reportLf +
                         "...9 unlinked \"translate*\" strings in source files\n"
                         "...2 unlinked \"translate*\" strings in translate files\n");

    // Independent oracles: the report order is that of a byte-wise sort, and
    // the strings found are those grep finds in the files scanned.
    std::vector<std::string> sourceLines = SplitLines(sourceList);
    sourceLines.erase(sourceLines.begin());
    EXPECT_EQ(SortC(sourceLines, dir), sourceList.substr(sourceList.find('\n') + 1));
    std::string quoted = Shell("cd '" + dir +
                               "' && grep -ho '\"translate[^\"]*\"' src/z.cpp src/a/x.cpp "
                               "src/a/h.h src/a/deep/y.cpp 'src/p%d/q.cpp' extra/quoted.txt");
    std::string bare =
        Shell("cd '" + dir + "' && grep -ho 'translate[^[:blank:]]*' extra/bare.txt");
    std::set<std::string> grepped;
    for (const auto& s : SplitLines(quoted))
        grepped.insert(s.substr(1, s.size() - 2));
    for (const auto& s : SplitLines(bare))
        grepped.insert(s);
    std::set<std::string> found = {"translateY1", "translateH"}; // linked, so not listed
    for (const auto& l : sourceLines) {
        size_t q = l.find(": \"");
        found.insert(l.substr(q + 3, l.size() - q - 4));
    }
    EXPECT_EQ(found, grepped);
}

// A full disk and a read-only directory: the language file named with the
// system's reason, the old one kept as it was, and nothing left behind.
TEST(QuarnRun, FullOrReadOnlyFileSystemsGiveTheReason) {
    std::string dir = TestDir("quarn_scratch");
    Write(dir, "q.ini", "[Quarn]\noutput=mnt/lang\nInput0=a\n");
    std::string items;
    for (int i = 0; i < 3000; ++i)
        items += "item I" + std::to_string(i) + " \"text " + std::to_string(i) + "\"\n";
    Write(dir, "a.txt", items);
    std::string names;
    for (int i = 0; i < 3000; ++i)
        names += "I" + std::to_string(i) + "\n";
    Write(dir, "a.idx", names);
    for (auto kind : {ScratchMount::kFull, ScratchMount::kReadOnly}) {
        ScratchMount m(dir + "/mnt", kind, {{"lang.lan", "old"}});
        if (!m.Why().empty()) GTEST_SKIP() << m.Why();
        QuarnResult r = RunQuarn(dir, {"q.ini"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out, "\nProcessing: 'a.txt'...\n" +
                             std::string(kind == ScratchMount::kFull ? "Can't write file "
                                                                     : "Can't create file ") +
                             "mnt/lang.lan" +
                             Because(kind == ScratchMount::kFull ? ENOSPC : EROFS) + "\n");
        EXPECT_EQ(ReadBytes(dir + "/mnt/lang.lan"), "old");
        for (const auto& e : fs::directory_iterator(dir + "/mnt")) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name.starts_with("filler") || name == "lang.lan") << e.path();
        }
    }
    // A directory of the language file that cannot be made gives the reason
    // of its making.
    ScratchMount m(dir + "/mnt", ScratchMount::kReadOnly);
    if (!m.Why().empty()) GTEST_SKIP() << m.Why();
    Write(dir, "sub.ini", "[Quarn]\noutput=mnt/sub/lang\n");
    QuarnResult r = RunQuarn(dir, {"sub.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out,
              NoInputs("sub.ini") + "Can't create file mnt/sub/lang.lan" + Because(EROFS) + "\n");
}

TEST(QuarnRun, CrossCheckFailures) {
    std::string dir = TestDir("quarn_check_fail");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "blocker", "x");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=blocker\\report.txt\n");
    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 255); // the check failed; the language file is complete
    EXPECT_EQ(Reasonless(r.out), kNoInputs +
                                     "\nReading strings from source files...\n\nComparing "
                                     "strings...\nCan't create file " +
                                     Native("blocker/report.txt") + Because(ENOTDIR) + "\n");
    EXPECT_EQ(ReadBytes(dir + "/lang.lan").size(), 20u);

    r = RunQuarn(dir, {"q.ini", "nothere.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(Reasonless(r.out),
              kNoInputs + "Can't open file nothere.ini" + Because(ENOENT) + "\n");

    // No report file named: said of the INI file, before any tree is read.
    Write(dir, "n.ini", "[CheckQuarn]\nPath0=.\nExtension0=*.cpp\n");
    r = RunQuarn(dir, {"q.ini", "n.ini"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, kNoInputs + "n.ini(0) : error C0000: no 'Output' in section [CheckQuarn]\n");
    EXPECT_EQ(ReadBytes(dir + "/lang.lan").size(), 20u);

    // A third argument: no cross-check.
    r = RunQuarn(dir, {"q.ini", "c.ini", "more"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kNoInputs);
}

// The report replaces a link of its name, as the language file does: the
// link's target is never written.
TEST(QuarnRun, CrossCheckReportIsNotWrittenThroughALink) {
    std::string dir = TestDir("quarn_check_report_link");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=out/report.txt\n");
    Write(dir, "elsewhere/kept.txt", "kept\n");
    std::filesystem::create_directories(dir + "/out");
    std::error_code ec;
    std::filesystem::create_symlink("../elsewhere/kept.txt", dir + "/out/report.txt", ec);
    if (ec) GTEST_SKIP() << "no links here: " << ec.message();
    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadBytes(dir + "/elsewhere/kept.txt"), "kept\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/out/report.txt"));
    EXPECT_NE(ReadBytes(dir + "/out/report.txt").find("Unlinked"), std::string::npos);
    EXPECT_EQ(Leftovers(dir + "/out", "report.txt"), std::set<std::string>{});
}

// A tree whose directories lead on to the next by two links each: 2^24
// paths to the last one. Each directory is walked once, by its first path.
TEST(QuarnRun, CrossCheckWalksEachDirectoryOnce) {
    std::string dir = TestDir("quarn_check_links");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.idx", "translateLevel0\n");
    Write(dir, "t.txt", "item translateLevel0 \"zero\"\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\nExtension0=*.cpp\nPath0=real/d0\n");
    constexpr int kLevels = 25;
    for (int i = 0; i < kLevels; ++i) {
        std::string d = dir + "/real/d" + std::to_string(i);
        Write(d, "f.cpp", "\"translateLevel" + std::to_string(i) + "\"\n");
        if (i + 1 == kLevels) break;
        for (const char* link : {"a", "b"})
            ASSERT_TRUE(MakeDirectoryLink("../d" + std::to_string(i + 1), d + "/" + link));
    }
    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0);
    std::string expected = "Unlinked \"translate*\" strings in source files:\n";
    std::string path = "real/d0/";
    std::vector<std::string> lines;
    for (int i = 1; i < kLevels; ++i) {
        path += "a/";
        lines.push_back(Native(path + "f.cpp(1): \"translateLevel" + std::to_string(i) + "\"\n"));
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines)
        expected += l;
    expected += "\nUnlinked \"translate*\" strings in translate files:\n";
    // One dot for each file and for each directory entered: the links that
    // lead to a directory walked already are passed over.
    EXPECT_EQ(r.out, "\nProcessing: 't.txt'...\n\nReading strings from source files...\n" +
                         Native("real/d0") + " " + std::string(2 * kLevels - 1, '.') +
                         "\n\nComparing strings...\n" + expected +
                         "...24 unlinked \"translate*\" strings in source files\n"
                         "...0 unlinked \"translate*\" strings in translate files\n");
    // The language file written before the check stays.
    EXPECT_EQ(ReadLan(dir + "/lang.lan").entries.size(), 2u);
    // Under wine the links look like directories to the test's own clean-up,
    // which would walk all 2^24 paths: they go first, by the build machine.
    EXPECT_EQ(RunOracle("find real -type l -exec rm {} +", dir).status, 0);
}

// A NUL byte ends a string as the end of its line does, and the rest of the
// line is searched on: it is no line of its own, however long the line. A
// line that begins in one piece of the reader and runs on through the next
// ones keeps its start.
TEST(QuarnRun, CrossCheckWholeLines) {
    std::string dir = TestDir("quarn_check_nul");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "c.ini",
          "[CheckQuarn]\nOutput=report.txt\nFile0=long.txt\nFile1=short.txt\n"
          "File2=bare.txt\nFile2Quotas=No\nFile3=huge.txt\n");
    using namespace std::string_literals;
    Write(dir, "long.txt",
          "a\0"s + std::string(5000, 'b') + " \"translateSame\"\n\"translateLine2\"\n" +
              std::string(9000, 'c') + "\0\"translateCut\0\" \"translateLine3\"\n"s);
    Write(dir, "short.txt", "\0\"translateShort\"\n\"translateAfter\"\n"s);
    Write(dir, "bare.txt", "translateBare\0rest translateNext\n"s);
    Write(dir, "huge.txt",
          std::string(1048000, 'a') + "\n\"translateStart\" " + std::string(3 << 20, 'w') + "\n");
    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadBytes(dir + "/report.txt"),
              "Unlinked \"translate*\" strings in source files:\r\n"
              "bare.txt(1): \"translateBare\"\r\n"
              "bare.txt(1): \"translateNext\"\r\n"
              "huge.txt(2): \"translateStart\"\r\n"
              "long.txt(1): \"translateSame\"\r\n"
              "long.txt(2): \"translateLine2\"\r\n"
              "long.txt(3): \"translateLine3\"\r\n"
              "short.txt(1): \"translateShort\"\r\n"
              "short.txt(2): \"translateAfter\"\r\n"
              "\r\nUnlinked \"translate*\" strings in translate files:\r\n");
}

// Many files, handed to the threads in many batches: each string keeps the
// spelling and the place of its first occurrence in the order of the walk
// (a directory's files before its subdirectories, each by name), whichever
// thread read which file, and the report is sorted byte by byte, also where
// the walk's order is not that order and where paths share long beginnings.
TEST(QuarnRun, CrossCheckManyFilesKeepTheFirstOccurrence) {
    std::string dir = TestDir("quarn_check_many");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.idx", "translateRepeat3\n");
    Write(dir, "t.txt", "item translateRepeat3 \"r\"\n");
    // Keys of two and three digits.
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\nExtension10=*.cpp\nPath107=t\n");
    // In the order of the walk.
    std::vector<std::string> files;
    char name[64];
    for (int i = 0; i < 120; ++i) {
        snprintf(name, sizeof name, "t/b%03d.cpp", i);
        files.push_back(name);
    }
    for (int i = 0; i < 120; ++i) {
        snprintf(name, sizeof name, "t/a/a_name_that_all_of_them_share_%03d.cpp", i);
        files.push_back(name);
    }
    files.push_back("t/c/x.cpp"); // "c" is walked before "c(1)", which sorts first
    files.push_back("t/c(1)/x.cpp");
    std::sort(files.begin() + 120, files.begin() + 240);
    std::map<std::string, std::pair<std::string, std::string>> first; // folded: spelling, place
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> lines(14, "// nothing");
        std::string shared = "translateShared";
        if (i & 1) shared[9] = 's';
        if (i & 2) shared[10] = 'H';
        lines[0] = "f(\"" + shared + "\");";
        const std::string own = "translateOwn" + std::to_string(i);
        const size_t ownLine = 1 + i % 13; // lines 2 to 14: 10 sorts before 9
        lines[ownLine] = "g(\"" + own + "\", \"translateRepeat" + std::to_string(i % 7) + "\");";
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        Write(dir, files[i], text);
        auto note = [&](const std::string& s, size_t line) {
            std::string folded = s;
            for (char& c : folded)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            first.emplace(folded,
                          std::make_pair(s, Native(files[i]) + "(" + std::to_string(line) + ")"));
        };
        note(shared, 1); // 1 string, 242 of their own, 6 repeated ones unlinked
        note(own, ownLine + 1);
        note("translateRepeat" + std::to_string(i % 7), ownLine + 1);
    }
    std::vector<std::string> expected;
    for (const auto& [folded, found] : first)
        if (folded != "translaterepeat3")
            expected.push_back(found.second + ": \"" + found.first + "\"");
    std::sort(expected.begin(), expected.end());
    std::string report = "Unlinked \"translate*\" strings in source files:\r\n";
    for (const auto& l : expected)
        report += l + "\r\n";
    report += "\r\nUnlinked \"translate*\" strings in translate files:\r\n";

    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(ReadBytes(dir + "/report.txt"), report);
    EXPECT_NE(r.out.find("\n...249 unlinked \"translate*\" strings in source files\n"),
              std::string::npos)
        << r.out;
#ifndef _WIN32
    // The same on one core and on two.
    if (RunOracle("command -v taskset", dir).status != 0) GTEST_SKIP() << "no taskset";
    for (const char* cores : {"0", "0,1"}) {
        fs::remove(dir + "/report.txt");
        RunResult run = RunOracle(std::string("taskset -c ") + cores + " " +
                                      ToolShellCommand(QUARN_EXE) + " q.ini c.ini",
                                  dir);
        EXPECT_EQ(run.status, 0) << cores;
        EXPECT_EQ(run.out, r.out) << cores;
        EXPECT_EQ(ReadBytes(dir + "/report.txt"), report) << cores;
    }
#endif
}

#ifndef _WIN32
// A varied tree for the cross-check: nested directories, overlapping paths,
// excluded files, CR LF, lines longer than any buffer of the reader, files
// larger than one piece of it, stream headers, quotes and both search forms,
// and entries that cannot be read.
void WriteVariedTree(const std::string& dir) {
    using namespace std::string_literals;
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.idx", "translateKnown\ntranslateCommon\nNeverUsed\ntranslateUnused\n");
    Write(dir, "t.txt",
          "item translateKnown \"k\"\nitem translateCommon \"c\"\nitem NeverUsed \"n\"\n"
          "item translateUnused \"u\"\n");
    Write(dir, "c.ini",
          "[CheckQuarn]\nOutput=out/report.txt\nExtension0=*.cpp\nExtension1=*.h\n"
          "Path0=tree\nPath1=tree/sub\nExcludeFile0=TREE/skip/Excl.CPP\n"
          "File0=extra/bare.txt\nFile0Quotas=no\nFile1=extra/crlf.txt\nFile2=extra/none.txt\n");
    Write(dir, "tree/a.cpp",
          "// \"translateKnown\" and \"translateCommon\"\n"
          "f(\"translateA1\", \"translateA2\"); g(\"translateUnclosed\n"
          "\"translate\" \"\"translateQ\"\" 'translateNotQuoted'\n"
          "\"translateA%d%s\" \"translateCase\" \"TRANSLATEcase\" \"translatecase\"\n"
          "\"translateHigh\xc3\xa9\xff\" \"translateTab\tIn\"\n\n\n"
          "end \"translateLast\"");
    Write(dir, "tree/b.cpp", "\"translateA1\"\n\"translateB\"\n");
    Write(dir, "tree/crlf.cpp",
          "one\r\n\"translateCrLf1\"\r\n\r\n\"translateCr\rLone\" \"translateCrLf2\"\r\n"
          "\"translateEndsCr\"\r");
    std::string longLines;
    for (size_t n : {4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 12000u}) {
        longLines += std::string(n - 16, 'x') + "\"translateL" + std::to_string(n) + "\"\n";
        longLines += std::string(n, 'y') + "\n";
        longLines += std::string(4090, 'z') + "\"translateSpan" + std::to_string(n) + "\"\n";
    }
    Write(dir, "tree/long.cpp", longLines);
    // More than one piece of the reader (a mebibyte): lines across its
    // boundary, a CR LF split by it, and a long line across it.
    std::string big;
    for (int i = 0; big.size() < (1u << 20) - 40; ++i)
        big += "line " + std::to_string(i) + " \"translateBig" + std::to_string(i % 7) + "\"\r\n";
    big += "\"translateBeforeSplit\" ";
    big.resize((1u << 20) - 1, '-');
    big += "\r\n\"translateAfterSplit\"\r\n";
    big += std::string(3u << 20, 'w') + "\"translateHuge\"\r\n" + std::string(1u << 20, 'v') +
           "\"translateTail\"";
    Write(dir, "tree/sub/big.cpp", big);
    Write(dir, "tree/sub/x.h", "#define X \"translateX\" \"translateKnown\"\n");
    Write(dir, "tree/sub/deeper/y.cpp", "\n\n\"translateY\"\n");
    Write(dir, "tree/sub/deeper/y.txt", "\"translateNotAPattern\"\n");
    Write(dir, "tree/skip/excl.cpp", "\"translateExcluded\"\n");
    Write(dir, "tree/skip/kept.cpp", "\"translateKept\"\n");
    Write(dir, "tree/empty.cpp", "");
    Write(dir, "tree/bom.cpp", "\xef\xbb\xbf\"translateBom\"\n");
    // A stream header before the text, and one that claims more than the file.
    Write(dir, "tree/header.cpp",
          "\xff\xa1\xd0\x08\x03"
          "abc\"translateAfterHeader\"\n\"translateH2\"\n"s);
    Write(dir, "tree/header2.cpp",
          "\xff\xa1\xd0\x38\x03"
          "abc1234\"translateCut\"\n"s);
    Write(dir, "tree/dir.cpp/inner.cpp", "\"translateInDirCpp\"\n");
    ASSERT_TRUE(MakeDirectoryLink("..", dir + "/tree/sub/loop"));
    fs::create_symlink("nowhere.cpp", dir + "/tree/dangling.cpp");
    ASSERT_EQ(mkfifo((dir + "/tree/fifo.cpp").c_str(), 0644), 0);
    Write(dir, "extra/bare.txt",
          "x = \"translateMenu\" // untranslated\r\n\ttranslateTabbed\tnext translate\n"
          "translatetranslateTwice translateEnd");
    Write(dir, "extra/crlf.txt", "\"translateExtra\"\r\n");
}

// The report and the console of that tree, as the reader that took one line
// at a time wrote them.
TEST(QuarnRun, CrossCheckReportUnchanged) {
    std::string dir = TestDir("quarn_check_varied");
    WriteVariedTree(dir);
    QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
    EXPECT_EQ(r.code, 0);
    const std::string fixture = std::string(TEST_SOURCE_DIR) + "/quarn/data/";
    EXPECT_EQ(r.out, ReadBytes(fixture + "varied_tree_console.txt"));
    EXPECT_EQ(ReadBytes(dir + "/out/report.txt"), ReadBytes(fixture + "varied_tree_report.txt"));

    // On one core the files are scanned one after the other, with the same result.
    if (RunOracle("command -v taskset", dir).status != 0) GTEST_SKIP() << "no taskset";
    fs::remove_all(dir + "/out");
    // The first of the cores this test may use, which need not be core 0.
    RunResult one = RunOracle("taskset -c \"$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')\" " +
                                  ToolShellCommand(QUARN_EXE) + " q.ini c.ini",
                              dir);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, ReadBytes(fixture + "varied_tree_console.txt"));
    EXPECT_EQ(ReadBytes(dir + "/out/report.txt"), ReadBytes(fixture + "varied_tree_report.txt"));
}
#endif // the tree holds a FIFO, which Windows does not have

#ifndef _WIN32 // FIFOs, devices and signals
// The language file and the report are written only as files: a FIFO or a
// device of their name is refused with the system's reason and stays as it
// was, and the run fails; a link of their name is replaced by the file, and
// what it led to is left.
TEST(QuarnRun, OutputsThatAreNoFilesAreRefused) {
    std::string dir = TestDir("quarn_nofile");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\n");
    Write(dir, "kept", "old");
    const std::string checked = "\nReading strings from source files...\n\nComparing strings...\n";
    const std::string emptyReport = "Unlinked \"translate*\" strings in source files:\n"
                                    "\nUnlinked \"translate*\" strings in translate files:\n"
                                    "...0 unlinked \"translate*\" strings in source files\n"
                                    "...0 unlinked \"translate*\" strings in translate files\n";
    const std::string noInput = "q.ini(0) : warning C0000: no 'Input' key in section [Quarn]: the "
                                "language file holds only the empty entry\n";
    bool devices = geteuid() == 0;
    struct Case {
        std::string output; // lang.lan or report.txt
        std::string kind;   // fifo, device or link
    };
    std::vector<Case> cases;
    for (std::string output : {"lang.lan", "report.txt"})
        for (std::string kind : {"fifo", "device", "link"})
            if (kind != "device" || devices) cases.push_back({output, kind});
    for (const Case& c : cases) {
        std::string what = c.output + " as a " + c.kind;
        const std::string path = dir + "/" + c.output;
        fs::remove(dir + "/lang.lan");
        fs::remove(dir + "/report.txt");
        if (c.kind == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << what;
        } else if (c.kind == "device") {
            ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << what;
        } else {
            fs::create_symlink("kept", path);
        }
        QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
        std::string refusal = "Can't create file " + c.output + Because(EINVAL) + "\n";
        if (c.kind == "link") {
            EXPECT_EQ(r.code, 0) << what;
            EXPECT_EQ(r.out, noInput + checked + emptyReport) << what;
            EXPECT_EQ(FileKind(path), "file") << what;
            EXPECT_EQ(ReadBytes(dir + "/kept"), "old") << what;
        } else {
            EXPECT_EQ(r.code, 255) << what;
            // A language file that cannot be written does not stop the check.
            EXPECT_EQ(r.out, noInput + (c.output == "lang.lan" ? refusal + checked + emptyReport
                                                               : checked + refusal))
                << what;
            EXPECT_EQ(FileKind(path), c.kind) << what;
        }
        // The language file is whole wherever the report failed.
        if (c.output == "report.txt") {
            EXPECT_EQ(ReadBytes(dir + "/lang.lan").size(), 20u) << what;
        }
        EXPECT_EQ(Leftovers(dir, c.output), std::set<std::string>{}) << what;
    }
    if (!devices) GTEST_SKIP() << "the device cases need root (mknod)";
}

// Interrupted during its cross-check (Ctrl-C, kill, a closed terminal), quarn
// ends by the signal and leaves no temporary file; the old report stays.
// The signal is sent once the language file's temporary file is there; a
// run that ended before it came is tried again.
TEST(QuarnRun, InterruptedCheckLeavesNoTemporaryFile) {
    std::string dir = TestDir("quarn_interrupted");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.txt", "item Name \"text\"\n");
    Write(dir, "t.idx", "Name\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\nPath0=src\nExtension0=*.cpp\n");
    for (int i = 0; i < 4000; ++i)
        Write(dir, "src/d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".cpp",
              std::string(2000, ' ') + "f(\"translateName\"); g(\"translateX" + std::to_string(i) +
                  "\");\n");
    auto temporary = [&dir] {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.ends_with(".tmp~")) return true;
        }
        return false;
    };
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string what = strsignal(sig);
        int status = 0;
        bool sent = RunUntilSignalled(
            QUARN_EXE, {"q.ini", "c.ini"}, dir, sig,
            [&] {
                Write(dir, "report.txt", "old");
                fs::remove(dir + "/lang.lan");
            },
            temporary, &status);
        ASSERT_TRUE(sent) << what << ": every run ended before its signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << what << ": " << status;
        EXPECT_FALSE(temporary()) << what;
        EXPECT_EQ(ReadBytes(dir + "/report.txt"), "old") << what;
        // Never a language file cut short.
        if (fs::exists(dir + "/lang.lan")) {
            EXPECT_TRUE(ReadLan(dir + "/lang.lan").valid) << what;
        }
    }
}
#endif

} // namespace

// What the INI files hold that quarn does not read is named, with the file
// and the key's line; the keys it reads are never warned, in any letter
// case. A check path that names no directory fails the check, and only it:
// the language file is in place.
TEST(QuarnRun, IniKeysItDoesNotRead) {
    std::string dir = TestDir("quarn_ini_keys");
    const std::string unknownQuarn = " : warning C0000: unknown key '";
    struct {
        const char* what;
        std::string ini, check;
        std::string out; // before the compile's own lines, or all of it with no input
        int code;
    } cases[] = {
        {"misspelt input", "[Quarn]\noutput=lang\nInpt0=a\n", "",
         "q.ini(3) : warning C0000: unknown key 'Inpt0' in section [Quarn]\n" + kNoInputs, 0},
        {"numbers not read",
         "[Quarn]\noutput=lang\nInput0=a\n; a comment\nInput07=a\nInput1000=a\nInput-1=a\nInput=a\n"
         "Input0x=a\n",
         "",
         "q.ini(5) : warning C0000: unknown key 'Input07' in section [Quarn]\n"
         "q.ini(6) : warning C0000: unknown key 'Input1000' in section [Quarn]\n"
         "q.ini(7) : warning C0000: unknown key 'Input-1' in section [Quarn]\n"
         "q.ini(8) : warning C0000: unknown key 'Input' in section [Quarn]\n"
         "q.ini(9) : warning C0000: unknown key 'Input0x' in section [Quarn]\n",
         0},
        // Other sections, a key without a value and a later section of the
        // same name are nobody's keys to warn of; the first [Quarn] is read.
        {"the keys read, in other letter case",
         "[Other]\nInpt0=x\n[QUARN]\nOUTPUT=lang\nINDEX=\niNpUt999=a\ninput5=\n[quarn]\nbad=1\n",
         "", "", 0},
        {"check keys in other letter case", "[Quarn]\noutput=lang\nInput0=a\n",
         "[checkquarn]\noutput=r.txt\nEXTENSION0=*.c\npath0=src\nexcludefile0=x\nFILE0=f.txt\n"
         "file0quotas=no\nFile5Quotas=no\n",
         "", 0},
        {"misspelt check keys", "[Quarn]\noutput=lang\nInput0=a\n",
         "[CheckQuarn]\nOutput=r.txt\nExtenson0=*.c\nPath0=src\nPaths1=src\n",
         "c.ini(3) : warning C0000: unknown key 'Extenson0' in section [CheckQuarn]\n"
         "c.ini(5) : warning C0000: unknown key 'Paths1' in section [CheckQuarn]\n"
         "c.ini(4) : warning C0000: no 'Extension' key in section [CheckQuarn]: no file of the "
         "paths is searched\n",
         0},
        {"a missing path and a file as a path", "[Quarn]\noutput=lang\nInput0=a\n",
         "[CheckQuarn]\nOutput=r.txt\nExtension0=*.c\nPath0=src\nPath1=nodir\nPath2=f.txt\n",
         "c.ini(5) : error C0000: Path1 'nodir' does not exist\n"
         "c.ini(6) : error C0000: Path2 'f.txt' is not a directory\n",
         255},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        Write(dir, "a.txt", "item A \"x\"\n");
        Write(dir, "a.idx", "A\n");
        Write(dir, "f.txt", "\"translateF\"\n");
        Write(dir, "src/s.c", "\"translateS\"\n");
        Write(dir, "lang.lan", "old");
        Write(dir, "q.ini", c.ini);
        std::vector<std::string> args = {"q.ini"};
        if (!c.check.empty()) {
            Write(dir, "c.ini", c.check);
            args.push_back("c.ini");
        }
        QuarnResult r = RunQuarn(dir, args);
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
        std::string lower = c.ini;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const bool compiles = lower.find("\ninput0=a") != std::string::npos ||
                              lower.find("\ninput999=a") != std::string::npos;
        std::string quarnWarnings = c.check.empty() ? c.out : "";
        std::string checkLines = c.check.empty() ? "" : c.out;
        std::string expected = quarnWarnings + (compiles ? "\nProcessing: 'a.txt'...\n" : "");
        if (!c.check.empty()) {
            expected += checkLines;
            if (c.code == 0)
                EXPECT_EQ(r.out.substr(0, expected.size() + 1), expected + "\n") << c.what;
            else
                EXPECT_EQ(r.out, expected) << c.what;
        } else {
            EXPECT_EQ(r.out, expected) << c.what;
        }
        // The language file is the new one whatever the check found.
        LanFile lan = ReadLan(dir + "/lang.lan");
        EXPECT_TRUE(lan.valid) << c.what;
        EXPECT_EQ(lan.entries.size(), compiles ? 2u : 1u) << c.what;
        EXPECT_EQ(fs::exists(dir + "/r.txt"), !c.check.empty() && c.code == 0) << c.what;
    }
}

// A UTF-16 INI file of either kind, of either INI, is said to be one, and
// fails the run; the language file that the first INI made stays.
TEST(QuarnRun, Utf16IniFiles) {
    std::string dir = TestDir("quarn_ini_utf16");
    Write(dir, "a.txt", "item A \"x\"\n");
    Write(dir, "a.idx", "A\n");
    const std::string quarnIni = "[Quarn]\noutput=lang\nInput0=a\n";
    const std::string checkIni = "[CheckQuarn]\nOutput=r.txt\n";
    for (const std::string& mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
        auto wide = [&](const std::string& text) {
            std::string w = mark;
            for (char c : text)
                w += mark[0] == '\xFF' ? std::string{c, '\0'} : std::string{'\0', c};
            return w;
        };
        Write(dir, "lang.lan", "old");
        Write(dir, "q.ini", wide(quarnIni));
        QuarnResult r = RunQuarn(dir, {"q.ini"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out, "q.ini(0) : error C0000: " + kUtf16Message + "\n");
        EXPECT_EQ(ReadBytes(dir + "/lang.lan"), "old");

        Write(dir, "q.ini", quarnIni);
        Write(dir, "c.ini", wide(checkIni));
        r = RunQuarn(dir, {"q.ini", "c.ini"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out,
                  "\nProcessing: 'a.txt'...\nc.ini(0) : error C0000: " + kUtf16Message + "\n");
        EXPECT_EQ(ReadLan(dir + "/lang.lan").entries.size(), 2u);
        EXPECT_FALSE(fs::exists(dir + "/r.txt"));
    }
}

#ifndef _WIN32 // the run is held by the build machine's shell
// The language file is in place while the cross-check still runs: the run
// is held in the check by a console that takes nothing (its report is far
// larger than a pipe holds), the language file looked at meanwhile, and
// then the console read and the run let finish.
TEST(QuarnRun, LanguageFileInPlaceDuringTheCheck) {
    std::string dir = TestDir("quarn_in_place");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=a\n");
    Write(dir, "c.ini", "[CheckQuarn]\nOutput=report.txt\nExtension0=*.cpp\nPath0=src\n");
    Write(dir, "a.txt", "item A \"x\"\n");
    Write(dir, "a.idx", "A\n");
    std::string source;
    for (int i = 0; i < 40000; ++i)
        source += "f(\"translateUnlinked" + std::to_string(i) + "\");\n";
    Write(dir, "src/s.cpp", source);
    ASSERT_EQ(RunQuarn(dir, {"q.ini"}).code, 0);
    fs::rename(dir + "/lang.lan", dir + "/expected.lan");
    Write(dir, "lang.lan", "old");
    // Polls for at most a minute: a run that would not put the file in place
    // before its check stays held, and the test fails instead of hanging.
    RunResult r = RunOracle("mkfifo console || exit 1; (" + ToolShellCommand(QUARN_EXE) +
                                " q.ini c.ini > console; echo $? > status) & exec 3<console; "
                                "i=0; until cmp -s lang.lan expected.lan || [ $i -ge 600 ]; do "
                                "sleep 0.1; i=$((i+1)); done; "
                                "cmp -s lang.lan expected.lan && echo in place; "
                                "[ -e report.txt ] || echo report pending; "
                                "cat <&3 > shown.txt; wait; cat status",
                            dir);
    EXPECT_EQ(r.out, "in place\nreport pending\n0\n");
    EXPECT_NE(ReadBytes(dir + "/shown.txt").find("...40000 unlinked"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + "/report.txt"));
}
#endif

// The page's error messages are the tool's: each documented example, given
// to the real program, gives the message of the row that shows it.
TEST(QuarnRun, PageMessagesAreTheToolsOwn) {
    const std::string page = ReadBytes(std::string(TEST_SOURCE_DIR) + "/../docs/quarn.md");
    ASSERT_FALSE(page.empty());
    struct Row {
        std::string message, meaning;
    };
    std::vector<Row> rows;
    const size_t errors = page.find("### Error lines");
    ASSERT_NE(errors, std::string::npos);
    for (const std::string& line :
         SplitLines(page.substr(errors, page.find("\n## ", errors) - errors))) {
        if (!line.starts_with("| \"")) continue;
        size_t end = line.find("\" |");
        std::string message;
        for (size_t i = 3; i < end; ++i) {
            if (line[i] == '\\' && line[i + 1] == '"') continue;
            message += line[i];
        }
        rows.push_back({message, line.substr(line.rfind(" | "))});
    }
    // A documented message, its "<name>" standing for any name.
    auto matches = [](const std::string& doc, const std::string& got) {
        size_t at = doc.find("<name>");
        if (at == std::string::npos) return doc == got;
        std::string after = doc.substr(at + 6);
        if (!got.starts_with(doc.substr(0, at)) || !got.ends_with(after)) return false;
        std::string name = got.substr(at, got.size() - at - after.size());
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
    };
    struct {
        std::string source, example;
    } cases[] = {
        {"itemX A \"x\"\n", "`itemX`"},
        {"item \"x\"\n", "`item \"x\"`"},
        {"item A x\"\n", "`item A x\"`"},
        {"item A \"x\n", "`item A \"x`"},
        {"item A \"<%x>\"\n", "`<%x>`"},
        {"messageX A\n", "`messageX`"},
        {"message\n{\nx\n}\n", "`message` alone"},
        {"message -A\n", "`message -A`"},
        {"message formated\n{\nx\n}\n", "`message formated` alone"},
        {"message formated -A\n", "`message formated -A`"},
        {"message formateda\n{\nx\n}\n", "`message formateda`"},
        {"message A\n{ x\n", "`{ x`"},
    };
    std::string dir = TestDir("quarn_page_messages");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=a\n");
    Write(dir, "a.idx", "A\n");
    for (const auto& c : cases) {
        Write(dir, "a.txt", c.source);
        QuarnResult r = RunQuarn(dir, {"q.ini"});
        EXPECT_EQ(r.code, 255) << c.source;
        const std::string mark = " : error C0000: ";
        size_t at = r.out.find(mark);
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string got = r.out.substr(at + mark.size());
        ASSERT_TRUE(got.ends_with("\n")) << got; // every message ends its line
        got.pop_back();
        int found = 0;
        for (const Row& row : rows) {
            if (!matches(row.message, got)) continue;
            ++found;
            EXPECT_NE(row.meaning.find(c.example), std::string::npos)
                << "the row of \"" << row.message << "\" does not show " << c.example;
        }
        EXPECT_EQ(found, 1) << got;
    }
}

// The report's first list is in the order of its lines' bytes however the
// places fall: a path that is also the beginning of another path and "(",
// a file searched twice (in its tree, and for bare words as a File), lines
// whose numbers sort as text. Its oracle: the build machine's byte-wise sort
// of the lines themselves.
TEST(QuarnRun, CrossCheckReportOrderOfPlaces) {
    std::string dir = TestDir("quarn_check_order");
    Write(dir, "q.ini", "[Quarn]\noutput=lang\nInput0=t\n");
    Write(dir, "t.idx", "translateLinked\n");
    Write(dir, "t.txt", "item translateLinked \"x\"\n");
    for (bool prefixed : {false, true}) {
        fs::remove_all(dir + "/src");
        std::string many;
        for (int i = 1; i <= 12; ++i)
            many += "f(\"translateM" + std::to_string(13 - i) + "\"); translateBare" +
                    std::to_string(i) + " \"translateLinked\"\n";
        Write(dir, "src/a.c", many);
        Write(dir, "src/b.c", "\"translateB\" \"translateM3\"\n");
        Write(dir, "src/a.cc", "\"translateC\"\n");
        if (prefixed) Write(dir, "src/a.c(9).c", "\n\"translateP\"\n\"translateq\"\n");
        Write(dir, "c.ini",
              "[CheckQuarn]\nOutput=report.txt\nExtension0=*.c\nExtension1=*.c*\nPath0=src\n"
              "File0=src/a.c\nFile0Quotas=No\n");
        QuarnResult r = RunQuarn(dir, {"q.ini", "c.ini"});
        ASSERT_EQ(r.code, 0) << r.out;
        std::string report = ReadBytes(dir + "/report.txt");
        std::string lf;
        for (char c : report)
            if (c != '\r') lf += c;
        const std::string header = "Unlinked \"translate*\" strings in source files:\n";
        ASSERT_TRUE(lf.starts_with(header)) << lf;
        size_t end = lf.find("\nUnlinked \"translate*\" strings in translate files:\n");
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> lines = SplitLines(lf.substr(header.size(), end - header.size()));
        // a.c: 12 quoted, and bare 12 + 12 + one translateLinked" for all
        // lines; b.c and a.cc one each.
        EXPECT_EQ(lines.size(), 12u + 36u - 11u + 2u + (prefixed ? 2u : 0u)) << lf;
        std::string listed;
        for (const auto& l : lines)
            listed += l + "\n";
        EXPECT_EQ(listed, SortC(lines, dir)) << prefixed;
        if (prefixed) {
            // The two paths' lines interleave: a.c(10), a.c(11), a.c(12) sort
            // before a.c(9).c's lines, a.c(9) after them.
            EXPECT_LT(listed.find(Native("src/a.c(12): ")), listed.find(Native("src/a.c(9).c(2)")));
            EXPECT_LT(listed.find(Native("src/a.c(9).c(3)")), listed.find(Native("src/a.c(9): ")));
        }
    }
}
