// The cross-check's walk, search and report. A file is read whole where it
// fits a chunk and searched for the search word; a pool of readers on every
// core hands each file's strings back in listing order, and a directory
// reached again through a link is walked once. The report is built whole,
// sorted, and written under a temporary name, so none is ever left half done.
#include "check.h"

#include "ascii.h"
#include "diagnostic.h"
#include "platform.h"
#include "profile.h"
#include "source.h"
#include "stream.h"
#include "translation.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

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

// A string found at lineNo in path; the first occurrence wins.
void AddFound(const char* string, const CSharedString& path, int lineNo) {
    CSharedString& value = g_FoundStrings[string];
    if (!value.IsEmpty()) return; // a place is never empty
    char place[4096 + 16];
    u32 n = path.GetLength();
    if (n + 16 > sizeof place) {
        value.Format("%s(%d)", path.GetText(), lineNo);
        return;
    }
    memcpy(place, path.GetText(), n);
    place[n++] = '(';
    char digits[12];
    int k = 0;
    unsigned v = static_cast<unsigned>(lineNo);
    do
        digits[k++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    while (k)
        place[n++] = digits[--k];
    place[n++] = ')';
    value = CSharedString(place, n);
}

// The strings one file holds, in the order found, each with its line: what
// a scan hands over to be entered into g_FoundStrings.
class CHits {
  public:
    CHits() = default;
    CHits(const CHits&) = delete;
    CHits& operator=(const CHits&) = delete;
    ~CHits() { FreeMemory(data); }
    void Add(const char* b, size_t n, int lineNo) {
        size_t need = sizeof(int) + n + 1;
        if (failed || (length + need > capacity && !Grow(length + need))) return;
        memcpy(data + length, &lineNo, sizeof lineNo);
        memcpy(data + length + sizeof lineNo, b, n);
        data[length + sizeof lineNo + n] = 0;
        length += need;
    }
    void Enter(const CSharedString& path) const {
        for (size_t at = 0; at < length;) {
            int lineNo;
            memcpy(&lineNo, data + at, sizeof lineNo);
            const char* string = data + at + sizeof lineNo;
            AddFound(string, path, lineNo);
            at += sizeof lineNo + strlen(string) + 1;
        }
    }
    void Clear() {
        length = 0;
        failed = false;
    }

  private:
    bool Grow(size_t n) {
        size_t grown = capacity ? capacity : 1024;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) {
                failed = true;
                return false;
            }
            grown *= 2;
        }
        char* fresh = static_cast<char*>(AllocZeroed(grown));
        if (!fresh) {
            failed = true; // the strings found so far are still entered
            return false;
        }
        if (length) memcpy(fresh, data, length);
        FreeMemory(data);
        data = fresh;
        capacity = grown;
        return true;
    }
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool failed = false;
};

// The text of a file as the scan sees it: read in one piece where it fits a
// chunk, else chunk by chunk with the unfinished last line carried over.
// Text mode: CR LF is LF. One buffer serves every file its owner scans.
class CScanBuffer {
  public:
    CScanBuffer() = default;
    CScanBuffer(const CScanBuffer&) = delete;
    CScanBuffer& operator=(const CScanBuffer&) = delete;
    ~CScanBuffer() { FreeMemory(data); }
    // Room for n bytes, the first kept of them kept; false without memory.
    bool Reserve(size_t n, size_t kept) {
        if (n <= capacity) return true;
        size_t grown = capacity ? capacity : kChunk + 1;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) return false; // a 32-bit build's whole memory
            grown *= 2;
        }
        char* fresh = static_cast<char*>(AllocZeroed(grown));
        if (!fresh) return false;
        if (kept) memcpy(fresh, data, kept);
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

// The strings of the search form in [text, end): whole lines, the first of
// them line lineNo. A NUL byte ends a string as the end of its line does,
// but the search goes on after it. Gives the number of the line after end.
// The line feeds in [p, end), eight bytes at a time.
int CountLineFeeds(const char* p, const char* end) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kFeeds = 0x0A0A0A0A0A0A0A0Aull;
    int n = 0;
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        w ^= kFeeds; // a line feed is now a zero byte
        // The high bit of each byte that is zero, and of no other.
        uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
        n += static_cast<int>(((zero >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p)
        n += *p == '\n';
    return n;
}

// The next occurrence of the search word in [p, end), or end.
const char* FindWord(const char* p, const char* end, int quoted) {
    static const char kWord[] = "\"translate";
    const char* word = quoted ? kWord : kWord + 1;
    const size_t length = quoted ? 10 : 9;
    // The word's first byte is found fast; the rest is compared there.
    while (end - p >= static_cast<ptrdiff_t>(length)) {
        const char* at =
            static_cast<const char*>(memchr(p, word[0], static_cast<size_t>(end - p) - length + 1));
        if (!at) break;
        if (memcmp(at + 1, word + 1, length - 1) == 0) return at;
        p = at + 1;
    }
    return end;
}

// The strings of the search form in [text, end): whole lines, the first of
// them line lineNo. A NUL byte ends a string as the end of its line does,
// but the search goes on after it. Gives the number of the line after end.
int SearchText(const char* text, const char* end, int quoted, CHits& hits, int lineNo) {
    const char* counted = text; // line feeds before here are in lineNo
    const char* p = text;
    while (p < end) {
        const char* hit = FindWord(p, end, quoted);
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
        lineNo += CountLineFeeds(counted, hit);
        counted = hit;
        hits.Add(b, static_cast<size_t>(e - b), lineNo);
        p = e < end ? e + 1 : end;
    }
    return lineNo + CountLineFeeds(counted, end);
}

void SearchFile(PlatformFile file, int64_t size, int quoted, CScanBuffer& buffer, CHits& hits) {
    size_t kept = 0;     // bytes of an unfinished line carried over
    int64_t left = size; // bytes of the file still to read
    bool first = true;
    int lineNo = 1;
    while (left > 0 || kept > 0) {
        size_t want = left > static_cast<int64_t>(CScanBuffer::kChunk) ? CScanBuffer::kChunk
                                                                       : static_cast<size_t>(left);
        if (!buffer.Reserve(kept + want, kept)) return;
        char* data = buffer.Data();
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
            size_t header = StreamHeaderLength(reinterpret_cast<const u8*>(data),
                                               static_cast<size_t>(end - data));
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
        lineNo = SearchText(text, scanEnd, quoted, hits, lineNo);
        kept = static_cast<size_t>(end - scanEnd);
        buffer.Keep(static_cast<size_t>(scanEnd - data), kept);
        if (left == 0 && kept > 0) {
            SearchText(buffer.Data(), buffer.Data() + kept, quoted, hits, lineNo);
            return;
        }
    }
}

// The strings of the file at path.
void ReadHits(const CSharedString& path, int quoted, CScanBuffer& buffer, CHits& hits) {
    int64_t size = 0;
    PlatformFile file = PlatformOpenFileToRead(path, &size);
    if (file == kInvalidFile) return;
    // Stream offsets are 32-bit: a larger file is not read at all.
    if (size > 0 && size <= 0x7FFFFFFF) SearchFile(file, size, quoted, buffer, hits);
    PlatformCloseFile(file);
}

// Files are read and searched on every core while the walk goes on; what
// they hold is entered in the order the files were listed, so the first
// occurrence of a string is the one a scan file by file would find. With one
// core the files are scanned as they come.
class CScanPool {
  public:
    CScanPool() {
        u32 cores = PlatformProcessorCount();
        workers = cores > 1 ? (cores < kMaxWorkers ? cores : kMaxWorkers) : 0;
        for (u32 i = 0; i < workers; ++i) {
            try {
                threads[i] = std::thread(&CScanPool::Work, this);
            } catch (...) { // fewer workers, or none: the files are scanned all the same
                workers = i;
                break;
            }
        }
    }
    CScanPool(const CScanPool&) = delete;
    CScanPool& operator=(const CScanPool&) = delete;
    ~CScanPool() { Finish(); }

    void Add(const CSharedString& path, int quoted) {
        if (!workers) {
            ScanFileForTranslateStrings(path, quoted);
            return;
        }
        if (IsExcluded(path)) return;
        std::unique_lock<std::mutex> lock(mutex);
        jobs.emplace_back();
        jobs.back().path = path; // the workers only read its text
        jobs.back().quoted = quoted;
        wake.notify_one();
        EnterDone(lock, false);
    }
    // Every file added is entered; the workers end.
    void Finish() {
        if (!workers) return;
        std::unique_lock<std::mutex> lock(mutex);
        closing = true;
        wake.notify_all();
        EnterDone(lock, true);
        lock.unlock();
        for (u32 i = 0; i < workers; ++i)
            threads[i].join();
        workers = 0;
    }

  private:
    struct CJob {
        CSharedString path;
        int quoted = 1;
        bool done = false;
        CHits hits;
    };

    // Enters the files done at the head of the queue; with all, waits for
    // every one. Called with the lock held.
    void EnterDone(std::unique_lock<std::mutex>& lock, bool all) {
        for (;;) {
            if (jobs.empty()) return;
            if (!jobs.front().done) {
                if (!all) return;
                done.wait(lock);
                continue;
            }
            CJob& job = jobs.front();
            lock.unlock(); // no worker touches a job that is done
            job.hits.Enter(job.path);
            lock.lock();
            jobs.pop_front();
            --next;
        }
    }

    void Work() {
        CScanBuffer buffer;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return next < jobs.size() || closing; });
            if (next >= jobs.size()) return;
            CJob* job = &jobs[next++];
            lock.unlock();
            ReadHits(job->path, job->quoted, buffer, job->hits);
            lock.lock();
            job->done = true;
            done.notify_one();
        }
    }

    static constexpr u32 kMaxWorkers = 8;
    u32 workers = 0;
    std::thread threads[kMaxWorkers];
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<CJob> jobs; // in the order of the walk, up to the first not entered
    size_t next = 0;       // the first job no worker has taken
    bool closing = false;
};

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

void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted, CVisited& visited,
              CScanPool& pool) {
    CSharedString d = DirectoryPrefix(dir);
    PlatformFindData entry;
    if (PlatformFind find = PlatformFindFirstFile(d + pattern, &entry)) {
        do {
            if (entry.isDirectory) continue;
            printf(".");
            pool.Add(d + entry.name, quoted);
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
            ScanTree(sub, pattern, quoted, visited, pool);
        } while (PlatformFindNextFile(find, &entry));
        PlatformFindClose(find);
    }
}

// The report's text, built whole and then written to the file and shown on
// the console: a few large writes instead of one or more for each line.
void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted, CScanPool& pool) {
    CVisited visited;
    PlatformFileId root;
    if (!PlatformGetFileId(DirectoryPrefix(dir), &root)) return;
    visited.Add(root);
    ScanTree(dir, pattern, quoted, visited, pool);
}

class CReport {
  public:
    CReport() = default;
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    ~CReport() { FreeMemory(data); }
    // Never a format: places and strings may hold percent signs.
    void Emit(const char* text, size_t n) {
        if (failed) return;
        if (length + n > capacity) {
            size_t grown = capacity ? capacity : 1 << 16;
            while (grown < length + n) {
                if (grown > SIZE_MAX / 2) {
                    failed = true;
                    return;
                }
                grown *= 2;
            }
            char* fresh = static_cast<char*>(AllocZeroed(grown));
            if (!fresh) {
                failed = true;
                return;
            }
            if (length) memcpy(fresh, data, length);
            FreeMemory(data);
            data = fresh;
            capacity = grown;
        }
        memcpy(data + length, text, n);
        length += n;
    }
    void Emit(const char* text) { Emit(text, strlen(text)); }
    void Emit(const CSharedString& text) { Emit(text.GetText(), text.GetLength()); }
    // The file's lines end with CR LF. False when it cannot be written.
    bool WriteTo(PlatformFile file) const {
        if (failed) return false;
        char out[1 << 16];
        for (size_t from = 0; from < length;) {
            size_t k = 0;
            for (; from < length && k + 2 <= sizeof out; ++from) {
                if (data[from] == '\n') out[k++] = '\r';
                out[k++] = data[from];
            }
            for (size_t done = 0; done < k;) {
                u32 n = 0;
                if (!PlatformWriteFile(file, out + done, static_cast<u32>(k - done), &n) || !n)
                    return false;
                done += n;
            }
        }
        return true;
    }
    void Show() const {
        if (length) fwrite(data, 1, length, stdout);
    }

  private:
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool failed = false;
};
} // namespace

void ScanFileForTranslateStrings(const CSharedString& path, int quoted) {
    if (IsExcluded(path)) return;
    static CScanBuffer buffer;
    static CHits hits;
    hits.Clear();
    ReadHits(path, quoted, buffer, hits);
    hits.Enter(path);
}

void ScanSourceTree(const CSharedString& dir, const CSharedString& pattern, int quoted) {
    CScanPool pool;
    ScanTree(dir, pattern, quoted, pool);
}

int CompareReportLines(const CSharedString* a, const CSharedString* b) {
    return strcmp(a->GetText(), b->GetText()) < 0 ? 1 : 0;
}

int ReportUnlinkedStrings(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                          int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    PlatformFile file = kInvalidFile;
    // Written under a temporary name and renamed into place, as the language
    // file is: a link of the report's name is replaced, never written through,
    // and a run cut short leaves no half report.
    char partFile[4096] = "";
    if (toFile) {
        MakeDirectories(reportPath);
        errno = 0;
        file = PlatformCreateTempFile(reportPath, partFile, sizeof partFile);
        if (file == kInvalidFile) {
            PrintFileFailure("create", reportPath, LastErrorReason());
            return 0;
        }
    }
    CReport report;

    CSortedArray<CSharedString> lines(CompareReportLines);
    for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n)) {
        if (IsTranslated(n->key)) continue;
        ++*sourceCount;
        // place: "string" and a line feed
        u32 placeLength = n->value.GetLength(), keyLength = n->key.GetLength();
        CSharedString line;
        char* text = line.GetBufferSetLength(placeLength + keyLength + 5);
        if (!text) {
            line.Format("%s: \"%s\"\n", n->value.GetText(), n->key.GetText());
        } else {
            memcpy(text, n->value.GetText(), placeLength);
            memcpy(text + placeLength, ": \"", 3);
            memcpy(text + placeLength + 3, n->key.GetText(), keyLength);
            memcpy(text + placeLength + 3 + keyLength, "\"\n", 2);
        }
        lines.Add(line);
    }
    // The lines are unique (so are the strings), so any sort gives the one order.
    if (lines.GetSize() > 1)
        std::sort(&lines[0], &lines[0] + lines.GetSize(),
                  [](const CSharedString& a, const CSharedString& b) {
                      return CompareReportLines(&a, &b) != 0;
                  });
    report.Emit("Unlinked \"translate*\" strings in source files:\n");
    for (int i = 0; i < lines.GetSize(); ++i)
        report.Emit(lines[i]);

    report.Emit("\nUnlinked \"translate*\" strings in translate files:\n");
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || g_FoundStrings.Lookup(n->key)) continue;
        ++*tableCount;
        report.Emit("\"", 1);
        report.Emit(n->key);
        report.Emit("\"\n", 2);
    }
    errno = 0;
    bool written = !toFile || report.WriteTo(file);
    CSharedString reason = written ? CSharedString() : LastErrorReason();
    if (toConsole) report.Show();
    if (toFile) {
        errno = 0;
        bool closed = PlatformCloseFile(file);
        if (written && !closed) reason = LastErrorReason();
        bool renamed = false;
        if (closed && written) {
            errno = 0;
            renamed = PlatformRenameFile(partFile, reportPath);
            if (!renamed) reason = LastErrorReason();
        }
        if (!renamed) {
            PlatformDeleteFile(partFile);
            PrintFileFailure("write", reportPath, reason);
            return 0;
        }
    }
    return 1;
}

int CheckTranslateStrings(const char* checkIniArgument) {
    // The paths of the check, and so the places of the report, are shown as
    // they are opened, in this system's form.
    CSharedString checkIni = NativePath(checkIniArgument);
    CSharedString why;
    if (!IsReadableFile(checkIni, &why)) {
        PrintFileFailure("open", checkIni.GetText(), why);
        return 0;
    }
    const char* section = "CheckQuarn";
    CIniFile settings(checkIni);
    CSharedString output;
    if (!ReadIniValue(settings, section, "Output", output)) return 0;
    // Without a report file there is nothing to write the check into.
    if (output.IsEmpty()) {
        PrintErrorLine(stdout, checkIni.GetText(), 0, "no 'Output' in section [%s]\n", section);
        return 0;
    }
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
    CScanPool pool;
    for (int i = 0; i < paths.GetSize(); ++i) {
        printf("%s ", paths[i].GetText());
        for (int e = 0; e < extensions.GetSize(); ++e)
            ScanTree(paths[i], extensions[e], 1, pool);
        printf("\n");
    }
    for (int i = 0; i < files.GetSize(); ++i) {
        printf("%s\n", files[i].GetText());
        pool.Add(files[i], forms[i]);
    }
    pool.Finish();

    printf("\nComparing strings...\n");
    int sourceCount = 0, tableCount = 0;
    if (!ReportUnlinkedStrings(output, 1, 1, &sourceCount, &tableCount)) return 0;
    printf("...%d unlinked \"translate*\" strings in source files\n", sourceCount);
    printf("...%d unlinked \"translate*\" strings in translate files\n", tableCount);
    return 1;
}
