// The command line's parser. Its letter table and the usage line are both made
// from the list of letters in operations.h, so that what the usage shows and
// what the parser takes cannot differ. Nothing is carried out here: the line
// only fills the run's archive list and operation queue, or names the script
// that the driver then runs.
#include "cmdline.h"

#include "ascii.h"
#include "console.h"
#include "operations.h"
#include "report.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {
struct CLetter {
    char letter;
    u32 code;
    EPatternRule patterns;
};
#define ZV_LETTER_ROW(letter, code, patterns) {letter, code, patterns},
constexpr CLetter kLetters[] = {ZV_LETTERS(ZV_LETTER_ROW)};
#undef ZV_LETTER_ROW

// The usage line, its letters taken from the table in their order.
constexpr char kUsageHead[] = "use zvpack archive [";
constexpr char kUsageTail[] = " [pattern...]] or zvpack [archive] @script [symbol...]\n";
constexpr size_t kLetterCount = std::size(kLetters);
constexpr auto kUsage = [] {
    std::array<char, sizeof kUsageHead - 1 + 2 * kLetterCount - 1 + sizeof kUsageTail> text{};
    size_t n = 0;
    for (size_t i = 0; i + 1 < sizeof kUsageHead; ++i)
        text[n++] = kUsageHead[i];
    for (size_t i = 0; i < kLetterCount; ++i) {
        if (i) text[n++] = '|';
        text[n++] = kLetters[i].letter;
    }
    for (char c : kUsageTail)
        text[n++] = c;
    return text;
}();

// What each letter does, for the help: a row for every letter of the table.
struct CLetterHelp {
    char letter;
    const char* line;
};
constexpr CLetterHelp kLetterHelp[] = {
    {'d', "  archive d pattern...   delete the entries that the patterns select\n"},
    {'u', "  archive u pattern...   update: accepted, carries out nothing\n"},
    {'a', "  archive a pattern...   add the files that the patterns name, stored\n"},
    {'p', "  archive p [pattern...] add the files compressed (no pattern: *.*)\n"},
    {'c', "  archive c [pattern...] add zlib streams, recompressed (no pattern: *.*)\n"},
    {'e', "  archive e              nothing (there is no extraction)\n"},
    {'r', "  archive r [pattern...] nothing; the patterns are ignored\n"},
};
constexpr bool EveryLetterHasHelp() {
    if (std::size(kLetterHelp) != std::size(kLetters)) return false;
    for (size_t i = 0; i < std::size(kLetters); ++i)
        if (kLetterHelp[i].letter != kLetters[i].letter) return false;
    return true;
}
static_assert(EveryLetterHasHelp(), "each command letter needs its line of help, in table order");

// The letter of a one-character argument, compared without case (bit 5).
const CLetter* FindLetter(const char* arg) {
    if (strlen(arg) != 1) return nullptr;
    for (const CLetter& l : kLetters)
        if (FoldAscii(l.letter) == FoldAscii(arg[0])) return &l;
    return nullptr;
}

// "bad arguments" (with the argument when one is named), then the usage.
int BadArguments(const char* arg = nullptr) {
    int r = arg ? ReportError(eErrBadArgument, arg) : ReportError(eErrBadArguments);
    fputs(kUsageLine, stdout);
    return r;
}

} // namespace

const char* const kUsageLine = kUsage.data();

bool AsksForHelp(int argc, char** argv) {
    return argc >= 2 && IsHelpOption(argv[1]);
}

bool AsksForVersion(int argc, char** argv) {
    return argc >= 2 && IsVersionOption(argv[1]);
}

void PrintHelp() {
    fputs(kUsageLine, stdout);
    fputs("  archive                list the archive\n", stdout);
    for (const CLetterHelp& h : kLetterHelp)
        fputs(h.line, stdout);
    fputs("  [archive] @script [symbol...]  run the command script, for the archive when\n"
          "                         named; @script and the symbols are defined for #ifdef\n"
          "  Letters are taken in either case; a pattern is directory/path.\n"
#ifdef _WIN32
          "  --help, -h, /?         this help; --version: the version\n",
#else
          "  --help, -h             this help; --version: the version\n",
#endif
          stdout);
}

int ParseCommandLine(CRun& run, int argc, char** argv) {
    if (argc < 2) return BadArguments();
    if (argv[1][0] == '@') {
        run.scriptArgument = 1;
        return 1;
    }
    run.archives.Add(MakeRef<CZVFile>(argv[1], eArchiveCompressed, GUID{}));
    if (argc > 2 && argv[2][0] == '@') {
        run.scriptArgument = 2;
        return 1;
    }
    if (argc == 2) {
        AppendOperation(run, 0, eOpList, "");
        return 1;
    }
    const char* arg = argv[2];
    const CLetter* letter = FindLetter(arg);
    if (!letter) return BadArguments(arg);
    int patterns = argc - 3;
    switch (letter->patterns) {
    case eNeedsPatterns:
        if (patterns == 0) return BadArguments(arg);
        break;
    case eAllByDefault:
        break;
    case eRefusesPatterns: // the first one is named
        return patterns ? BadArguments(argv[3]) : 1;
    case eIgnoresPatterns:
        return 1;
    }
    for (int i = 3; i < argc; ++i)
        AppendOperation(run, 0, letter->code, argv[i]);
    if (patterns == 0) AppendOperation(run, 0, letter->code, "*.*");
    return 1;
}
