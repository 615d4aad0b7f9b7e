#include "check.h"

#include "ascii.h"
#include "platform.h"
#include "profile.h"
#include "source.h"
#include "stream.h"
#include "translation.h"

#include <cstdio>
#include <cstring>

constinit CStringMap g_FoundStrings(10);
constinit CPersistentArray<CSharedString> g_ExcludeFiles;

namespace {
char FoldPathChar(char c) {
    return PlatformIsPathSeparator(c) ? PlatformPathSeparator() : FoldAscii(c);
}

// Paths compare without case, either separator standing for the other.
bool SamePath(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return *a == *b;
}

bool IsExcluded(const char* path) {
    for (int i = 0; i < g_ExcludeFiles.GetSize(); ++i)
        if (SamePath(path, g_ExcludeFiles[i])) return true;
    return false;
}

void AddFound(const char* begin, const char* end, const char* path, int lineNo) {
    CSharedString s(begin, static_cast<u32>(end - begin));
    if (g_FoundStrings.Lookup(s)) return; // the first occurrence wins
    CSharedString place;
    place.Format("%s(%d)", path, lineNo);
    g_FoundStrings[s] = place;
}

void SearchLine(const char* text, int quoted, const char* path, int lineNo) {
    const char* p = text;
    if (quoted) {
        while ((p = strstr(p, "\"translate")) != nullptr) {
            const char* b = p + 1;
            const char* close = strchr(b, '"');
            if (!close) return;
            AddFound(b, close, path, lineNo);
            p = close + 1;
            if (!*p) return;
        }
        return;
    }
    while ((p = strstr(p, "translate")) != nullptr) {
        const char* e = p;
        while (*e && *e != ' ' && *e != '\t')
            ++e;
        AddFound(p, e, path, lineNo);
        if (!*e) return;
        p = e + 1;
    }
}

// The directories from the root of a walk down to the current one, so that a
// link back into the tree is not followed round and round.
struct CWalkStep {
    PlatformFileId id;
    const CWalkStep* parent;
};

bool OnWalk(const CWalkStep* step, const PlatformFileId& id) {
    for (; step; step = step->parent)
        if (step->id.device == id.device && step->id.node == id.node) return true;
    return false;
}

void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted,
              const CWalkStep* parent) {
    CSharedString d = DirectoryPrefix(dir);
    CWalkStep self = {{0, 0}, parent};
    if (!PlatformGetFileId(d, &self.id)) return;

    PlatformFindData entry;
    if (PlatformFind find = PlatformFindFirstFile(d + pattern, &entry)) {
        do {
            if (entry.isDirectory) continue;
            printf(".");
            ScanFileForTranslateStrings(d + entry.name, quoted);
        } while (PlatformFindNextFile(find, &entry));
        PlatformFindClose(find);
    }
    if (PlatformFind find = PlatformFindFirstFile(d + "*.*", &entry)) {
        do {
            if (!entry.isDirectory || !strcmp(entry.name, ".") || !strcmp(entry.name, ".."))
                continue;
            CSharedString sub = d + entry.name;
            PlatformFileId id;
            if (!PlatformGetFileId(sub, &id) || OnWalk(&self, id)) continue;
            printf(".");
            ScanTree(sub, pattern, quoted, &self);
        } while (PlatformFindNextFile(find, &entry));
        PlatformFindClose(find);
    }
}

class CReport {
  public:
    CReport(CFileStream* f, int c) : file(f), console(c) {}
    void Emit(const CSharedString& text) {
        // Never a format: places and strings may hold percent signs.
        if (file) file->Write(text.GetText(), static_cast<int>(text.GetLength()));
        if (console) fwrite(text.GetText(), 1, text.GetLength(), stdout);
    }

  private:
    CFileStream* file;
    int console;
};
} // namespace

void ScanFileForTranslateStrings(const CSharedString& path, int quoted) {
    CFileStream file;
    file.Open(path, eStreamRead | eStreamText);
    if (IsExcluded(path)) {
        file.Close();
        return;
    }
    if (!file.IsGood()) return;
    CSharedString line;
    for (int lineNo = 1; ReadWholeLine(file, line); ++lineNo)
        SearchLine(line, quoted, path, lineNo);
    file.Close();
}

void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted) {
    ScanTree(dir, pattern, quoted, nullptr);
}

int CompareReportLines(const CSharedString* a, const CSharedString* b) {
    return strcmp(a->GetText(), b->GetText()) < 0 ? 1 : 0;
}

int ReportUnlinkedStrings(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                          int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    CFileStream file;
    if (toFile) {
        file.Open(reportPath, eStreamWrite | eStreamText);
        if (!file.IsGood()) {
            printf("Can't create file %s\n", reportPath);
            return 0;
        }
    }
    CReport report(toFile ? &file : nullptr, toConsole);

    CSortedArray<CSharedString> lines(CompareReportLines);
    for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n)) {
        if (IsTranslated(n->key)) continue;
        ++*sourceCount;
        CSharedString line;
        line.Format("%s: \"%s\"\n", n->value.GetText(), n->key.GetText());
        lines.Add(line);
    }
    lines.Sort();
    report.Emit("Unlinked \"translate*\" strings in source files:\n");
    for (int i = 0; i < lines.GetSize(); ++i)
        report.Emit(lines[i]);

    report.Emit("\nUnlinked \"translate*\" strings in translate files:\n");
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || g_FoundStrings.Lookup(n->key)) continue;
        ++*tableCount;
        CSharedString line;
        line.Format("\"%s\"\n", n->key.GetText());
        report.Emit(line);
    }
    if (toFile && !file.Close()) {
        printf("Can't write file %s\n", reportPath);
        return 0;
    }
    return 1;
}

int CheckTranslateStrings(const char* checkIniArgument) {
    // The paths of the check, and so the places of the report, are shown as
    // they are opened, in this system's form.
    CSharedString checkIni = NativePath(checkIniArgument);
    if (!IsReadableFile(checkIni)) {
        printf("Can't open file %s\n", checkIni.GetText());
        return 0;
    }
    const char* section = "CheckQuarn";
    CIniFile settings(checkIni);
    CSharedString output;
    ReadIniValue(settings, section, "Output", output);
    output = NativePath(output);
    CPersistentArray<CSharedString> extensions, paths, files;
    CArray<int> forms;
    char key[64];
    for (int n = 0; n < 1000; ++n) {
        CSharedString value;
        snprintf(key, sizeof key, "%s%d", "Extension", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty()) extensions.Add(value);
        snprintf(key, sizeof key, "%s%d", "Path", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty())
            paths.Add(NativePath(value));
        snprintf(key, sizeof key, "%s%d", "ExcludeFile", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty())
            g_ExcludeFiles.Add(NativePath(value));
        snprintf(key, sizeof key, "%s%d", "File", n);
        if (ReadIniValue(settings, section, key, value) && !value.IsEmpty()) {
            files.Add(NativePath(value));
            snprintf(key, sizeof key, "%s%d%s", "File", n, "Quotas");
            ReadIniValue(settings, section, key, value);
            forms.Add(EqualNoCaseAscii(value, "No") ? 0 : 1);
        }
    }

    printf("\nReading strings from source files...\n");
    for (int i = 0; i < paths.GetSize(); ++i) {
        printf("%s ", paths[i].GetText());
        for (int e = 0; e < extensions.GetSize(); ++e)
            ScanSourceTree(paths[i], extensions[e], 1);
        printf("\n");
    }
    for (int i = 0; i < files.GetSize(); ++i) {
        printf("%s\n", files[i].GetText());
        ScanFileForTranslateStrings(files[i], forms[i]);
    }

    printf("\nComparing strings...\n");
    int sourceCount = 0, tableCount = 0;
    if (!ReportUnlinkedStrings(output, 1, 1, &sourceCount, &tableCount)) return 0;
    printf("...%d unlinked \"translate*\" strings in source files\n", sourceCount);
    printf("...%d unlinked \"translate*\" strings in translate files\n", tableCount);
    return 1;
}
