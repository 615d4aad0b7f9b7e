#pragma once
// The record of a tree walk that follows links: which directories it has
// listed, by identity, so that every tool walks each directory once.
#include "platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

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
