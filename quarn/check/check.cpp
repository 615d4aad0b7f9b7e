// The cross-check's top: the check INI file read and its paths checked, the
// trees walked and the files named searched through the search pool, and
// the report of what was found.
#include "check.h"

#include "ascii.h"
#include "diagnostic.h"
#include "foundstore.h"
#include "messages.h"
#include "platform.h"
#include "profile.h"
#include "quarn_limits.h"
#include "report.h"
#include "search.h"
#include "searchpool.h"
#include "walk.h"

#include <cstdio>
#include <cstring>

namespace {
// The strings of the last check, kept for a look after it (ForEachFoundString).
constinit CFoundStore g_CheckStrings;

const char kCheckSection[] = "CheckQuarn";

// A key of the section: word, the number n (0 to kNumberedKeyLast) and
// suffix, as "%s%d%s" makes it; made for four thousand keys a check, so
// without a format, and with the texts' lengths known where it is called.
template <size_t W, size_t X = 1>
void MakeKey(char (&key)[64], const char (&word)[W], int n, const char (&suffix)[X] = "") {
    static_assert(kNumberedKeyDigits == 3, "the digits below are three at most");
    static_assert(W + kNumberedKeyDigits + X <= 64, "the key fits");
    size_t w = W - 1;
    memcpy(key, word, w);
    if (n >= 100) key[w++] = static_cast<char>('0' + n / 100);
    if (n >= 10) key[w++] = static_cast<char>('0' + n / 10 % 10);
    key[w++] = static_cast<char>('0' + n % 10);
    memcpy(key + w, suffix, X);
}

// The keys that [CheckQuarn] reads, in any letter case. A File<n>Quotas
// whose File<n> is missing is read by no one, but is no misspelling either.
bool IsCheckKey(const char* name, u32 length) {
    CSharedString key(name, length);
    return EqualNoCaseAscii(key, "Output") || IsNumberedKey(name, length, "Extension") ||
           IsNumberedKey(name, length, "Path") || IsNumberedKey(name, length, "ExcludeFile") ||
           IsNumberedKey(name, length, "File") || IsNumberedKey(name, length, "File", "Quotas");
}

// A path of the check that names no directory would be searched for
// nothing, without a word: an error of the INI file, at its key's line.
bool IsSearchableDirectory(const CIniFile& settings, const char* key, u32 line,
                           const CSharedString& path) {
    PlatformFileId id;
    if (!PlatformGetFileId(path, &id)) {
        PrintErrorLine(stdout, settings.GetPath(), static_cast<int>(line), kMsgPathMissing, key,
                       path.GetText());
        return false;
    }
    PlatformFind files = nullptr, subdirectories = nullptr;
    bool listed =
        PlatformListTreeDirectory(DirectoryPrefix(path), "*", &files, &subdirectories, &id);
    PlatformFindClose(files);
    PlatformFindClose(subdirectories);
    if (!listed) {
        PrintErrorLine(stdout, settings.GetPath(), static_cast<int>(line), kMsgPathNoDirectory, key,
                       path.GetText());
        return false;
    }
    return true;
}

// What the check INI file asks for: the report's file, the extensions and
// trees searched, the files searched on their own with their search forms
// (g_ExcludeFiles gets the files never searched).
struct CCheckSettings {
    CSharedString output;
    CPersistentArray<CSharedString> extensions, paths, files;
    CArray<int> forms;
    u32 firstPathLine = 0;
};

// The numbered keys of number n into settings; false when a path of them
// names no directory (said).
bool ReadNumberedKeys(const CIniFile& ini, int n, CCheckSettings& settings) {
    char key[64];
    CSharedString value;
    bool searchable = true;
    MakeKey(key, "Extension", n);
    if (ReadIniValue(ini, kCheckSection, key, value) && !value.IsEmpty())
        settings.extensions.Add(value);
    MakeKey(key, "Path", n);
    u32 line = 0;
    if (ReadIniValue(ini, kCheckSection, key, value, &line) && !value.IsEmpty()) {
        settings.paths.Add(NativePath(value));
        if (!settings.firstPathLine) settings.firstPathLine = line;
        const CPersistentArray<CSharedString>& paths = settings.paths;
        if (!IsSearchableDirectory(ini, key, line, paths[paths.GetSize() - 1])) searchable = false;
    }
    MakeKey(key, "ExcludeFile", n);
    if (ReadIniValue(ini, kCheckSection, key, value) && !value.IsEmpty())
        g_ExcludeFiles.Add(NativePath(value));
    MakeKey(key, "File", n);
    if (ReadIniValue(ini, kCheckSection, key, value) && !value.IsEmpty()) {
        settings.files.Add(NativePath(value));
        MakeKey(key, "File", n, "Quotas");
        ReadIniValue(ini, kCheckSection, key, value);
        settings.forms.Add(EqualNoCaseAscii(value, "No") ? 0 : 1);
    }
    return searchable;
}

// Reads the check INI file; false (said) when the check cannot run.
bool ReadCheckSettings(const CSharedString& checkIni, CCheckSettings& settings) {
    if (!IsReadableTextFile(checkIni)) return false;
    CIniFile ini(checkIni);
    WarnUnknownKeys(ini, kCheckSection, IsCheckKey);
    if (!ReadIniValue(ini, kCheckSection, "Output", settings.output)) return false;
    // Without a report file there is nothing to write the check into.
    if (settings.output.IsEmpty()) {
        PrintErrorLine(stdout, checkIni.GetText(), 0, kMsgNoKey, "Output", kCheckSection);
        return false;
    }
    settings.output = NativePath(settings.output);
    bool searchable = true;
    for (int n = 0; n <= kNumberedKeyLast; ++n)
        if (!ReadNumberedKeys(ini, n, settings)) searchable = false;
    if (!searchable) return false;
    if (settings.paths.GetSize() && !settings.extensions.GetSize())
        PrintWarningLine(checkIni, static_cast<int>(settings.firstPathLine), kMsgNoExtensionKey,
                         kCheckSection);
    return true;
}

// Searches the trees and the files of the check into the store.
void SearchAll(CCheckSettings& settings, CFoundStore& store) {
    printf(kMsgReadingStrings);
    CScanPool pool(&store);
    for (int i = 0; i < settings.paths.GetSize(); ++i) {
        printf("%s ", settings.paths[i].GetText());
        for (int e = 0; e < settings.extensions.GetSize(); ++e)
            ScanTree(settings.paths[i], settings.extensions[e], 1, pool);
        printf("\n");
    }
    for (int i = 0; i < settings.files.GetSize(); ++i) {
        printf("%s\n", settings.files[i].GetText());
        pool.Add(settings.files[i], settings.forms[i]);
    }
    pool.Finish();
}
} // namespace

int CheckTranslateStrings(const char* checkIniArgument) {
    // The paths of the check, and so the places of the report, are shown as
    // they are opened, in this system's form.
    CSharedString checkIni = NativePath(checkIniArgument);
    // A check that stops at its INI file found nothing: the strings of an
    // earlier one in this process are not its own.
    g_CheckStrings.Clear();
    CCheckSettings settings;
    if (!ReadCheckSettings(checkIni, settings)) return 0;
    SearchAll(settings, g_CheckStrings);
    printf(kMsgComparingStrings);
    int sourceCount = 0, tableCount = 0;
    if (!WriteStoreReport(g_CheckStrings, settings.output, &sourceCount, &tableCount)) return 0;
    printf(kMsgUnlinkedInSources, sourceCount);
    printf(kMsgUnlinkedInTable, tableCount);
    return 1;
}

void ForEachFoundString(void (*visit)(void* context, const char* string, u32 length,
                                      const char* path, u32 line),
                        void* context) {
    g_CheckStrings.ForEach([&](const CFoundStore::CEntry* e) {
        visit(context, e->Text(), e->length, g_CheckStrings.File(e->file).path, e->line);
    });
}

void ScanFileForTranslateStrings(const CSharedString& path, int quoted) {
    if (IsExcluded(path)) return;
    static CScanBuffer buffer;
    static CHits hits;
    hits.Clear();
    hits.SetFile(path);
    ReadHits(path, quoted, buffer, hits);
    hits.Enter();
}

void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted) {
    CScanPool pool;
    ScanTree(dir, pattern, quoted, pool);
}

int ReportUnlinkedStrings(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                          int* tableCount) {
    return WriteReport(reportPath, toFile, toConsole, sourceCount, tableCount);
}

int CompareReportLines(const CSharedString* a, const CSharedString* b) {
    return strcmp(a->GetText(), b->GetText()) < 0 ? 1 : 0;
}
