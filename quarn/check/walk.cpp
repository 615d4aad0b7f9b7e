// The tree walk over the platform layer's directory listing: a dot on the
// console for each file and directory, as the walk goes.
#include "walk.h"

#include "hashmap.h"
#include "platform.h"
#include "profile.h"
#include "walkvisits.h"

#include <cstdio>
#include <cstring>

namespace {
// d + name, made in one piece.
CSharedString JoinPath(const CSharedString& d, const char* name) {
    u32 dLength = d.GetLength(), nameLength = static_cast<u32>(strlen(name));
    CSharedString joined;
    char* text = joined.GetBufferSetLength(dLength + nameLength);
    if (!text) return d + name;
    memcpy(text, d.GetText(), dLength);
    memcpy(text + dLength, name, nameLength);
    return joined;
}

// Walks the directory d (ending with a separator), listed already: its
// files, then its subdirectories.
void ScanTree(const CSharedString& d, PlatformFind files, PlatformFind subdirectories,
              const CSharedString& pattern, int quoted, CWalkVisits& visited, CScanPool& pool) {
    PlatformFindData entry;
    while (PlatformFindNextFile(files, &entry)) {
        printf(".");
        pool.Add(JoinPath(d, entry.name), quoted);
    }
    PlatformFindClose(files);
    while (PlatformFindNextFile(subdirectories, &entry)) {
        CSharedString sub = DirectoryPrefix(JoinPath(d, entry.name));
        PlatformFind subFiles, below;
        PlatformFileId id;
        if (!PlatformListTreeDirectory(sub, pattern, &subFiles, &below, &id) ||
            !visited.Enter(id, 0)) {
            PlatformFindClose(subFiles);
            PlatformFindClose(below);
            continue;
        }
        printf(".");
        ScanTree(sub, subFiles, below, pattern, quoted, visited, pool);
    }
    PlatformFindClose(subdirectories);
}
} // namespace

void ScanTree(const CSharedString& dir, const CSharedString& pattern, int quoted, CScanPool& pool) {
    // A tree reached again through a link, however many links lead there,
    // is walked once.
    CWalkVisits visited;
    CSharedString d = DirectoryPrefix(dir);
    PlatformFind files, subdirectories;
    PlatformFileId root;
    if (!PlatformListTreeDirectory(d, pattern, &files, &subdirectories, &root)) return;
    visited.Enter(root, 0);
    ScanTree(d, files, subdirectories, pattern, quoted, visited, pool);
}
