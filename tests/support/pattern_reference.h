#pragma once
// The archive tool's pattern selection written the plain way: every ">"
// tried at every level by recursion, names built as strings. A ">" is "here
// or in any directory below": the directories that the component's text
// before it and "*" match lead one level down with the ">" and the rest;
// here, a ">" reads as nothing when more of its component follows it (the
// text after it counts), and as "*" when it ends the component. Exponential in
// the number of ">", so only for small cases: the oracle that the tool's
// bounded matcher is compared with.
#include <algorithm>
#include <cstring>
#include <string>

namespace reference {

inline bool FoldEqualChar(char a, char b) {
    return (static_cast<unsigned char>(a) & ~0x20u) == (static_cast<unsigned char>(b) & ~0x20u);
}

inline bool FoldEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!FoldEqualChar(a[i], b[i])) return false;
    return true;
}

// One name against one component pattern: "*" is the rest of a dot-separated
// part, "?" one character but ".", the rest equal once bit 5 is cleared.
inline bool MatchName(const char* n, const char* p) {
    while (*p && *n) {
        if (*p == '*') {
            const char* pd = strchr(p, '.');
            const char* nd = strchr(n, '.');
            if (!pd && !nd) return true;
            if (!pd || !nd) return false;
            p = pd + 1;
            n = nd + 1;
        } else if (*p == '?') {
            if (*n == '.') return false;
            ++p;
            ++n;
        } else {
            if (!FoldEqualChar(*p, *n)) return false;
            ++p;
            ++n;
        }
    }
    return *p == *n;
}

// The name pattern that a component's text up to `to` gives: a ">" with more
// than ">" behind it in the component reads as nothing, one that ends the
// component (with only ">" behind it) as "*".
inline std::string Reading(const std::string& component, size_t to) {
    std::string r;
    for (size_t i = 0; i < to; ++i) {
        if (component[i] != '>')
            r += component[i];
        else if (component.find_first_not_of('>', i) == std::string::npos)
            r += '*';
    }
    return r;
}

// Whether the path part of a pattern selects name; the first `literal`
// characters of path are the name's own, already matched.
inline bool SelectPath(const std::string& name, const std::string& path, size_t literal = 0) {
    size_t w = path.find_first_of("*>?", literal);
    if (w == std::string::npos) return FoldEqual(name, path);
    size_t sep = w == 0 ? std::string::npos : path.rfind('\\', w - 1);
    std::string prefix = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    size_t end = path.find('\\', w);
    std::string component = path.substr(
        prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    std::string tail = end == std::string::npos ? std::string() : path.substr(end);
    if (name.size() <= prefix.size() || !FoldEqual(name.substr(0, prefix.size()), prefix))
        return false;
    size_t stop = name.find('\\', prefix.size());
    std::string part = name.substr(prefix.size(), stop == std::string::npos ? std::string::npos
                                                                            : stop - prefix.size());
    if (part.empty()) return false;
    size_t next = prefix.size() + part.size();
    for (size_t g = component.find('>'); g != std::string::npos; g = component.find('>', g + 1)) {
        std::string any = Reading(component, g) + "*";
        std::string deeper = "\\>" + component.substr(g + 1) + tail;
        if (MatchName(part.c_str(), any.c_str()) && SelectPath(name, prefix + part + deeper, next))
            return true;
    }
    std::string whole = Reading(component, component.size());
    return MatchName(part.c_str(), whole.c_str()) && SelectPath(name, prefix + part + tail, next);
}

// A whole pattern, directory "/" path (no "/": the whole is the path), as
// the tool's selection takes it: 0 when it selects name.
inline int SelectEntryName(const std::string& name, const std::string& pattern) {
    size_t slash = pattern.find('/');
    std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
    std::string path = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (pattern.size() > 259 || directory.find_first_of("*?<>") != std::string::npos) return 1;
    std::replace(path.begin(), path.end(), '/', '\\');
    return SelectPath(name, path) ? 0 : 1;
}

} // namespace reference
