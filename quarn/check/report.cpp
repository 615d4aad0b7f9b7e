// The cross-check's report: the sources' strings that the table lacks, in
// the order of their lines' bytes, then the table's strings that no source
// uses. It is built whole, sorted, and written under a temporary name, so
// none is ever left half done.
#include "report.h"

#include "check.h"
#include "languagefile.h"
#include "messages.h"
#include "platform.h"
#include "profile.h"
#include "quarn_limits.h"
#include "reportorder.h"
#include "stream.h"
#include "translation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The report's text, written to the file (its lines ending with CR LF) and
// shown on the console as it is made, a block at a time: a few large writes
// instead of one or more for each line, and no copy of the whole report in
// memory.
class CReport {
  public:
    CReport(PlatformFile file, bool toFile, bool toConsole)
        : file(file), toFile(toFile), toConsole(toConsole) {}
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    // Never a format: places and strings may hold percent signs.
    void Emit(const char* text, size_t n) {
        while (n) {
            size_t room = sizeof data - length;
            size_t k = n < room ? n : room;
            memcpy(data + length, text, k);
            length += k;
            text += k;
            n -= k;
            if (length == sizeof data) Flush();
        }
    }
    void Emit(const char* text) { Emit(text, strlen(text)); }
    void Emit(const CSharedString& text) { Emit(text.GetText(), text.GetLength()); }
    // Something of the report could not be made (no memory): it fails.
    void Fail() { failed = true; }
    bool Failed() const { return failed; }
    // Writes what is left; false when the report failed or its file could
    // not be written (reason then gets the system's words).
    bool Finish(CSharedString& reason) {
        Flush();
        reason = this->reason;
        return !failed && !writeFailed;
    }

  private:
    void Flush() {
        if (toFile && !writeFailed && !WriteToFile()) {
            writeFailed = true;
            reason = LastErrorReason();
        }
        if (toConsole && length) fwrite(data, 1, length, stdout);
        length = 0;
    }
    // Line by line: the text up to each line feed, then CR LF.
    bool WriteToFile() {
        char out[2 * sizeof data];
        size_t k = 0;
        for (size_t i = 0; i < length; ++i) {
            if (data[i] == '\n') out[k++] = '\r';
            out[k++] = data[i];
        }
        errno = 0;
        for (size_t done = 0; done < k;) {
            u32 n = 0;
            if (!PlatformWriteFile(file, out + done, static_cast<u32>(k - done), &n) || !n)
                return false;
            done += n;
        }
        return true;
    }
    char data[kReportBlock];
    size_t length = 0;
    PlatformFile file;
    bool toFile, toConsole;
    bool failed = false, writeFailed = false;
    CSharedString reason;
};

// as the language file is: a link of the report's name is replaced, never
// written through, and a run cut short leaves no half report. False (said)
// when it cannot be made.
bool OpenReport(const char* reportPath, PlatformFile& file, char (&partFile)[kPathRoom]) {
    MakeDirectories(reportPath);
    errno = 0;
    file = PlatformCreateTempFile(reportPath, partFile, sizeof partFile);
    if (file == kInvalidFile) {
        PrintFileFailure("create", reportPath, LastErrorReason());
        return false;
    }
    return true;
}

// Writes the report to its file and shows it; 0 (said) when it could not
// be written.
int FinishReport(CReport& report, const char* reportPath, int toFile, PlatformFile file,
                 const char* partFile) {
    CSharedString reason;
    bool written = report.Finish(reason);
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

// The table's strings that no string found names, after their heading.
template <class Used> void EmitTableStrings(CReport& report, int* tableCount, Used used) {
    report.Emit(kMsgTableHeading);
    for (auto* n = g_TranslationTable.First(); n; n = g_TranslationTable.Next(n)) {
        if (n->key.IsEmpty() || used(n)) continue;
        ++*tableCount;
        report.Emit("\"", 1);
        report.Emit(n->key);
        report.Emit("\"\n", 2);
    }
}

// The lines "place: "string"" of g_FoundStrings' strings without an entry,
// built in one block and sorted as pointers into it, after their heading;
// the number of them, or -1 (the report failed) without memory.
int EmitFoundLines(CReport& report) {
    const int found = g_FoundStrings.GetCount();
    auto* unlinked = static_cast<const CStringMap::CHashNode**>(
        AllocUnset(sizeof(CStringMap::CHashNode*) * (found ? found : 1)));
    size_t total = 0;
    int count = 0;
    if (unlinked) {
        for (auto* n = g_FoundStrings.First(); n; n = g_FoundStrings.Next(n)) {
            if (g_TranslationTable.Lookup(n->key, n->hash) ||
                (HasLanguageFileInPlace() && IsTranslated(n->key)))
                continue;
            unlinked[count++] = n;
            total += n->value.GetLength() + n->key.GetLength() + 6; // place: "string", LF, NUL
        }
    }
    char* block = static_cast<char*>(AllocUnset(total ? total : 1));
    auto* lines = static_cast<const char**>(AllocUnset(sizeof(char*) * (count ? count : 1)));
    if (!unlinked || !block || !lines) {
        report.Fail();
        count = -1;
    } else {
        char* w = block;
        for (int i = 0; i < count; ++i) {
            const CSharedString& place = unlinked[i]->value;
            const CSharedString& string = unlinked[i]->key;
            lines[i] = w;
            memcpy(w, place.GetText(), place.GetLength());
            w += place.GetLength();
            memcpy(w, ": \"", 3);
            memcpy(w + 3, string.GetText(), string.GetLength());
            w += 3 + string.GetLength();
            memcpy(w, "\"\n", 3);
            w += 3;
        }
        SortLines(lines, count);
        report.Emit(kMsgSourceHeading);
        for (int i = 0; i < count; ++i)
            report.Emit(lines[i], strlen(lines[i]));
    }
    FreeMemory(unlinked);
    FreeMemory(block);
    FreeMemory(lines);
    return count;
}

using CEntry = CFoundStore::CEntry;

// Whether a string found goes into the report: the table lacks it, and so
// does the language file in place, when there is one.
bool IsUnlinked(const CEntry* e) {
    return !e->inTable &&
           !(HasLanguageFileInPlace() && IsTranslated(CSharedString(e->Text(), e->length)));
}

// The store's report in parts: the files ranked by their paths, the
// unlinked strings counted and grouped by the rank of their file, and the
// lines written rank by rank (or, when two paths' lines interleave, made
// whole and sorted). Each part leaves the report failed when memory runs out.
class CStoreReport {
  public:
    CStoreReport(CFoundStore& store, CReport& report) : store(store), report(report) {}
    CStoreReport(const CStoreReport&) = delete;
    CStoreReport& operator=(const CStoreReport&) = delete;
    ~CStoreReport() {
        FreeMemory(rank);
        FreeMemory(starts);
        FreeMemory(byRank);
    }
    // The unlinked strings' lines after their heading; their number.
    u64 EmitLines() {
        RankFiles();
        CountUnlinked();
        if (!report.Failed() && !prefixed)
            EmitByRank();
        else if (!report.Failed())
            EmitSorted();
        return count;
    }

  private:
    CFoundStore::CPathText PathOf(u32 file) const { return store.File(file).path; }
    void RankFiles();
    void CountUnlinked();
    void EmitByRank();
    void EmitRank(u64 from, u64 to);
    void EmitSorted();

    CFoundStore& store;
    CReport& report;
    u32* rank = nullptr; // of each file's path
    u32 ranks = 0;
    bool prefixed = false; // a path followed by "(" begins another path
    u64* starts = nullptr; // of each rank's strings in byRank
    const CEntry** byRank = nullptr;
    u64 count = 0;
    size_t total = sizeof kMsgSourceHeading; // the bytes of the lines made whole
};

// The paths in the order of their text followed by "(", equal ones
// together: the rank of each file's path.
void CStoreReport::RankFiles() {
    const u32 files = store.FileCount();
    u32* order = static_cast<u32*>(AllocUnset(sizeof(u32) * (files ? files : 1)));
    rank = static_cast<u32*>(AllocUnset(sizeof(u32) * (files ? files : 1)));
    if (!order || !rank) {
        report.Fail();
        FreeMemory(order);
        return;
    }
    for (u32 i = 0; i < files; ++i)
        order[i] = i;
    std::stable_sort(order, order + files, [this](u32 a, u32 b) {
        const auto x = PathOf(a);
        const auto y = PathOf(b);
        return TextBefore(x.GetText(), x.GetLength(), y.GetText(), y.GetLength(), "(");
    });
    for (u32 i = 0; i < files; ++i) {
        const auto p = PathOf(order[i]);
        if (i > 0) {
            const auto q = PathOf(order[i - 1]);
            if (p.GetLength() == q.GetLength() &&
                memcmp(p.GetText(), q.GetText(), p.GetLength()) == 0) {
                rank[order[i]] = ranks - 1;
                continue;
            }
            // q + "(" a beginning of p: the lines of the two interleave.
            if (q.GetLength() < p.GetLength() &&
                memcmp(p.GetText(), q.GetText(), q.GetLength()) == 0 &&
                p.GetText()[q.GetLength()] == '(')
                prefixed = true;
        }
        rank[order[i]] = ranks++;
    }
    FreeMemory(order);
}

// The unlinked strings of each rank, counted, and room for them by rank.
void CStoreReport::CountUnlinked() {
    starts = static_cast<u64*>(AllocZeroed(sizeof(u64) * (ranks + 1)));
    if (!starts) report.Fail();
    if (report.Failed()) return;
    store.ForEach([&](const CEntry* e) {
        if (!IsUnlinked(e)) return;
        ++count;
        ++starts[rank[e->file] + 1];
        char digits[12];
        total += PathOf(e->file).GetLength() + static_cast<size_t>(Digits(e->line, digits)) +
                 e->length + 8; // (line): "string" LF NUL
    });
    // A 32-bit build's memory holds fewer pointers.
    if (count > u64(kReportStringsMax) || count > SIZE_MAX / sizeof(void*)) {
        report.Fail();
        return;
    }
    byRank = static_cast<const CEntry**>(
        AllocUnset(sizeof(*byRank) * static_cast<size_t>(count ? count : 1)));
    if (!byRank) report.Fail();
}

// The strings placed by rank, each rank's sorted by their line numbers as
// text and then by their bytes, and each line written straight into the
// report.
void CStoreReport::EmitByRank() {
    for (u32 r = 0; r < ranks; ++r)
        starts[r + 1] += starts[r];
    store.ForEach([&](const CEntry* e) {
        if (IsUnlinked(e)) byRank[starts[rank[e->file]]++] = e;
    });
    // starts[r] is now where rank r ends.
    report.Emit(kMsgSourceHeading);
    u64 from = 0;
    for (u32 r = 0; r < ranks; ++r) {
        EmitRank(from, starts[r]);
        from = starts[r];
    }
}

void CStoreReport::EmitRank(u64 from, u64 to) {
    std::sort(byRank + from, byRank + to, [](const CEntry* a, const CEntry* b) {
        char x[12], y[12];
        int xn = Digits(a->line, x), yn = Digits(b->line, y);
        if (xn != yn || memcmp(x, y, static_cast<size_t>(xn)) != 0)
            return TextBefore(x, static_cast<size_t>(xn), y, static_cast<size_t>(yn), ")");
        return TextBefore(a->Text(), a->length, b->Text(), b->length, "\"\n");
    });
    for (u64 i = from; i < to; ++i) {
        const CEntry* e = byRank[i];
        const auto path = PathOf(e->file);
        char line[16];
        line[0] = '(';
        int n = Digits(e->line, line + 1);
        memcpy(line + 1 + n, "): \"", 4);
        report.Emit(path.GetText(), path.GetLength());
        report.Emit(line, static_cast<size_t>(n) + 5);
        report.Emit(e->Text(), e->length);
        report.Emit("\"\n", 2);
    }
}

// The lines made whole and sorted as text.
void CStoreReport::EmitSorted() {
    char* block = static_cast<char*>(AllocUnset(total));
    const char** lines = reinterpret_cast<const char**>(byRank);
    if (!block) {
        report.Fail();
        return;
    }
    char* w = block;
    u64 i = 0;
    store.ForEach([&](const CEntry* e) {
        if (!IsUnlinked(e)) return;
        const auto path = PathOf(e->file);
        lines[i++] = w;
        memcpy(w, path.GetText(), path.GetLength());
        w += path.GetLength();
        *w++ = '(';
        w += Digits(e->line, w);
        memcpy(w, "): \"", 4);
        memcpy(w + 4, e->Text(), e->length);
        w += 4 + e->length;
        memcpy(w, "\"\n", 3);
        w += 3;
    });
    SortLines(lines, static_cast<int>(count));
    report.Emit(kMsgSourceHeading);
    for (u64 k = 0; k < count; ++k)
        report.Emit(lines[k], strlen(lines[k]));
    FreeMemory(block);
}
} // namespace

int WriteReport(const char* reportPath, int toFile, int toConsole, int* sourceCount,
                int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    PlatformFile file = kInvalidFile;
    char partFile[kPathRoom] = "";
    if (toFile && !OpenReport(reportPath, file, partFile)) return 0;
    CReport report(file, toFile != 0, toConsole != 0);
    const int count = EmitFoundLines(report);
    if (count >= 0) *sourceCount = count;
    EmitTableStrings(report, tableCount, [](const CStringMap::CHashNode* n) {
        return g_FoundStrings.Lookup(n->key, n->hash) != nullptr;
    });
    return FinishReport(report, reportPath, toFile, file, partFile);
}

int WriteStoreReport(CFoundStore& store, const char* reportPath, int* sourceCount,
                     int* tableCount) {
    *sourceCount = 0;
    *tableCount = 0;
    store.FreeIndex();
    store.SettleUsed();
    PlatformFile file = kInvalidFile;
    char partFile[kPathRoom] = "";
    if (!OpenReport(reportPath, file, partFile)) return 0;
    CReport report(file, true, true);
    if (store.Failed()) report.Fail();
    {
        CStoreReport lines(store, report);
        const u64 count = lines.EmitLines();
        if (!report.Failed()) *sourceCount = static_cast<int>(count);
    }
    EmitTableStrings(report, tableCount,
                     [&store](const CStringMap::CHashNode* n) { return store.Used(n); });
    return FinishReport(report, reportPath, 1, file, partFile);
}
