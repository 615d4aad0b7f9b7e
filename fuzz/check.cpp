// A source file through quarn's cross-check scanner, in both of its search
// forms (quoted "translate strings and bare translate words), then the
// report of the strings without an entry. Every string found must begin with
// translate and end where its form ends it, at a line of the file, and the
// report must count exactly the strings that the table lacks.
#include "check.h"
#include "fuzz_util.h"
#include "translation.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr const char* kQuoted = "quoted.cpp";
constexpr const char* kBare = "bare.txt";

// The line number in a place "path(line)" when path is one of the two
// files, else 0.
long LineOf(const char* place, bool* quoted) {
    for (const char* name : {kQuoted, kBare}) {
        size_t n = strlen(name);
        if (strncmp(place, name, n) == 0 && place[n] == '(') {
            *quoted = name == kQuoted;
            return strtol(place + n + 1, nullptr, 10);
        }
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InPrivateDirectory here;
    fuzz::WriteFile(kQuoted, data, size);
    fuzz::WriteFile(kBare, data, size);
    long lines = 1;
    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n';
    // The table: the empty entry of every language file and one string that
    // sources may use.
    AddTranslation("", "");
    AddTranslation("translateKnown", "Known");

    ScanFileForTranslateStrings(CSharedString(kQuoted), 1);
    ScanFileForTranslateStrings(CSharedString(kBare), 0);
    int unlinked = 0;
    for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n)) {
        const CSharedString& s = n->key;
        if (strncmp(s.GetText(), "translate", 9) != 0) fuzz::Fail("a string not of translate");
        bool quoted = false;
        long line = LineOf(n->value.GetText(), &quoted);
        if (line < 1 || line > lines) fuzz::Fail("a string found at no line of its file");
        const char* stop = quoted ? "\"\n" : " \t\n";
        if (strcspn(s.GetText(), stop) != s.GetLength())
            fuzz::Fail("a string runs past where its form ends it");
        unlinked += !IsTranslated(s);
    }
    int sourceCount = -1, tableCount = -1;
    if (!ReportUnlinkedStrings("report.txt", 1, 0, &sourceCount, &tableCount))
        fuzz::Fail("the report cannot be written");
    // Of the table's one named entry: unlinked unless a source used it.
    const int unusedEntries = g_FoundStrings.Lookup("translateKnown") ? 0 : 1;
    if (sourceCount != unlinked || tableCount != unusedEntries)
        fuzz::Fail("the report counts other strings than were found");
    g_FoundStrings.RemoveAll();
    g_TranslationTable.RemoveAll();
    // What the input wrote goes with it, so that the next input starts
    // from an empty directory, as a finding replayed alone does.
    for (const char* written : {kQuoted, kBare, "report.txt"})
        std::remove(written);
    return 0;
}
