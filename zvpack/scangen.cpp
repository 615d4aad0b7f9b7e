// Build-time generator of the two script scanners' tables: reads nothing,
// turns the rule lists below into deterministic automata and writes them as
// packed ("comb") tables into the C++ file named on the command line.
//
// Pattern syntax: "text" literal (escapes \n \t \" \\), [set] with ranges and
// ^ for the complement (escapes as in literals, \xHH), . any byte but line
// feed, {NAME} a named set, (a|b) groups, postfix * + ? and {n}. Blanks
// outside literals and sets are ignored.
#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One bit per byte value; each pattern position, named set and NFA character edge is one of these.
typedef std::bitset<256> CharSet;

// Prints to standard error and exits with status 2. It never returns, so the switch fallthrough in
// Build and the last line of ParseAtom need no return value after it.
[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "scangen: %s\n", what.c_str());
    exit(2);
}

struct Node;
typedef std::shared_ptr<Node> NodePtr;
// Syntax tree of one pattern: eSet uses only set, eCat and eAlt use a and b, and the three postfix
// kinds use a. A {n} count reuses the same child node n times, so the tree can share subtrees;
// Build makes fresh states on every visit, so sharing is harmless.
struct Node {
    enum Kind { eSet, eCat, eAlt, eStar, ePlus, eOpt } kind;
    CharSet set;
    NodePtr a, b;
};

NodePtr MakeNode(Node::Kind k, NodePtr a = nullptr, NodePtr b = nullptr) {
    auto n = std::make_shared<Node>();
    n->kind = k;
    n->a = a;
    n->b = b;
    return n;
}

NodePtr MakeSet(const CharSet& s) {
    auto n = MakeNode(Node::eSet);
    n->set = s;
    return n;
}

// Recursive descent over alt := seq ('|' seq)*, seq := repeat+, repeat := atom postfix*. It keeps
// references to the text and the named sets, so both must outlive the parser.
class Parser {
  public:
    Parser(const std::string& text, const std::map<std::string, CharSet>& sets)
        : src(text), named(sets) {}

    NodePtr Parse() {
        NodePtr n = ParseAlt();
        SkipBlanks();
        // The whole text must be consumed. For example, a stray ')' at top level ends ParseSeq
        // early and is reported here.
        if (at < src.size()) Fail("unexpected '" + src.substr(at) + "' in " + src);
        if (!n) Fail("empty pattern");
        return n;
    }

  private:
    // Only the space counts as a blank here; a tab outside a literal or set reaches ParseAtom and
    // fails as unexpected.
    void SkipBlanks() {
        while (at < src.size() && src[at] == ' ')
            ++at;
    }
    // Skips blanks and then looks without consuming; callers advance past the character
    // themselves.
    bool Peek(char c) {
        SkipBlanks();
        return at < src.size() && src[at] == c;
    }

    // Builds a left-leaning chain: a|b|c becomes Alt(Alt(a,b),c).
    NodePtr ParseAlt() {
        NodePtr left = ParseSeq();
        while (Peek('|')) {
            ++at;
            left = MakeNode(Node::eAlt, left, ParseSeq());
        }
        return left;
    }

    // Stops before '|' or ')' without consuming it, so ParseAlt and the group case in ParseAtom
    // can see it. An empty alternative such as "(|x)" or a trailing '|' fails here.
    NodePtr ParseSeq() {
        NodePtr seq;
        for (;;) {
            SkipBlanks();
            if (at >= src.size() || src[at] == '|' || src[at] == ')') break;
            NodePtr item = ParseRepeat();
            seq = seq ? MakeNode(Node::eCat, seq, item) : item;
        }
        if (!seq) Fail("empty alternative in " + src);
        return seq;
    }

    // Postfix operators stack from left to right: x+? is Opt(Plus(x)).
    NodePtr ParseRepeat() {
        NodePtr atom = ParseAtom();
        for (;;) {
            if (Peek('*')) {
                ++at;
                atom = MakeNode(Node::eStar, atom);
            } else if (Peek('+')) {
                ++at;
                atom = MakeNode(Node::ePlus, atom);
            } else if (Peek('?')) {
                ++at;
                atom = MakeNode(Node::eOpt, atom);
            } else if (Peek('{') && at + 1 < src.size() &&
                       isdigit(static_cast<unsigned char>(src[at + 1]))) {
                ++at;
                int n = 0;
                while (at < src.size() && isdigit(static_cast<unsigned char>(src[at])))
                    n = n * 10 + (src[at++] - '0');
                // Zero and a missing '}' are rejected. A count of 1 leaves the atom unchanged.
                if (!Peek('}') || n < 1) Fail("bad count in " + src);
                ++at;
                NodePtr rep = atom;
                // Expands {4} on X into Cat(Cat(Cat(X,X),X),X).
                for (int i = 1; i < n; ++i)
                    rep = MakeNode(Node::eCat, rep, atom);
                atom = rep;
            } else {
                return atom;
            }
        }
    }

    int Escape() {
        if (at >= src.size()) Fail("dangling escape in " + src);
        char c = src[at++];
        switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'x': {
            if (at + 2 > src.size()) Fail("bad \\x in " + src);
            // Reads exactly the next two characters as hexadecimal.
            int v = static_cast<int>(strtol(src.substr(at, 2).c_str(), nullptr, 16));
            at += 2;
            return v;
        }
        default:
            return static_cast<unsigned char>(c);
        }
    }

    // Each atom becomes an eSet node or a concatenation of them; literals are expanded into one
    // singleton set per character.
    NodePtr ParseAtom() {
        SkipBlanks();
        if (at >= src.size()) Fail("missing atom in " + src);
        char c = src[at++];
        if (c == '"') {
            NodePtr seq;
            while (at < src.size() && src[at] != '"') {
                int ch = static_cast<unsigned char>(src[at++]);
                if (ch == '\\') ch = Escape();
                CharSet s;
                s.set(static_cast<size_t>(ch));
                seq = seq ? MakeNode(Node::eCat, seq, MakeSet(s)) : MakeSet(s);
            }
            // An empty literal "" and a literal without a closing quote both fail.
            if (at >= src.size() || !seq) Fail("bad literal in " + src);
            ++at;
            return seq;
        }
        if (c == '[') {
            CharSet s;
            // A '^' is a complement only when it comes directly after '['. The set is flipped
            // after all members are collected, so [^\n"] is every byte except line feed and quote.
            bool negate = at < src.size() && src[at] == '^';
            if (negate) ++at;
            int prev = -1;
            while (at < src.size() && src[at] != ']') {
                int ch = static_cast<unsigned char>(src[at++]);
                // The '-' test comes before escapes are decoded, so an escaped dash is a literal
                // member. A leading or trailing dash is also literal. After a range, prev is
                // reset, so in [a-c-e] the second dash is literal.
                if (ch == '-' && prev >= 0 && at < src.size() && src[at] != ']') {
                    int hi = static_cast<unsigned char>(src[at++]);
                    // The high end may be an escape. In [\x00-\xff], prev is 0 from the first
                    // escape and hi becomes 255, which covers all bytes. If hi is below prev,
                    // nothing is added.
                    if (hi == '\\') hi = Escape();
                    for (int k = prev; k <= hi; ++k)
                        s.set(static_cast<size_t>(k));
                    prev = -1;
                    continue;
                }
                if (ch == '\\') ch = Escape();
                s.set(static_cast<size_t>(ch));
                prev = ch;
            }
            if (at >= src.size()) Fail("unclosed set in " + src);
            ++at;
            if (negate) s.flip();
            return MakeSet(s);
        }
        if (c == '.') {
            CharSet s;
            s.set();
            s.reset('\n');
            return MakeSet(s);
        }
        if (c == '(') {
            NodePtr n = ParseAlt();
            if (!Peek(')')) Fail("unclosed group in " + src);
            ++at;
            return n;
        }
        // The name runs up to the next '}' exactly as written, blanks included. A bare count such
        // as "{3}" in atom position is looked up as a name and fails.
        if (c == '{') {
            size_t close = src.find('}', at);
            if (close == std::string::npos) Fail("unclosed name in " + src);
            std::string name = src.substr(at, close - at);
            at = close + 1;
            auto it = named.find(name);
            if (it == named.end()) Fail("unknown set {" + name + "}");
            return MakeSet(it->second);
        }
        // Outside literals and sets, an escape gives a single-byte set.
        if (c == '\\') {
            CharSet s;
            s.set(static_cast<size_t>(Escape()));
            return MakeSet(s);
        }
        // Unquoted letters and a postfix operator with no atom before it end up here.
        Fail(std::string("unexpected '") + c + "' in " + src);
    }

    // References into the caller's objects; see the constructor.
    const std::string& src;
    const std::map<std::string, CharSet>& named;
    size_t at = 0;
};

// --- NFA ------------------------------------------------------------------------

struct NfaState {
    // Bytes that may be taken on this state's single character edge; it is used only when out is
    // set.
    CharSet set;
    int out = -1; // target of the character edge
    // Epsilon targets. Closure follows them, and duplicates here are harmless because Closure
    // deduplicates.
    std::vector<int> eps;
    int accept = 0; // rule accepted here
    int marker = 0; // the rule's leading part ends here (trailing context)
};

// Entry and exit of a built sub-automaton. The exit never has a character edge, so callers may
// attach epsilon edges to it.
struct Fragment {
    int start, end;
};

class Nfa {
  public:
    // Returns an index rather than a reference. Later calls can reallocate states, so Build
    // reaches states only through indices.
    int NewState() {
        states.emplace_back();
        return static_cast<int>(states.size()) - 1;
    }

    // Thompson construction with one character edge per state. For eStar, s reaches a and skips
    // it, and a.end loops back. ePlus drops the skip, and eOpt drops the loop.
    Fragment Build(const NodePtr& n) {
        switch (n->kind) {
        case Node::eSet: {
            int s = NewState(), e = NewState();
            states[s].set = n->set;
            states[s].out = e;
            return {s, e};
        }
        case Node::eCat: {
            Fragment a = Build(n->a), b = Build(n->b);
            states[a.end].eps.push_back(b.start);
            return {a.start, b.end};
        }
        case Node::eAlt: {
            Fragment a = Build(n->a), b = Build(n->b);
            int s = NewState(), e = NewState();
            states[s].eps = {a.start, b.start};
            states[a.end].eps.push_back(e);
            states[b.end].eps.push_back(e);
            return {s, e};
        }
        case Node::eStar:
        case Node::ePlus:
        case Node::eOpt: {
            Fragment a = Build(n->a);
            int s = NewState(), e = NewState();
            states[s].eps.push_back(a.start);
            if (n->kind != Node::ePlus) states[s].eps.push_back(e);
            states[a.end].eps.push_back(e);
            if (n->kind != Node::eOpt) states[a.end].eps.push_back(a.start);
            return {s, e};
        }
        }
        // Every kind returns inside the switch; Fail only satisfies the function's return path.
        Fail("bad node");
    }

    // Depth-first walk over epsilon edges. The result comes out of a std::set, so it is sorted and
    // has no duplicates. Equal NFA state sets therefore give identical vectors, which the index
    // map in Generate depends on.
    std::vector<int> Closure(std::vector<int> set) const {
        std::vector<int> stack = set;
        std::set<int> seen(set.begin(), set.end());
        while (!stack.empty()) {
            int s = stack.back();
            stack.pop_back();
            for (int t : states[static_cast<size_t>(s)].eps)
                if (seen.insert(t).second) stack.push_back(t);
        }
        return std::vector<int>(seen.begin(), seen.end());
    }

    std::vector<NfaState> states;
};

// --- Rules and automaton ----------------------------------------------------------

struct Rule {
    // Must run 1, 2, 3 and so on in list order; Generate fails otherwise. The number is also the
    // value stored in accept and marker states, match lists and backup.
    int number;
    std::vector<int> conditions;
    // The rule enters only the line-start start state of each of its conditions.
    bool lineStart;
    std::string lead;
    // When set, the lead's end goes through a marker state before the context pattern, and the
    // rule's backup entry becomes 1.
    std::string context; // empty: no trailing context
};

struct Tables {
    // Indexed by a state's base plus the byte. The check field holds the owning state, so a slot
    // that belongs to another state, or an empty slot with check 0, can be told apart.
    std::vector<std::pair<int, int>> transitions; // {next, check}
    std::vector<int> matchLists;
    // Default is minus the most frequent target state, or 0 for no transition. Base is where the
    // state's entries start in transitions, with 0 meaning none. Match is 0, a single rule number,
    // or minus an index into matchLists.
    std::vector<std::array<int, 3>> states; // {default, base, match}
    std::vector<int> backup;
};

// Builds one NFA for all rules and converts it to a DFA by subset construction. State 0 stays the
// no-transition state, the start states come next, and then every new closure reached is added.
Tables Generate(const std::vector<Rule>& rules, int maxCondition,
                const std::map<std::string, CharSet>& sets) {
    Nfa nfa;
    int ruleCount = 0;
    std::vector<std::pair<const Rule*, int>> ruleStarts;
    for (const Rule& r : rules) {
        if (r.number != ruleCount + 1) Fail("rules must be numbered in order");
        ruleCount = r.number;
        Parser lp(r.lead, sets);
        Fragment lead = nfa.Build(lp.Parse());
        int accept = nfa.NewState();
        nfa.states[static_cast<size_t>(accept)].accept = r.number;
        if (r.context.empty()) {
            nfa.states[static_cast<size_t>(lead.end)].eps.push_back(accept);
        } else {
            int marker = nfa.NewState();
            nfa.states[static_cast<size_t>(marker)].marker = r.number;
            nfa.states[static_cast<size_t>(lead.end)].eps.push_back(marker);
            Parser cp(r.context, sets);
            Fragment ctx = nfa.Build(cp.Parse());
            nfa.states[static_cast<size_t>(marker)].eps.push_back(ctx.start);
            nfa.states[static_cast<size_t>(ctx.end)].eps.push_back(accept);
        }
        ruleStarts.push_back({&r, lead.start});
    }

    // Start states: condition c starts in state c + 1, or c + 2 at a line start.
    int startCount = maxCondition + 2;
    std::vector<std::vector<int>> dfaSets(static_cast<size_t>(startCount) + 1);
    // Only even condition numbers get start states. With maxCondition 14, condition 14 starts in
    // state 15, or 16 at a line start, so dfaSets begins with 17 entries.
    for (int c = 0; c <= maxCondition; c += 2) {
        for (int bol = 0; bol < 2; ++bol) {
            std::vector<int> seed;
            for (auto& [rule, start] : ruleStarts) {
                if (std::find(rule->conditions.begin(), rule->conditions.end(), c) ==
                    rule->conditions.end())
                    continue;
                // The line-start state holds every rule of the condition, while the other state
                // leaves out lineStart rules.
                if (rule->lineStart && !bol) continue;
                seed.push_back(start);
            }
            dfaSets[static_cast<size_t>(c + 1 + bol)] = nfa.Closure(seed);
        }
    }
    std::map<std::vector<int>, int> index;
    std::vector<std::array<int, 256>> next(dfaSets.size());
    // The bound is read again on each pass, so states appended below are processed in turn. A row
    // whose moves are all empty stays all zero.
    for (size_t s = 1; s < dfaSets.size(); ++s) {
        // The row is filled in a local array because next.emplace_back may reallocate next during
        // the loop. It is stored only at the end.
        std::array<int, 256> row{};
        for (int ch = 0; ch < 256; ++ch) {
            std::vector<int> moved;
            for (int n : dfaSets[s]) {
                const NfaState& ns = nfa.states[static_cast<size_t>(n)];
                if (ns.out >= 0 && ns.set.test(static_cast<size_t>(ch))) moved.push_back(ns.out);
            }
            if (moved.empty()) continue;
            std::vector<int> closed = nfa.Closure(moved);
            auto it = index.find(closed);
            int target;
            if (it != index.end()) {
                target = it->second;
            } else {
                target = static_cast<int>(dfaSets.size());
                index[closed] = target;
                dfaSets.push_back(closed);
                next.emplace_back();
            }
            row[static_cast<size_t>(ch)] = target;
        }
        next[s] = row;
    }

    Tables t;
    size_t stateCount = dfaSets.size();
    // State numbers must fit in a signed 16-bit value.
    if (stateCount > 32767) Fail("too many states");
    t.states.resize(stateCount, {0, 0, 0});
    // Slot 0 holds a zero, so no real list starts at index 0 and a negative match is always -1 or
    // lower.
    t.matchLists.push_back(0); // index 0 is no list
    for (size_t s = 1; s < stateCount; ++s) {
        std::vector<int> accepts, markers;
        for (int n : dfaSets[s]) {
            const NfaState& ns = nfa.states[static_cast<size_t>(n)];
            if (ns.accept) accepts.push_back(ns.accept);
            if (ns.marker) markers.push_back(ns.marker);
        }
        std::sort(accepts.begin(), accepts.end());
        std::sort(markers.begin(), markers.end());
        // Each rule has one accept state and at most one marker, and the closure has no
        // duplicates, so a rule appears at most once in each list.
        if (accepts.empty() && markers.empty()) continue;
        if (accepts.size() == 1 && markers.empty()) {
            t.states[s][2] = accepts[0];
            continue;
        }
        // A list holds the accepted rules in ascending order, then the negated marker rules, then
        // 0. For example, accepts {3,10} with marker 11 at list size 5 give match -5 and the
        // entries 3, 10, -11, 0.
        t.states[s][2] = -static_cast<int>(t.matchLists.size());
        for (int r : accepts)
            t.matchLists.push_back(r);
        for (int r : markers)
            t.matchLists.push_back(-r);
        t.matchLists.push_back(0);
    }

    // Comb packing: the most frequent target becomes the default, the other
    // characters get entries of their own.
    std::vector<bool> used;
    // The map iterates in ascending order and the test is strict, so a tie for the default goes to
    // the smaller target, and 0 wins ties.
    for (size_t s = 1; s < stateCount; ++s) {
        std::map<int, int> freq;
        for (int ch = 0; ch < 256; ++ch)
            ++freq[next[s][static_cast<size_t>(ch)]];
        int best = 0, bestCount = -1;
        for (auto& [target, count] : freq)
            if (count > bestCount) {
                best = target;
                bestCount = count;
            }
        std::vector<int> exceptions;
        for (int ch = 0; ch < 256; ++ch)
            if (next[s][static_cast<size_t>(ch)] != best) exceptions.push_back(ch);
        t.states[s][0] = best ? -best : 0;
        if (exceptions.empty()) continue; // base 0: no entries of its own
        int base = 1;
        // First fit: the lowest base at which none of the state's exception slots is taken. Slots
        // past the end of used are free, so the search always ends.
        for (;; ++base) {
            bool fits = true;
            for (int ch : exceptions) {
                size_t i = static_cast<size_t>(base + ch);
                if (i < used.size() && used[i]) {
                    fits = false;
                    break;
                }
            }
            if (fits) break;
        }
        if (base > 32767) Fail("table too large");
        t.states[s][1] = base;
        for (int ch : exceptions) {
            size_t i = static_cast<size_t>(base + ch);
            if (i >= used.size()) {
                used.resize(i + 1, false);
                // Growing the array leaves holes as {0, 0}. Check 0 is no state's number because
                // packed states start at 1.
                t.transitions.resize(i + 1, {0, 0});
            }
            used[i] = true;
            t.transitions[i] = {next[s][static_cast<size_t>(ch)], static_cast<int>(s)};
        }
    }
    // Indexed by rule number, with slot 0 unused. The value is 1 for rules with trailing context.
    t.backup.assign(static_cast<size_t>(ruleCount) + 1, 0);
    for (const Rule& r : rules)
        if (!r.context.empty()) t.backup[static_cast<size_t>(r.number)] = 1;
    return t;
}

// Writes the four arrays under names built from the prefix, then an aggregate of pointers and
// counts. The backup count is the number of rules, not including slot 0.
void Emit(FILE* out, const char* prefix, const Tables& t) {
    fprintf(out, "\nconstinit const CScanTransition g_%sTransitions[] = {", prefix);
    for (size_t i = 0; i < t.transitions.size(); ++i)
        fprintf(out, "%s{%d, %d},", i % 8 ? " " : "\n    ", t.transitions[i].first,
                t.transitions[i].second);
    fprintf(out, "\n};\n\nconstinit const i16 g_%sMatchLists[] = {", prefix);
    for (size_t i = 0; i < t.matchLists.size(); ++i)
        fprintf(out, "%s%d,", i % 16 ? " " : "\n    ", t.matchLists[i]);
    fprintf(out, "\n};\n\nconstinit const CScanState g_%sStates[] = {", prefix);
    for (size_t i = 0; i < t.states.size(); ++i)
        fprintf(out, "%s{%d, %d, %d},", i % 6 ? " " : "\n    ", t.states[i][0], t.states[i][1],
                t.states[i][2]);
    fprintf(out, "\n};\n\nconstinit const u8 g_%sBackup[] = {", prefix);
    for (size_t i = 0; i < t.backup.size(); ++i)
        fprintf(out, "%s%d,", i % 16 ? " " : "\n    ", t.backup[i]);
    fprintf(out, "\n};\n\n");
    fprintf(out,
            "constinit const CScanTables g_%sTables = {g_%sTransitions, %zu, g_%sMatchLists, %zu, "
            "g_%sStates, %zu, g_%sBackup, %zu};\n",
            prefix, prefix, t.transitions.size(), prefix, t.matchLists.size(), prefix,
            t.states.size(), prefix, t.backup.size() - 1);
}

// Sets each byte of the string; the string's terminator is not included.
CharSet SetOf(const std::string& chars) {
    CharSet s;
    for (unsigned char c : chars)
        s.set(c);
    return s;
}

// ASCII digits and letters only. The expression c - 'a' + 'A' adds the upper-case letter matching
// each lower-case one.
CharSet Alnum() {
    CharSet s;
    for (int c = '0'; c <= '9'; ++c)
        s.set(static_cast<size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c) {
        s.set(static_cast<size_t>(c));
        s.set(static_cast<size_t>(c - 'a' + 'A'));
    }
    return s;
}

// The preprocessor's rules: conditions 0 text, 2 comment, 4 string, 6 and 8
// kept branches, 10, 12 and 14 skipped branches.
std::vector<Rule> PreprocessorRules() {
    // Ordinary text and both kept-branch conditions, the ones in which comments, strings and
    // directives are recognised.
    const std::vector<int> text = {0, 6, 8};
    return {
        // Without trailing context, so that a comment that ends the input
        // without a line feed is dropped too; the line feed stays either way.
        {1, text, false, R"("//" [^\n]*)", ""},
        {2, text, false, R"("/*")", ""},
        {3, {2}, false, R"("*/")", ""},
        {4, text, false, R"("*/")", ""},
        {5, {2}, false, R"([\x00-\xff])", ""},
        {6, text, false, R"("\"")", ""},
        {7, {4}, false, R"("\"")", ""},
        {8, {4}, false, R"("\n")", ""},
        {9, {4}, false, R"([^\n"])", ""},
        {10, text, true, R"({B}* "#include" {B}+ "\"" {F}+ "\"" {B}*)", R"("\n")"},
        {11, text, true, R"({B}* "#define" {B}+ {N}+ {B}*)", R"("\n")"},
        {12, text, true, R"({B}* "#undef" {B}+ {N}+ {B}*)", R"("\n")"},
        {13, text, true, R"({B}* "#ifdef" {B}+ {N}+ {B}*)", R"("\n")"},
        {14, {6, 8, 10}, true, R"({B}* "#endif" {B}*)", R"("\n")"},
        {15, {12, 14}, true, R"({B}* "#endif" {B}*)", R"("\n")"},
        {16, {6, 14}, true, R"({B}* "#else" {B}*)", R"("\n")"},
        {17, {10}, true, R"({B}* "#else" {B}*)", R"("\n")"},
        {18, {10, 12, 14}, true, R"({B}* "#ifdef" {B}+ {N}+ {B}*)", R"("\n")"},
        {19, {0, 8, 12}, true, R"({B}* "#else" {B}*)", R"("\n")"},
        {20, {0}, true, R"({B}* "#endif" {B}*)", R"("\n")"},
        {21, {10, 12, 14}, false, R"([^\n])", ""},
        {22, text, false, R"("#" {F}*)", ""},
    };
}

// The command language's rules: conditions 0 top level, 2 block, 4 after a
// keyword, 6 declaration, 8 after <guid.
std::vector<Rule> CommandRules() {
    // Rules 1 to 18 are made from this list in this order, so reordering it renumbers them.
    const char* keywords[] = {"add",     "delete", "update", "store", "pack",
                              "archive", "simple", "text",   "binary"};
    const std::string blank = "{BL}";
    const std::string name = "{M}+";
    const std::string quoted = R"("\"" {Q}+ "\"")";
    std::vector<Rule> rules;
    auto add = [&](std::vector<int> conds, const std::string& lead, const std::string& ctx) {
        // Numbers follow the order of add calls, so the trailing numbers below hold only while
        // calls are not inserted, removed or reordered.
        rules.push_back({static_cast<int>(rules.size()) + 1, conds, false, lead, ctx});
    };
    // Turns a keyword into a literal pattern with a leading '<', for example "<add".
    auto kw = [](const std::string& k) { return "\"<" + k + "\""; };
    for (const char* k : keywords) // 1-9
        add({0, 2}, kw(k), blank);
    for (const char* k : keywords) // 10-18
        add({4}, kw(k), blank);
    add({4}, quoted, "");          // 19
    add({4}, name, "");            // 20
    add({0, 2}, name, "");         // 21
    add({0, 2}, quoted, "");       // 22
    add({0, 2, 4}, R"("{")", "");  // 23
    add({2}, R"("}")", "");        // 24
    add({0, 4, 6}, R"("}")", "");  // 25
    add({0}, kw("zvFile"), blank); // 26
    for (const char* k : {"add", "delete", "update", "text", "binary", "archive", "simple"})
        add({6}, kw(k), blank);   // 27-33
    add({6}, kw("store"), blank); // 34
    add({6}, kw("pack"), blank);  // 35
    // The blank after "<guid" is trailing context limited to space and tab, unlike the {BL}
    // context of the other keywords, which also accepts a line feed.
    add({6}, kw("guid"), "{BT}"); // 36
    for (const char* k :
         {"add", "delete", "update", "text", "binary", "archive", "simple", "store", "pack"})
        add({8}, kw(k), blank);                                                     // 37-45
    // A braced GUID made of 8, 4, 4, 4 and 12 hexadecimal digits separated by dashes.
    add({8}, R"("{" {H}{8} "-" {H}{4} "-" {H}{4} "-" {H}{4} "-" {H}{12} "}")", ""); // 46
    add({6}, name, "");                                                             // 47
    add({6}, quoted, "");                                                           // 48
    // Also matches '<' followed by no name characters at all.
    add({0, 2, 4, 6, 8}, R"("<" {M}*)", "");                                        // 49
    return rules;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) Fail("usage: scangen output.cpp");
    std::map<std::string, CharSet> sets;
    sets["B"] = SetOf(" \t");
    sets["N"] = Alnum() | SetOf("_");
    sets["F"] = Alnum() | SetOf("!.:\\_");
    sets["M"] = Alnum() | SetOf("!*-./:>?\\_");
    // Quoted text allows the name characters plus the space.
    sets["Q"] = sets["M"] | SetOf(" ");
    sets["BL"] = SetOf(" \t\n");
    sets["BT"] = SetOf(" \t");
    sets["H"] = SetOf("0123456789abcdefABCDEF");

    // The second argument is the highest condition each rule list uses: 14 gives 16 start states
    // and 8 gives 10.
    Tables pre = Generate(PreprocessorRules(), 14, sets);
    Tables cmd = Generate(CommandRules(), 8, sets);

    // The file is opened only after both table sets are built, so a rule error exits before
    // anything is written.
    FILE* out = fopen(argv[1], "w");
    if (!out) Fail(std::string("cannot write ") + argv[1]);
    fprintf(out, "// Generated by scangen from the rules of the two script scanners.\n"
                 "#include \"scantables.h\"\n");
    Emit(out, "Preproc", pre);
    Emit(out, "Command", cmd);
    // Buffered output can fail only at close, so fclose is checked as a write failure too.
    if (fclose(out) != 0) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
