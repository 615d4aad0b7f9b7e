// The index file's reader. Its keys are asked of the language file in
// batches (langkeys.h), each answered by one walk of it.
#include "indexfile.h"

#include "compiler_limits.h"
#include "diagnostic.h"
#include "errors.h"
#include "langkeys.h"
#include "textencoding.h"
#include "translation.h"

#include <cstdio>
#include <cstring>
#include <memory>

bool LoadIndexFile() {
    CSharedString path = GetModuleRelativePath(kIndexFileName);
    CWholeFileStream file(path.GetText());
    return !file.IsGood() || ReadIndexFile(file, path.GetText());
}

namespace {

// After a key that filled the whole buffer: true when its line goes on
// beyond it (blanks before the line end do not count). Such a line is read
// to its end, so that its rest is taken for no key of its own.
bool SkipRestOfLongLine(CBufferedStream& file) {
    int c = file.Peek();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        file.GetByte();
        c = file.Peek();
    }
    if (c == -1 || c == '\n') {
        if (c == -1 && file.GetState() == eStreamEnd) file.SetState(eStreamOk);
        return false;
    }
    while (c != -1 && c != '\n') {
        file.GetByte();
        c = file.Peek();
    }
    // The line end itself is left to the next key's read, which counts it.
    if (c == -1 && file.GetState() == eStreamEnd) file.SetState(eStreamOk);
    return true;
}

} // namespace

bool ReadIndexFile(CBufferedStream& file, const char* path) {
    u32 line = 0;
    // A byte order mark that an editor put before the first key.
    const int first = file.IsGood() ? file.Peek() : -1;
    if (first == 0xEF) file.SkipByteOrderMark();
    const u8* head = nullptr;
    if ((first == 0xFF || first == 0xFE) && StartsWithUtf16Mark(head, file.PeekAtHand(&head))) {
        // Read as bytes, its keys would be wrong and all of them unknown.
        fflush(stdout);
        PrintErrorLine(stderr, path, 0, "%s\n", kUtf16TextMessage);
        return false;
    }
    // The keys are asked about a batch at a time: one walk of the language
    // file answers a batch. What is printed and added stays in line order,
    // and nothing after the first known key counts.
    constexpr int kBatch = 256;
    struct Pending {
        u32 line;
        bool tooLong;
    };
    std::unique_ptr<char[]> keys(new char[kBatch * (kIndexKeyMax + 1)]);
    Pending pending[kBatch];
    const char* keyList[kBatch];
    bool done = false;
    while (!done) {
        int lines = 0, keyCount = 0;
        while (lines < kBatch && file.IsGood()) {
            char* slot = keys.get() + keyCount * (kIndexKeyMax + 1);
            file.ReadLine(slot, kIndexKeyMax, eLineFold | eLineComment, &line);
            if (!file.IsGood()) break;
            // A key that filled the buffer leaves its line end (or the file's
            // end) still ahead, so the counter is one short for its line.
            const bool full = strlen(slot) == kIndexKeyMax;
            if (full && SkipRestOfLongLine(file)) {
                pending[lines++] = Pending{line + 1, true};
                continue;
            }
            keyList[keyCount++] = slot;
            pending[lines++] = Pending{full ? line + 1 : line, false};
        }
        if (lines == 0) break;
        int known = FindFirstTranslated(keyList, keyCount);
        // A damaged language file is reported before the index file's lines.
        SettleLanguageFileLookups();
        for (int i = 0, k = 0; i < lines; ++i) {
            if (pending[i].tooLong) {
                PrintErrorLine(stdout, path, static_cast<int>(pending[i].line),
                               kMsgIndexLineTooLong, kIndexKeyMax);
                continue;
            }
            if (k == known) {
                PrintErrorLine(stdout, path, static_cast<int>(pending[i].line), kMsgIndexKeyExists,
                               keyList[k]);
                done = true;
                break;
            }
            AddTranslation(keyList[k], keyList[k]);
            ++k;
        }
    }
    return true;
}
