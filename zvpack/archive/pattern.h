#pragma once
// The structure of the path patterns that the selection and the resource
// index both read: "*" and "?" within a name, ">" for a name here or in any
// directory below; components apart by "\". Both walk a pattern one wildcard
// component at a time, from the first one that a rest of it holds; each then
// matches the names of a directory against that component by its own rule.
#include <string>

// The characters that make a component of a path a wildcard one.
inline constexpr const char* kPathWildcards = "*>?";
// A directory part may hold none of these: it is named, never searched.
inline constexpr const char* kDirectoryWildcards = "*?<>";

inline bool HasDirectoryWildcard(const std::string& directory) {
    return directory.find_first_of(kDirectoryWildcards) != std::string::npos;
}

// The component of p that holds its first wildcard at or after from: it
// begins after the "\" before that wildcard (never before from) and ends at
// the "\" after it or at p's end. False when p holds no wildcard from there.
struct CWildcardComponent {
    size_t begin, end;
};
inline bool FindWildcardComponent(const std::string& p, size_t from, CWildcardComponent& c) {
    size_t w = p.find_first_of(kPathWildcards, from);
    if (w == std::string::npos) return false;
    size_t sep = w == 0 ? std::string::npos : p.rfind('\\', w - 1);
    c.begin = sep == std::string::npos || sep < from ? from : sep + 1;
    size_t end = p.find('\\', w);
    c.end = end == std::string::npos ? p.size() : end;
    return true;
}
