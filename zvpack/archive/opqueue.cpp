// The archive list and the operation queue of a run (see opqueue.h): plain
// arrays in the order the command line or script wrote them, since the
// driver carries out each archive's operations in that order.
#include "opqueue.h"

#include "report.h"

#include <cstring>

constinit CArray<CRefPtr<CZVFile>> g_Archives;
constinit CArray<COperation> g_Operations;
constinit i32 g_CurrentArchive = -1;

void AppendOperation(i32 archive, u32 code, const char* pattern, const char* file, int line) {
    // A script's operations come from a few files: each shares its file's
    // name with the one before, so that a queue of millions of names holds
    // one copy of it.
    int n = g_Operations.GetSize();
    CSharedString named = n && strcmp(g_Operations[n - 1].file, file ? file : "") == 0
                              ? g_Operations[n - 1].file
                              : CSharedString(file);
    g_Operations.Add(COperation{archive, code, CSharedString(pattern), named, line});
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
}
