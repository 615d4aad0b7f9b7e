#pragma once
// The structure of the path patterns that the selection and the resource
// index both read: "*" and "?" within a name, ">" for a name here or in any
// directory below; components apart by "\". Both compile a pattern into one
// CPathPattern and walk it one wildcard component at a time, each rest of it
// once in a directory, with ">" read alike; only the name rule differs: Scan
// is the selection's ("*" up to the next dot), ScanGlob the resource index's.
#include "ascii.h"
#include "platform.h"

#include <algorithm>
#include <string>
#include <vector>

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

// The path part of a pattern, compiled for matching. Every rest of the
// pattern that a walk meets is a suffix of its text, after a "\" when a ">"
// sent the walk one directory down (the rest is then "\>" and what follows
// that ">"): a rest is a position and that flag, and a walk that remembers
// where it has been costs the tree's size times the pattern's length instead
// of a try of every way to spread the ">" over the levels.
//
// A ">" followed by more of its component reads as nothing in the name it
// stands in (">g*.dat" is "g*.dat" here and in every directory below); one
// that ends its component reads as "*". A run of ">" means what one does, so
// each run is kept as one: a file is then reached by one way, not by one for
// every spread of the run over the levels.
class CPathPattern {
  public:
    explicit CPathPattern(const std::string& path) {
        for (char c : path)
            if (c != '>' || p.empty() || p.back() != '>') p += c;
        dots.resize(p.size() + 1);
        size_t next = p.size();
        for (size_t i = p.size() + 1; i-- > 0;) {
            if (i < p.size() && p[i] == '.') next = i;
            dots[i] = static_cast<u32>(next);
        }
    }
    const std::string& Text() const { return p; }
    bool HasDescent() const { return p.find('>') != std::string::npos; }

    // A rest of the pattern taken apart around the component that holds its
    // first wildcard: the literal text before that component (from pos, or
    // the "\" in front), where the component starts and where it ends. False
    // when the rest holds no wildcard.
    struct CRest {
        size_t literalFrom, literalLength; // literalFrom npos: the "\" in front
        size_t component, end;
    };
    bool Split(size_t pos, bool slash, CRest& r) const {
        if (slash) {
            r = {std::string::npos, 1, pos, ComponentEnd(pos)};
            return true;
        }
        CWildcardComponent c;
        if (!FindWildcardComponent(p, pos, c)) return false;
        r = {pos, c.begin - pos, c.begin, c.end};
        return true;
    }
    std::string Literal(const CRest& r) const {
        return r.literalFrom == std::string::npos ? std::string(1, '\\')
                                                  : p.substr(r.literalFrom, r.literalLength);
    }

    // A ">" that ends its component (at i), which reads as "*".
    bool EndsComponent(size_t i) const { return i + 1 == p.size() || p[i + 1] == '\\'; }

    // MatchFileName of name[nb, ne) against the pattern's text [from, to)
    // with every ">" read as above, and one more "*" behind it when star is
    // set: the name patterns that a component gives, without building them.
    // nameDots[i] is the first "." of the name at or after i.
    bool MatchPart(const char* name, size_t nb, size_t ne, const u32* nameDots, size_t from,
                   size_t to, bool star) const {
        size_t pi = from, ni = nb;
        const size_t pend = to + (star ? 1 : 0);
        while (pi < pend && ni < ne) {
            char c = pi < to ? p[pi] : '*';
            if (c == '>' && !EndsComponent(pi)) {
                ++pi;
            } else if (c == '*' || c == '>') {
                bool patternDot = pi < to && dots[pi] < to;
                bool nameDot = nameDots[ni] < ne;
                if (!patternDot && !nameDot) return true;
                if (!patternDot || !nameDot) return false;
                pi = dots[pi] + 1;
                ni = nameDots[ni] + 1;
            } else if (c == '?') {
                if (name[ni] == '.') return false;
                ++pi;
                ++ni;
            } else {
                if (!EqualClearingBit5(c, name[ni])) return false;
                ++pi;
                ++ni;
            }
        }
        return pi == pend && ni == ne;
    }

    // All that one component [from, to) of the pattern says of the name
    // name[nb, ne) in one pass: the ">" of the component through which the
    // walk goes on below that name (each ">" at g stands for the names that
    // the text before it and "*" match, as MatchPart with to = g and star
    // would tell), and the result, whether the whole component matches.
    bool Scan(const char* name, size_t nb, size_t ne, const u32* nameDots, size_t from, size_t to,
              std::vector<u32>& descents) const {
        descents.clear();
        size_t pi = from, ni = nb;
        // The "*" behind a descent matches the rest of the name when there is
        // a rest and it holds no dot.
        auto restIsPart = [&](size_t at) { return at < ne && nameDots[at] >= ne; };
        // The descents of the ">" in [a, b), taken as a block.
        auto descendAll = [&](size_t a, size_t b) {
            for (size_t g = a; g < b; ++g)
                if (p[g] == '>') descents.push_back(static_cast<u32>(g));
        };
        while (pi < to) {
            char c = p[pi];
            if (c == '>') {
                bool rest = restIsPart(ni);
                if (rest) descents.push_back(static_cast<u32>(pi));
                if (EndsComponent(pi)) return rest;
                ++pi;
                continue;
            }
            if (ni >= ne) return false; // a ">" further on needs a name left, too
            if (c == '*') {
                // Up to the pattern's next dot, "*" ends every text that a
                // ">" cuts off before it: those match the rest of the name
                // when it holds no dot.
                size_t d = dots[pi];
                bool nameDot = nameDots[ni] < ne;
                if (!nameDot) descendAll(pi + 1, std::min(d, to));
                if (d >= to) return !nameDot;
                if (!nameDot) return false;
                pi = d + 1;
                ni = nameDots[ni] + 1;
                continue;
            }
            if (c == '?' ? name[ni] == '.' : !EqualClearingBit5(c, name[ni])) return false;
            ++pi;
            ++ni;
        }
        return ni == ne;
    }

    // The same for the resource index's name rule: "*" any run of characters
    // but a separator, "?" one character but a separator, letters the same
    // once folded as ASCII. The component is read as the set of its
    // positions that the name so far reaches, each character of the name
    // once, so that no spread of "*" over the name is tried twice.
    bool ScanGlob(const char* name, size_t nb, size_t ne, size_t from, size_t to,
                  std::vector<u32>& descents) const {
        descents.clear();
        const size_t m = to - from;
        std::vector<char> cur(m + 1, 0), next(m + 1, 0), descends(m + 1, 0);
        auto star = [&](size_t s) {
            return p[from + s] == '*' || (p[from + s] == '>' && EndsComponent(from + s));
        };
        // A "*" may match nothing and a ">" stands for nothing here (or for
        // "*"): the positions past them are reached without reading.
        auto close = [&](std::vector<char>& set) {
            for (size_t s = 0; s < m; ++s) {
                if (!set[s]) continue;
                char c = p[from + s];
                if (c == '>') descends[s] = 1;
                if (c == '*' || c == '>') set[s + 1] = 1;
            }
        };
        cur[0] = 1;
        close(cur);
        for (size_t ni = nb; ni < ne; ++ni) {
            const char c = name[ni];
            const bool separator = PlatformIsPathSeparator(c);
            std::fill(next.begin(), next.end(), 0);
            bool any = false;
            for (size_t s = 0; s < m; ++s) {
                if (!cur[s]) continue;
                const char q = p[from + s];
                bool step;
                if (star(s)) {
                    if (!separator) next[s] = any = 1;
                    continue;
                }
                if (q == '>') continue;
                if (q == '?')
                    step = !separator;
                else if (PlatformIsPathSeparator(q))
                    step = separator;
                else
                    step = FoldAscii(c) == FoldAscii(q);
                if (step) next[s + 1] = any = 1;
            }
            cur.swap(next);
            if (!any) break;
            close(cur);
        }
        // A ">" descends where the text before it matched a beginning of the
        // name: the "*" behind it takes the rest, which holds no separator.
        for (size_t s = 0; s < m; ++s)
            if (descends[s]) descents.push_back(static_cast<u32>(from + s));
        return cur[m] != 0;
    }

  private:
    size_t ComponentEnd(size_t from) const {
        size_t end = p.find('\\', from);
        return end == std::string::npos ? p.size() : end;
    }

    std::string p;
    std::vector<u32> dots; // the first "." at or after each position (size when none)
};
