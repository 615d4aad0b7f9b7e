// A walk's visits are kept by identity, since links may lead to one directory
// by many names.
#include "walkvisits.h"

bool CWalkVisits::Enter(const std::string& path, const std::string& sought) {
    PlatformFileId id;
    if (!PlatformGetFileId(path.c_str(), &id)) return true;
    std::string key(reinterpret_cast<const char*>(&id.device), sizeof id.device);
    key.append(reinterpret_cast<const char*>(&id.node), sizeof id.node);
    key += sought;
    if (!seen) seen = std::make_unique<std::unordered_set<std::string>>();
    return seen->insert(std::move(key)).second;
}

bool CWalkVisits::Enter(const PlatformFileId& id, uint64_t sought) {
    if (!numbered) numbered = std::make_unique<std::unordered_set<CVisit, CVisitHash>>();
    return numbered->insert({id.device, id.node, sought}).second;
}

bool CWalkVisits::Listed(const PlatformFileId& id, uint64_t sought) const {
    return numbered && numbered->count({id.device, id.node, sought}) != 0;
}
