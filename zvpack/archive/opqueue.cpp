// The archive list and the operation queue of a run (see opqueue.h): plain
// arrays in the order the command line or script wrote them, since the
// driver carries out each archive's operations in that order.
#include "opqueue.h"

#include "report.h"

#include <cstdint>
#include <cstring>

namespace {
// The place of a new copy of text; false when the store is full (4 GiB, more
// than a script's text can hold).
bool StoreText(CRun& run, const char* text, u32* at) {
    std::vector<char>& texts = run.texts;
    size_t n = strlen(text);
    if (n == 0) {
        *at = 0;
        return true;
    }
    if (texts.size() + n + 1 > UINT32_MAX) return false;
    *at = static_cast<u32>(texts.size());
    texts.insert(texts.end(), text, text + n + 1);
    return true;
}

bool StoreFile(CRun& run, const char* file, u32* at) {
    auto [it, added] = run.fileTexts.try_emplace(file, 0);
    if (added && !StoreText(run, file, &it->second)) {
        run.fileTexts.erase(it);
        return false;
    }
    *at = it->second;
    return true;
}
} // namespace

void AppendOperation(CRun& run, i32 archive, u32 code, const char* pattern, const char* file,
                     int line) {
    COperation op{archive, code, {}, {}, line};
    if (!StoreText(run, pattern ? pattern : "", &op.pattern.at) ||
        !StoreFile(run, file ? file : "", &op.file.at)) {
        ReportError(eErrInternal);
        return;
    }
    if (run.operations.Add(op) < 0) ReportError(eErrInternal);
}

int SelectArchive(CRun& run, const char* name, u8 archiveFlags, const GUID& guid) {
    for (int i = 0; i < run.archives.GetSize(); ++i) {
        if (strcmp(run.archives[i]->name, name) == 0) {
            run.currentArchive = i;
            return 0;
        }
    }
    run.currentArchive = run.archives.Add(MakeRef<CZVFile>(name, archiveFlags, guid));
    return 0;
}

int QueueOperation(CRun& run, u32 code, const char* pattern, const char* file, int line) {
    if (run.currentArchive < 0) {
        if (file && *file)
            ReportError(eErrUnknownArchiveAt, file, line);
        else
            ReportError(eErrUnknownArchive);
        return 1;
    }
    AppendOperation(run, run.currentArchive, code, pattern, file, line);
    return 0;
}
