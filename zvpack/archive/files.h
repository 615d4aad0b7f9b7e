#pragma once
// The archive tool's file helpers: C-library files by the tool's names, an
// exact name lookup, and the record of a tree walk. The add walk, the open,
// the rollback, the script includes and the resource index share them, so
// that none opens what is no regular file or walks a tree twice via links.
#include "platform.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

// Opens a file with the C library (the tool's names use backslashes); for
// reading, only a regular file opens.
std::FILE* OpenCFile(const char* name, const char* mode);

// True when path names an existing file that is no directory (an exact,
// case-sensitive name match).
bool IsExistingFile(const std::string& path);

// The directories that a tree walk has listed, by identity and by what was
// sought in them. Links may reach one directory by many paths (two links per
// level to the next make 2^depth paths, and a link back to an ancestor makes
// them endless); each directory is listed once for each search, so a walk
// costs the size of the tree.
class CWalkVisits {
  public:
    // Starts a new walk.
    void Reset() {
        seen.reset();
        numbered.reset();
    }
    // Whether to list the directory at path for the search `sought` (the name
    // pattern and the rest of the path): false when this walk listed it for
    // that search already. A directory that cannot be identified is listed.
    bool Enter(const std::string& path, const std::string& sought);
    // The same for a directory whose identity is known, and a search known
    // by a number (a position in the pattern).
    bool Enter(const PlatformFileId& id, uint64_t sought);
    // Whether this walk listed the directory for that search (nothing entered).
    bool Listed(const PlatformFileId& id, uint64_t sought) const;

  private:
    struct CVisit {
        uint64_t device, node, sought;
        bool operator==(const CVisit& o) const {
            return device == o.device && node == o.node && sought == o.sought;
        }
    };
    struct CVisitHash {
        size_t operator()(const CVisit& v) const {
            uint64_t h = v.device * 0x9E3779B97F4A7C15ull ^ v.node;
            h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull ^ v.sought;
            return static_cast<size_t>(h ^ (h >> 32));
        }
    };
    // Made at the first visit, so that a walker can be built as a constant.
    std::unique_ptr<std::unordered_set<std::string>> seen;
    std::unique_ptr<std::unordered_set<CVisit, CVisitHash>> numbered;
};
