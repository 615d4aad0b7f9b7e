// A compile in the fuzz target's session gives the same module and the same
// messages as the compiler run alone on that source, whatever was compiled
// before it in the session: the first input of a pair must not show in the
// second's result.
#include "core_test_util.h"
#include "e2e_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr const char* kGuid = "0badf00d-1234-5678-9abc-def012345678";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The part of a sequence's output that belongs to its compile number n.
std::string Part(const std::string& out, int n) {
    size_t begin = 0;
    for (int i = 0; i < n; ++i)
        begin = out.find("--8<--\n", begin) + 7;
    size_t end = out.find("--8<--\n", begin);
    return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// orvanc's own standard output without its banner, program line and
// argument line, which the session does not print.
std::string WithoutBanner(const std::string& out) {
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i)
        at = out.find('\n', at) + 1;
    return out.substr(at);
}

struct Pair {
    const char* what;
    const char* first;
    const char* second;
};

// The second source's result would differ if the first one's consts
// stayed in the shared class: refused as defined twice, or found although
// the second never declares them.
const Pair kPairs[] = {
    {"the same constant declared again",
     "unit \"A\" { consts { limit = 1; } int x; state S { x = limit; return S; } }",
     "unit \"B\" { consts { limit = 7; } int x; state S { x = limit; return S; } }"},
    {"a constant used that only the first declared",
     "mission \"A\" { consts { a0 = 1; a1 = 2; a2 = 3; a3 = 4; a4 = 5; a5 = 6; a6 = 7;"
     " a7 = 8; a8 = 9; a9 = 10; } int x; state S { x = a9; return S; } }",
     "mission \"B\" { int x; state S { x = a9; return S; } }"},
    {"a first source that fails after its consts",
     "unit \"A\" { consts { limit = 1; other = 2; } int x; state S { x = ; } }",
     "unit \"B\" { consts { other = 5; limit = 3; } int x; state S { x = limit + other;"
     " return S; } }"},
    {"many constants, then other names at the same positions",
     "player \"A\" { consts { p0 = 1; p1 = 2; p2 = 3; p3 = 4; p4 = 5; p5 = 6; p6 = 7;"
     " p7 = 8; p8 = 9; } int x; state S { x = p8; return S; } }",
     "player \"B\" { consts { q0 = 11; q1 = 12; q2 = 13; q3 = 14; q4 = 15; q5 = 16;"
     " q6 = 17; q7 = 18; q8 = 19; } int x; state S { x = q8 + q0; return S; } }"},
    {"the same source twice",
     "tank \"T\" { consts { top = 9; } int x; state S { x = top; return S; } }",
     "tank \"T\" { consts { top = 9; } int x; state S { x = top; return S; } }"},
};

// The lines of err without the note on a missing language file, which names
// the directory of the program that printed it.
std::string WithoutLanguageNote(const std::string& err) {
    const std::string note = "note : no usable language file at ";
    std::string out;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with(note)) out += line + "\n";
    return out;
}

TEST(CompileSession, EachCompileAsIfAlone) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        // A directory of this process's own: two runs of the suite may share the tree.
        fs::path dir = TestDir("compile_session");
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        WriteAll(dir / "a" / "s.src", pair.first);
        WriteAll(dir / "b" / "s.src", pair.second);

        RunResult seq =
            RunProgram(COMPILE_SEQUENCE_EXE, {kGuid, "a/s.src", "a/s.bin", "b/s.src", "b/seq.bin"},
                       dir.string());
        RunResult alone =
            RunProgram(ORVANC_EXE, {"-g", kGuid, "b/s.src", "b/alone.bin"}, dir.string());
        ASSERT_NE(alone.status, -1);
        EXPECT_EQ(Part(seq.out, 1), WithoutBanner(alone.out));
        EXPECT_EQ(WithoutLanguageNote(Part(seq.err, 1)), WithoutLanguageNote(alone.err));
        EXPECT_EQ(fs::exists(dir / "b" / "seq.bin"), fs::exists(dir / "b" / "alone.bin"));
        if (fs::exists(dir / "b" / "alone.bin")) {
            std::string module = ReadAll(dir / "b" / "alone.bin");
            EXPECT_FALSE(module.empty());
            EXPECT_EQ(ReadAll(dir / "b" / "seq.bin"), module);
        }
    }
}

} // namespace
