#include "check.h"

#include "platform.h"
#include "profile.h"
#include "source.h"
#include "stream.h"
#include "translation.h"

#include <cstdio>
#include <cstring>
#include <functional>

constinit CStringMap g_FoundStrings(10);
constinit CPersistentArray<CSharedString> g_ExcludeFiles;

namespace {
char FoldPathChar(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + ('a' - 'A'));
    return PlatformIsPathSeparator(c) ? PlatformPathSeparator() : c;
}

// Paths compare without case, either separator standing for the other.
bool SamePath(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldPathChar(*a) != FoldPathChar(*b)) return false;
    return *a == *b;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + ('a' - 'A')) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + ('a' - 'A')) : *b;
        if (x != y) return false;
    }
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

// The text of a file as the scan sees it: read in one piece where it fits a
// chunk, else chunk by chunk with the unfinished last line carried over.
// Text mode: CR LF is LF. The buffer serves every file of the run.
class CScanBuffer {
  public:
    CScanBuffer() = default;
    CScanBuffer(const CScanBuffer&) = delete;
    CScanBuffer& operator=(const CScanBuffer&) = delete;
    ~CScanBuffer() { FreeMemory(data); }
    // Room for n bytes; false without memory.
    bool Reserve(size_t n) {
        if (n <= capacity) return true;
        size_t grown = capacity ? capacity : kChunk;
        while (grown < n)
            grown *= 2;
        char* fresh = static_cast<char*>(AllocZeroed(grown));
        if (!fresh) return false;
        FreeMemory(data);
        data = fresh;
        capacity = grown;
        return true;
    }
    char* Data() { return data; }
    void Keep(size_t from, size_t n) { memmove(data, data + from, n); }

    static constexpr size_t kChunk = size_t(1) << 20;

  private:
    char* data = nullptr;
    size_t capacity = 0;
};
CScanBuffer g_ScanBuffer;

// Drops the CR of every CR LF in [from, end); the new end. A CR that ends the
// bytes read so far stays until the next ones show what follows it.
char* DropCarriageReturns(char* from, char* end) {
    char* cr = static_cast<char*>(memchr(from, '\r', static_cast<size_t>(end - from)));
    if (!cr) return end;
    char* w = cr;
    for (char* r = cr; r < end; ++r) {
        if (*r == '\r' && r + 1 < end && r[1] == '\n') continue;
        *w++ = *r;
    }
    return w;
}

// Where the stream header that may open a file ends (0 without one); more
// than length when the header claims more bytes than the file holds.
size_t HeaderLength(const char* text, size_t length) {
    if (length < 4) return 0;
    const u8* b = reinterpret_cast<const u8*>(text);
    u32 word = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
    if ((word & 0xFFFFFF) != eHeaderMagic) return 0;
    size_t n = 4;
    if (word & eHeaderName) {
        if (n >= length) return length + 1;
        n += 1 + b[n];
    }
    if (word & eHeaderValue) n += 4;
    if (word & eHeaderGuid) n += 16;
    return n;
}

// The strings of the search form in [text, end): whole lines, the first of
// them line lineNo. A NUL byte ends a string as the end of its line does,
// but the search goes on after it. Gives the number of the line after end.
int SearchText(const char* text, const char* end, int quoted, const char* path, int lineNo) {
    static const char kQuotedWord[] = "\"translate";
    static const std::boyer_moore_horspool_searcher kQuotedSearch(kQuotedWord, kQuotedWord + 10);
    static const std::boyer_moore_horspool_searcher kBareSearch(kQuotedWord + 1, kQuotedWord + 10);
    const char* counted = text; // line feeds before here are in lineNo
    const char* p = text;
    auto lineOf = [&](const char* at) {
        for (; counted < at; ++counted)
            lineNo += *counted == '\n';
        return lineNo;
    };
    while (p < end) {
        const char* hit = (quoted ? kQuotedSearch(p, end) : kBareSearch(p, end)).first;
        if (hit == end) break;
        const char* b = quoted ? hit + 1 : hit;
        const char* e = b + 9;
        if (quoted) {
            while (e < end && *e != '"' && *e != '\n' && *e)
                ++e;
            // Without its closing quote the string ends the search of its line.
            if (e == end || *e != '"') {
                p = e;
                continue;
            }
        } else {
            while (e < end && *e != ' ' && *e != '\t' && *e != '\n' && *e)
                ++e;
        }
        AddFound(b, e, path, lineOf(hit));
        p = e < end ? e + 1 : end;
    }
    return lineOf(end);
}

void SearchFile(PlatformFile file, int64_t size, int quoted, const char* path) {
    size_t kept = 0;     // bytes of an unfinished line carried over
    int64_t left = size; // bytes of the file still to read
    bool first = true;
    int lineNo = 1;
    while (left > 0 || kept > 0) {
        size_t want = left > static_cast<int64_t>(CScanBuffer::kChunk) ? CScanBuffer::kChunk
                                                                       : static_cast<size_t>(left);
        if (!g_ScanBuffer.Reserve(kept + want)) return;
        char* data = g_ScanBuffer.Data();
        size_t got = 0;
        while (got < want) {
            u32 n = 0;
            if (!PlatformReadFile(file, data + kept + got, static_cast<u32>(want - got), &n))
                return; // what was read before stays found
            if (n == 0) break;
            got += n;
        }
        left = got < want ? 0 : left - static_cast<int64_t>(got);
        // A CR carried over may be the first half of a CR LF.
        char* from = data + kept;
        if (kept > 0 && from[-1] == '\r') --from;
        char* end = DropCarriageReturns(from, data + kept + got);
        char* text = data;
        if (first) {
            first = false;
            size_t header = HeaderLength(data, static_cast<size_t>(end - data));
            if (header >= static_cast<size_t>(end - data)) return;
            text += header;
        }
        char* scanEnd = end;
        if (left > 0) {
            // Only whole lines: the last one may go on in the next chunk.
            scanEnd = end;
            while (scanEnd > text && scanEnd[-1] != '\n')
                --scanEnd;
        }
        lineNo = SearchText(text, scanEnd, quoted, path, lineNo);
        kept = static_cast<size_t>(end - scanEnd);
        g_ScanBuffer.Keep(static_cast<size_t>(scanEnd - data), kept);
        if (left == 0 && kept > 0) {
            SearchText(g_ScanBuffer.Data(), g_ScanBuffer.Data() + kept, quoted, path, lineNo);
            return;
        }
    }
}

// The directories a walk has entered, by identity: a tree reached again
// through a link, however many links lead there, is walked once.
class CVisited {
  public:
    // False when id was there already.
    bool Add(const PlatformFileId& id) {
        char key[40];
        snprintf(key, sizeof key, "%llx:%llx", static_cast<unsigned long long>(id.device),
                 static_cast<unsigned long long>(id.node));
        if (seen.Lookup(key)) return false;
        seen[key] = 1;
        return true;
    }

  private:
    CStringIntMap seen;
};

void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted,
              CVisited& visited) {
    CSharedString d = DirectoryPrefix(dir);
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
            if (!PlatformGetFileId(sub, &id) || !visited.Add(id)) continue;
            printf(".");
            ScanTree(sub, pattern, quoted, visited);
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
    if (IsExcluded(path)) return;
    int64_t size = 0;
    PlatformFile file = PlatformOpenFileToRead(path, &size);
    if (file == kInvalidFile) return;
    // Stream offsets are 32-bit: a larger file is not read at all.
    if (size > 0 && size <= 0x7FFFFFFF) SearchFile(file, size, quoted, path);
    PlatformCloseFile(file);
}

void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted) {
    CVisited visited;
    PlatformFileId root;
    if (!PlatformGetFileId(DirectoryPrefix(dir), &root)) return;
    visited.Add(root);
    ScanTree(dir, pattern, quoted, visited);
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
            forms.Add(EqualNoCase(value, "No") ? 0 : 1);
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
