// The archive list and the operation queue of a run (see opqueue.h): plain
// arrays in the order the command line or script wrote them, since the
// driver carries out each archive's operations in that order.
#include "opqueue.h"

#include "report.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

constinit CArray<CRefPtr<CZVFile>> g_Archives;
constinit CArray<COperation> g_Operations;
constinit i32 g_CurrentArchive = -1;

namespace {
// The queue's texts, each with its NUL, behind an empty one at 0.
std::vector<char>& Texts() {
    static std::vector<char> texts(1, '\0');
    return texts;
}
// Each script file's name is stored once: millions of operations come from
// a few files.
std::unordered_map<std::string, u32>& FileTexts() {
    static std::unordered_map<std::string, u32> files;
    return files;
}

// The place of a new copy of text; false when the store is full (4 GiB, more
// than a script's text can hold).
bool StoreText(const char* text, u32* at) {
    std::vector<char>& texts = Texts();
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

bool StoreFile(const char* file, u32* at) {
    auto [it, added] = FileTexts().try_emplace(file, 0);
    if (added && !StoreText(file, &it->second)) {
        FileTexts().erase(it);
        return false;
    }
    *at = it->second;
    return true;
}
} // namespace

const char* COperationText::GetText() const {
    return Texts().data() + at;
}

void AppendOperation(i32 archive, u32 code, const char* pattern, const char* file, int line) {
    COperation op{archive, code, {}, {}, line};
    if (!StoreText(pattern ? pattern : "", &op.pattern.at) ||
        !StoreFile(file ? file : "", &op.file.at)) {
        ReportError(eErrInternal);
        return;
    }
    if (g_Operations.Add(op) < 0) ReportError(eErrInternal);
}

int SelectArchive(const char* name, u8 archiveFlags, const GUID& guid) {
    for (int i = 0; i < g_Archives.GetSize(); ++i) {
        if (strcmp(g_Archives[i]->name, name) == 0) {
            g_CurrentArchive = i;
            return 0;
        }
    }
    g_CurrentArchive = g_Archives.Add(MakeRef<CZVFile>(name, archiveFlags, guid));
    return 0;
}

int QueueOperation(u32 code, const char* pattern, const char* file, int line) {
    if (g_CurrentArchive < 0) {
        if (file && *file)
            ReportError(eErrUnknownArchiveAt, file, line);
        else
            ReportError(eErrUnknownArchive);
        return 1;
    }
    AppendOperation(g_CurrentArchive, code, pattern, file, line);
    return 0;
}

void ResetQueue() {
    g_Archives.RemoveAll();
    g_Operations.RemoveAll();
    g_CurrentArchive = -1;
    std::vector<char>(1, '\0').swap(Texts());
    FileTexts().clear();
}
