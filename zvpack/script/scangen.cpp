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
#include <utility>
#include <vector>

namespace {

typedef std::bitset<256> CharSet;

// Every error in the rules or the output ends the run with exit status 2. Being noreturn lets
// ParseAtom and Nfa::Build end without a return after their last Fail.
[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "scangen: %s\n", what.c_str());
    exit(2);
}

struct Node;
typedef std::shared_ptr<Node> NodePtr;
// A parse tree node: eSet uses only set, eCat and eAlt use a and b, and the three repeats use only
// a. A count {n} links the same atom n times instead of copying it, and Nfa::Build makes fresh
// states on each visit, so each use still gets states of its own.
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

// Recursive descent with one level per precedence: ParseAlt over ParseSeq over ParseRepeat over
// ParseAtom, so "a" | "b"* groups as "a" | ("b"*). src and named are held by reference and must
// outlive the parser; at is the read position in src.
class Parser {
  public:
    Parser(const std::string& text, const std::map<std::string, CharSet>& sets)
        : src(text), named(sets) {}

    // Whatever ParseAlt leaves unread fails the whole pattern instead of being ignored, for
    // example a ')' with no open group.
    NodePtr Parse() {
        NodePtr n = ParseAlt();
        SkipBlanks();
        if (at < src.size()) Fail("unexpected '" + src.substr(at) + "' in " + src);
        if (!n) Fail("empty pattern");
        return n;
    }

  private:
    // Only the space is a blank here. A tab outside a literal or a set is not skipped and fails as
    // an unexpected atom.
    void SkipBlanks() {
        while (at < src.size() && src[at] == ' ')
            ++at;
    }
    bool Peek(char c) {
        SkipBlanks();
        return at < src.size() && src[at] == c;
    }

    // Left-associative: "a"|"b"|"c" becomes Alt(Alt(a, b), c).
    NodePtr ParseAlt() {
        NodePtr left = ParseSeq();
        while (Peek('|')) {
            ++at;
            left = MakeNode(Node::eAlt, left, ParseSeq());
        }
        return left;
    }

    // Stops at the end, at '|' or at ')' without consuming it, leaving it to ParseAlt or to the
    // enclosing group. An empty alternative, as in ("a"|), fails.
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

    // Postfix operators stack on the atom, so "a"*? is Opt(Star(a)).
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
                // A '{' counts only when a digit follows it. Otherwise it is left for ParseAtom as
                // a named set, so {H}{8} is the set H repeated while {N}+ {B} is two sets.
                ++at;
                int n = 0;
                while (at < src.size() && isdigit(static_cast<unsigned char>(src[at])))
                    n = n * 10 + (src[at++] - '0');
                // A count of 0 or a missing '}' fails.
                if (!Peek('}') || n < 1) Fail("bad count in " + src);
                ++at;
                // {n} becomes a chain of n concatenated uses of the one atom: {3} gives Cat(Cat(a,
                // a), a).
                NodePtr rep = atom;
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
            int v = static_cast<int>(strtol(src.substr(at, 2).c_str(), nullptr, 16));
            at += 2;
            return v;
        }
        default:
            return static_cast<unsigned char>(c);
        }
    }

    // "text": the characters in sequence (behind the opening quote).
    NodePtr ParseLiteral() {
        // Each character becomes a one-byte set and the sets are concatenated, so "ab" is
        // Cat(Set{a}, Set{b}). A \" is consumed by Escape and does not end the literal. An empty
        // literal or an unclosed one fails.
        NodePtr seq;
        while (at < src.size() && src[at] != '"') {
            int ch = static_cast<unsigned char>(src[at++]);
            if (ch == '\\') ch = Escape();
            CharSet s;
            s.set(static_cast<size_t>(ch));
            seq = seq ? MakeNode(Node::eCat, seq, MakeSet(s)) : MakeSet(s);
        }
        if (at >= src.size() || !seq) Fail("bad literal in " + src);
        ++at;
        return seq;
    }

    // [set]: characters and ranges, ^ for the others (behind the "[").
    NodePtr ParseSet() {
        CharSet s;
        bool negate = at < src.size() && src[at] == '^';
        if (negate) ++at;
        // prev is the last single byte added, or -1 after a range. A '-' between a byte and
        // anything but ']' makes a range, while a leading or trailing '-' stands for itself. In
        // [\x00-\xff] the low end is decoded to 0 and kept in prev, the high end to 255, so all
        // 256 bytes are set. A range whose high end is below its low end adds nothing.
        int prev = -1;
        while (at < src.size() && src[at] != ']') {
            int ch = static_cast<unsigned char>(src[at++]);
            if (ch == '-' && prev >= 0 && at < src.size() && src[at] != ']') {
                int hi = static_cast<unsigned char>(src[at++]);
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
        // The complement is taken after all members are set, so [^\n"] is every byte except the
        // line feed and the quote.
        if (negate) s.flip();
        return MakeSet(s);
    }

    // Dispatches on the first character. A bare letter or digit outside quotes fails, so every
    // literal text must be quoted.
    NodePtr ParseAtom() {
        SkipBlanks();
        if (at >= src.size()) Fail("missing atom in " + src);
        char c = src[at++];
        if (c == '"') return ParseLiteral();
        if (c == '[') return ParseSet();
        // All bytes but the line feed, so a '.' never crosses a line.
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
        // A name runs to the next '}' and must be one of the sets given to the parser; that set is
        // copied into the node.
        if (c == '{') {
            size_t close = src.find('}', at);
            if (close == std::string::npos) Fail("unclosed name in " + src);
            std::string name = src.substr(at, close - at);
            at = close + 1;
            auto it = named.find(name);
            if (it == named.end()) Fail("unknown set {" + name + "}");
            return MakeSet(it->second);
        }
        // A backslash outside a literal or a set is one escaped byte, such as \n.
        if (c == '\\') {
            CharSet s;
            s.set(static_cast<size_t>(Escape()));
            return MakeSet(s);
        }
        Fail(std::string("unexpected '") + c + "' in " + src);
    }

    const std::string& src;
    const std::map<std::string, CharSet>& named;
    size_t at = 0;
};

// --- NFA ------------------------------------------------------------------------

struct NfaState {
    // set and out form the single character edge: on any byte in set the automaton goes to out,
    // and -1 means there is no such edge.
    CharSet set;
    int out = -1; // target of the character edge
    std::vector<int> eps;
    // Rule numbers start at 1, so 0 in accept or marker means none.
    int accept = 0; // rule accepted here
    int marker = 0; // the rule's leading part ends here (trailing context)
};

// A piece of automaton whose end has no edges yet; the caller links it onward.
struct Fragment {
    int start, end;
};

class Nfa {
  public:
    int NewState() {
        states.emplace_back();
        return static_cast<int>(states.size()) - 1;
    }

    // Thompson's construction, one fragment per node. eCat adds no states, only an epsilon edge
    // from a's end to b's start.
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
        // The repeats share one shape, a new start s and end e around a. The edge from s to e
        // allows zero times (for * and ?), and the edge from a's end back to its start allows more
        // times (for * and +).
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
        // Reached only with a kind outside the enum.
        Fail("bad node");
    }

    // Collects every state reachable by epsilon edges, depth first, including the given states.
    // The result comes out of the std::set sorted and without duplicates, so equal sets of states
    // always give equal vectors, which Determinize uses as map keys.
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

    // Indexes are state numbers. NewState only appends, so numbers already handed out stay valid.
    std::vector<NfaState> states;
};

// --- Rules and automaton ----------------------------------------------------------

struct Rule {
    // number is both the rule's position and its priority, counted from 1. conditions holds engine
    // values (twice the condition's index). lineStart limits the rule to the line-start start
    // states.
    int number;
    std::vector<int> conditions;
    bool lineStart;
    std::string lead;
    std::string context; // empty: no trailing context
};

struct Tables {
    // check is the state that owns the entry, so the entries of different states, interleaved in
    // one array, can be told apart.
    std::vector<std::pair<int, int>> transitions; // {next, check}
    std::vector<int> matchLists;
    // default is the negated target of most bytes, or 0 for no move. base is where the state's own
    // entries begin in transitions. match is filled by AddMatches.
    std::vector<std::array<int, 3>> states; // {default, base, match}
    // Indexed by rule number, with entry 0 unused: 1 marks a rule with trailing context.
    std::vector<int> backup;
};

// The rules' automaton: each rule's lead (and trailing context, behind a
// marker state) ends in a state that accepts the rule. Gives each rule's
// start state.
std::vector<std::pair<const Rule*, int>> BuildRules(Nfa& nfa, const std::vector<Rule>& rules,
                                                    const std::map<std::string, CharSet>& sets) {
    int ruleCount = 0;
    std::vector<std::pair<const Rule*, int>> ruleStarts;
    for (const Rule& r : rules) {
        // Rules must come numbered 1, 2, 3, ... in that order.
        if (r.number != ruleCount + 1) Fail("rules must be numbered in order");
        ruleCount = r.number;
        Parser lp(r.lead, sets);
        Fragment lead = nfa.Build(lp.Parse());
        int accept = nfa.NewState();
        nfa.states[static_cast<size_t>(accept)].accept = r.number;
        // Without context, the lead's end leads straight to the accepting state. With context, a
        // marker state between lead and context shows where the lead ends inside the longer match.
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
        // The rules' fragments stay unconnected; Determinize joins the ones each start condition
        // allows.
        ruleStarts.push_back({&r, lead.start});
    }
    return ruleStarts;
}

// The scanner's states as sets of automaton states: condition c starts in
// state c + 1, or c + 2 at a line start (state 0 is none); next[s][ch] is
// the state after ch (0: no move). The subset construction.
struct Dfa {
    // sets[s] is the sorted list of automaton states that scanner state s stands for.
    std::vector<std::vector<int>> sets;
    std::vector<std::array<int, 256>> next;
};

Dfa Determinize(const Nfa& nfa, const std::vector<std::pair<const Rule*, int>>& ruleStarts,
                int maxCondition) {
    // Example: the preprocessor's eight conditions give maxCondition 14, start states 1 to 16 and
    // a sets vector of 17 entries, entry 0 being no state.
    int startCount = maxCondition + 2;
    Dfa d;
    d.sets.resize(static_cast<size_t>(startCount) + 1);
    // For each even condition c, state c + 1 holds the rules valid anywhere, and state c + 2 also
    // holds those limited to line starts. A condition with no rules gets an empty set and a row
    // with no moves.
    for (int c = 0; c <= maxCondition; c += 2) {
        for (int bol = 0; bol < 2; ++bol) {
            std::vector<int> seed;
            for (auto& [rule, start] : ruleStarts) {
                if (std::find(rule->conditions.begin(), rule->conditions.end(), c) ==
                    rule->conditions.end())
                    continue;
                if (rule->lineStart && !bol) continue;
                seed.push_back(start);
            }
            d.sets[static_cast<size_t>(c + 1 + bol)] = nfa.Closure(seed);
        }
    }
    // Only states reached by a move enter index, so a start state is never a move's target, even
    // when a reached set equals it. New states therefore always number above the start states, and
    // a row value of 0 always means no move.
    std::map<std::vector<int>, int> index;
    d.next.resize(d.sets.size());
    // A worklist: sets found by moves are appended to sets and next, and the loop processes them
    // when it reaches them, until no new set turns up.
    for (size_t s = 1; s < d.sets.size(); ++s) {
        std::array<int, 256> row{};
        for (int ch = 0; ch < 256; ++ch) {
            // For each byte: the states reached over character edges, then closed under epsilon
            // edges.
            std::vector<int> moved;
            for (int n : d.sets[s]) {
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
                target = static_cast<int>(d.sets.size());
                index[closed] = target;
                d.sets.push_back(closed);
                d.next.emplace_back();
            }
            row[static_cast<size_t>(ch)] = target;
        }
        d.next[s] = row;
    }
    return d;
}

// Each state's match: one rule, or a list of rules and markers (negative)
// ended by 0.
void AddMatches(Tables& t, const Nfa& nfa, const Dfa& d) {
    // Entry 0 holds a 0, so a list's index is never 0 and its negation is always negative.
    t.matchLists.push_back(0); // index 0 is no list
    for (size_t s = 1; s < d.sets.size(); ++s) {
        std::vector<int> accepts, markers;
        for (int n : d.sets[s]) {
            const NfaState& ns = nfa.states[static_cast<size_t>(n)];
            if (ns.accept) accepts.push_back(ns.accept);
            if (ns.marker) markers.push_back(ns.marker);
        }
        std::sort(accepts.begin(), accepts.end());
        std::sort(markers.begin(), markers.end());
        // A state with no accepting or marker states keeps match 0. A single accepting rule with
        // no marker is stored directly as a positive rule number.
        if (accepts.empty() && markers.empty()) continue;
        if (accepts.size() == 1 && markers.empty()) {
            t.states[s][2] = accepts[0];
            continue;
        }
        // Otherwise match is minus the list's index. The list holds the accepted rules in
        // ascending number (priority order), then the markers negated, then 0. Example: accepts 3
        // and 7 with marker 5, in a list starting at 12, give match -12 and entries 3, 7, -5, 0.
        t.states[s][2] = -static_cast<int>(t.matchLists.size());
        for (int r : accepts)
            t.matchLists.push_back(r);
        for (int r : markers)
            t.matchLists.push_back(-r);
        t.matchLists.push_back(0);
    }
}

// The most frequent target of a state's row.
int DefaultTarget(const std::array<int, 256>& row) {
    // The map is walked in ascending target and only a strictly larger count wins, so a tie goes
    // to the smaller target. For example, 128 bytes to 0 and 128 to state 20 give 0.
    std::map<int, int> freq;
    for (int ch = 0; ch < 256; ++ch)
        ++freq[row[static_cast<size_t>(ch)]];
    int best = 0, bestCount = -1;
    for (auto& [target, count] : freq)
        if (count > bestCount) {
            best = target;
            bestCount = count;
        }
    return best;
}

// Comb packing: the most frequent target becomes the default, the other
// characters get entries of their own at the first base where they all fit.
void PackTransitions(Tables& t, const Dfa& d) {
    // Marks the slots of transitions already taken by any state.
    std::vector<bool> used;
    for (size_t s = 1; s < d.sets.size(); ++s) {
        int best = DefaultTarget(d.next[s]);
        std::vector<int> exceptions;
        for (int ch = 0; ch < 256; ++ch)
            if (d.next[s][static_cast<size_t>(ch)] != best) exceptions.push_back(ch);
        // A default of 0 means no move; any other default is stored negated.
        t.states[s][0] = best ? -best : 0;
        if (exceptions.empty()) continue; // base 0: no entries of its own
        // First fit: the lowest base from 1 at which every exception's slot base + ch is free.
        // Slots beyond the current end count as free. Example: a state whose only exceptions are
        // '{' (123) and '}' (125) takes base 1 if slots 124 and 126 are free.
        int base = 1;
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
        // The base must stay within 32767.
        if (base > 32767) Fail("table too large");
        t.states[s][1] = base;
        // The table grows to the highest slot, padding with {0, 0}. Slot 0 is never filled, since
        // base is at least 1.
        for (int ch : exceptions) {
            size_t i = static_cast<size_t>(base + ch);
            if (i >= used.size()) {
                used.resize(i + 1, false);
                t.transitions.resize(i + 1, {0, 0});
            }
            used[i] = true;
            t.transitions[i] = {d.next[s][static_cast<size_t>(ch)], static_cast<int>(s)};
        }
    }
}

// Pattern errors fail here, while BuildRules parses. states is sized before AddMatches and
// PackTransitions, because both write into its rows.
Tables Generate(const std::vector<Rule>& rules, int maxCondition,
                const std::map<std::string, CharSet>& sets) {
    Nfa nfa;
    Dfa d = Determinize(nfa, BuildRules(nfa, rules, sets), maxCondition);
    Tables t;
    if (d.sets.size() > 32767) Fail("too many states");
    t.states.resize(d.sets.size(), {0, 0, 0});
    AddMatches(t, nfa, d);
    PackTransitions(t, d);
    // One entry per rule, plus the unused entry 0.
    t.backup.assign(rules.size() + 1, 0);
    for (const Rule& r : rules)
        if (!r.context.empty()) t.backup[static_cast<size_t>(r.number)] = 1;
    return t;
}

// Writes the four arrays, wrapping every 8, 16, 6 and 16 entries to a line, then one CScanTables
// naming them with their lengths. The last length is the rule count: backup's size without its
// entry 0.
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

// One bit per byte of chars.
CharSet SetOf(const std::string& chars) {
    CharSet s;
    for (unsigned char c : chars)
        s.set(c);
    return s;
}

// The ASCII digits and both cases of the ASCII letters.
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

// The bytes 0x80-0xFF: the letters of every encoding beyond ASCII (the
// Windows code pages, UTF-8).
CharSet High() {
    CharSet s;
    for (int c = 0x80; c <= 0xFF; ++c)
        s.set(static_cast<size_t>(c));
    return s;
}

// --- The two scanners' rules --------------------------------------------------------

// Start conditions: name and meaning, in the order of their values 0, 2, 4, ...
// (even by the engine's convention: each has a second start state for the
// line start).
#define PREPROC_CONDITIONS(X)                                                                      \
    X(Text, "normal text, copied")                                                                 \
    X(Comment, "inside a /* comment")                                                              \
    X(String, "inside a double-quoted string")                                                     \
    X(Kept, "the kept branch of an #ifdef whose symbol is defined")                                \
    X(KeptElse, "the kept #else branch of an #ifdef whose symbol is not defined")                  \
    X(Skipped, "the skipped branch of an #ifdef whose symbol is not defined")                      \
    X(SkippedElse, "the skipped #else branch of an #ifdef whose symbol is defined")                \
    X(SkippedNested, "an #ifdef met in skipped text, skipped whatever its symbol")
#define COMMAND_CONDITIONS(X)                                                                      \
    X(Top, "top level")                                                                            \
    X(Block, "inside a block in braces")                                                           \
    X(Keyword, "after a keyword that applies to the next name or block")                           \
    X(Declaration, "inside an archive declaration, after <zvFile")                                 \
    X(Guid, "after <guid, expecting the GUID")

// With a condition list these give the enum values 0, 1, 2, ... and the rows of names and
// meanings, in the same order. Scanner::Push doubles the values into the engine's 0, 2, 4, ...
#define CONDITION_INDEX(name, meaning) name,
#define CONDITION_ROW(name, meaning) {#name, meaning},
namespace pre {
enum Condition { PREPROC_CONDITIONS(CONDITION_INDEX) };
}
namespace cmd {
enum Condition { COMMAND_CONDITIONS(CONDITION_INDEX) };
}

struct ConditionName {
    const char* name;
    const char* meaning;
};

// A named run of rules with one action, one rule per keyword: [first, end).
struct Family {
    std::string name;
    int first, end;
};

// One scanner's rules in priority order; a rule's number is its position.
// Every rule is named, or belongs to a named family.
struct Scanner {
    std::string tables;  // g_<tables>Tables
    std::string prefix;  // e<prefix>Text, e<prefix>Rule..., k<prefix>...Rules
    std::string subject; // what the generated comments call it
    std::vector<ConditionName> conditions;
    std::vector<Rule> rules;
    // Each named rule's name and number, in the order added, for the generated rule enum.
    std::vector<std::pair<std::string, int>> names;
    std::vector<Family> families;
    std::vector<std::string> keywords; // optional: emitted as eKw... in this order

    Scanner(const char* t, const char* p, const char* what, std::vector<ConditionName> conds)
        : tables(t), prefix(p), subject(what), conditions(std::move(conds)) {}

    void Add(const std::string& name, const std::vector<int>& conds, bool lineStart,
             const std::string& lead, const std::string& context) {
        names.push_back({name, Push(conds, lineStart, lead, context)});
    }
    void AddFamily(const std::string& name, const std::vector<int>& conds,
                   const std::vector<std::string>& words,
                   std::string (*lead)(const std::string& word), const std::string& context) {
        // Each word becomes a rule whose lead is lead(word). All the rules share conds and
        // context, none is limited to line starts, and they are numbered in the order of words.
        Family f{name, static_cast<int>(rules.size()) + 1, 0};
        for (const std::string& w : words)
            Push(conds, false, lead(w), context);
        f.end = static_cast<int>(rules.size()) + 1;
        families.push_back(f);
    }

  private:
    // conds are indexes into conditions; an index out of range fails, and each valid one is
    // doubled to its engine value. Returns the new rule's number, its position counted from 1.
    int Push(const std::vector<int>& conds, bool lineStart, const std::string& lead,
             const std::string& context) {
        std::vector<int> values;
        for (int c : conds) {
            if (c < 0 || c >= static_cast<int>(conditions.size())) Fail("unknown condition");
            values.push_back(2 * c);
        }
        int number = static_cast<int>(rules.size()) + 1;
        rules.push_back({number, values, lineStart, lead, context});
        return number;
    }
};

// What may end a directive's line: blanks, and a "//" comment after them.
const char* const kDirectiveEnd = R"({B}* ("//" [^\n]*)?)";

// A directive at the start of a line, blanks around it, ended by a line feed
// that stays unread; with an operand: blanks and one word after the keyword.
std::string Directive(const std::string& word, bool operand) {
    // Example: Directive("define", true) gives {B}* "#define" {B}+ {N}+ {B}* ("//" [^\n]*)?, and
    // Directive("endif", false) gives {B}* "#endif" {B}* ("//" [^\n]*)?.
    return R"({B}* "#)" + word + (operand ? R"(" {B}+ {N}+ )" : R"(" )") + kDirectiveEnd;
}
// Used as trailing context: a directive matches only when a line feed follows it, and the line
// feed is left unread.
const char* const kLineFeed = R"("\n")";

Scanner PreprocessorRules() {
    using namespace pre;
    // Rules are numbered 1 to 22 in the order of the Add calls below. The conditions that copy
    // text share the list text, and the skipping ones share skipped.
    Scanner s("Preproc", "Pre", "the preprocessor", {PREPROC_CONDITIONS(CONDITION_ROW)});
    const std::vector<int> text = {Text, Kept, KeptElse};
    const std::vector<int> skipped = {Skipped, SkippedElse, SkippedNested};
    // Without trailing context, so that a comment that ends the input
    // without a line feed is dropped too; the line feed stays either way.
    s.Add("LineComment", text, false, R"("//" [^\n]*)", "");
    s.Add("CommentOpen", text, false, R"("/*")", "");
    s.Add("CommentClose", {Comment}, false, R"("*/")", "");
    s.Add("StrayCommentClose", text, false, R"("*/")", "");
    // In a comment any byte, the line feed included, is one CommentChar, so a comment can run over
    // several lines.
    s.Add("CommentChar", {Comment}, false, R"([\x00-\xff])", "");
    s.Add("StringOpen", text, false, R"("\"")", "");
    s.Add("StringClose", {String}, false, R"("\"")", "");
    // Inside a string, a line feed has its own rule, separate from the string's other bytes.
    s.Add("StringNewline", {String}, false, R"("\n")", "");
    s.Add("StringChar", {String}, false, R"([^\n"])", "");
    s.Add("Include", text, true,
          std::string(R"({B}* "#include" {B}+ "\"" {I}+ "\"" )") + kDirectiveEnd, kLineFeed);
    s.Add("Define", text, true, Directive("define", true), kLineFeed);
    s.Add("Undef", text, true, Directive("undef", true), kLineFeed);
    s.Add("Ifdef", text, true, Directive("ifdef", true), kLineFeed);
    // #endif is one rule in Kept, KeptElse and Skipped and another in SkippedElse and
    // SkippedNested; which condition follows is up to the actions.
    s.Add("EndifOfKept", {Kept, KeptElse, Skipped}, true, Directive("endif", false), kLineFeed);
    s.Add("EndifOfSkipped", {SkippedElse, SkippedNested}, true, Directive("endif", false),
          kLineFeed);
    // #else splits the same way: ElseToSkipped in Kept and SkippedNested, ElseToKept in Skipped,
    // and StrayElse in Text and the two #else conditions.
    s.Add("ElseToSkipped", {Kept, SkippedNested}, true, Directive("else", false), kLineFeed);
    s.Add("ElseToKept", {Skipped}, true, Directive("else", false), kLineFeed);
    // In skipped text an #ifdef matches NestedIfdef whatever its symbol, while in the text
    // conditions it matches Ifdef.
    s.Add("NestedIfdef", skipped, true, Directive("ifdef", true), kLineFeed);
    s.Add("StrayElse", {Text, KeptElse, SkippedElse}, true, Directive("else", false), kLineFeed);
    s.Add("StrayEndif", {Text}, true, Directive("endif", false), kLineFeed);
    // No rule here matches an ordinary byte in the text conditions, or a line feed outside
    // comments and strings. Such bytes are left to the engine.
    s.Add("SkippedChar", skipped, false, R"([^\n])", "");
    // Any other '#', with the name characters after it. Unlike the directives, this rule is not
    // limited to line starts.
    s.Add("BadDirective", text, false, R"("#" {F}*)", "");
    return s;
}

std::string KeywordPattern(const std::string& word) {
    return "\"<" + word + "\"";
}

Scanner CommandRules() {
    using namespace cmd;
    // 50 rules in all. For example, the Keyword family is rules 1 to 9, emitted as {1, 10}, and
    // NextKeyword is rules 10 to 18.
    Scanner s("Command", "Cmd", "the command scanner", {COMMAND_CONDITIONS(CONDITION_ROW)});
    // The keywords that set the flags, in the order of their families. A
    // declaration takes only the two that say how its archive is stored; a
    // GUID takes none.
    s.keywords = {"add",     "delete", "update", "store", "pack",
                  "archive", "simple", "text",   "binary"};
    const std::vector<std::string> storage = {"store", "pack"};
    std::vector<std::string> notInDeclaration;
    for (const std::string& k : s.keywords)
        if (std::find(storage.begin(), storage.end(), k) == storage.end())
            notInDeclaration.push_back(k);
    // Keywords and <zvFile need a blank, tab or line feed after them as trailing context, so
    // "<addx" is not the keyword add. After <guid, only a blank or a tab will do.
    const std::string blank = "{BL}";
    const std::string name = "{M}+";
    // {Q} is the name characters plus the space, and at least one is required, so "" is not a
    // quoted name.
    const std::string quoted = R"("\"" {Q}+ "\"")";
    // The nine keyword rules exist twice: as the Keyword family in Top and Block, and as
    // NextKeyword right after a keyword.
    s.AddFamily("Keyword", {Top, Block}, s.keywords, KeywordPattern, blank);
    s.AddFamily("NextKeyword", {Keyword}, s.keywords, KeywordPattern, blank);
    s.Add("NextQuoted", {Keyword}, false, quoted, "");
    s.Add("NextName", {Keyword}, false, name, "");
    s.Add("Name", {Top, Block}, false, name, "");
    s.Add("Quoted", {Top, Block}, false, quoted, "");
    s.Add("BlockOpen", {Top, Block, Keyword}, false, R"("{")", "");
    s.Add("BlockClose", {Block}, false, R"("}")", "");
    s.Add("StrayBlockClose", {Top, Keyword, Declaration}, false, R"("}")", "");
    s.Add("ZvFile", {Top}, false, KeywordPattern("zvFile"), blank);
    // A declaration refuses the seven keywords other than store and pack, one DeclarationRefused
    // rule each.
    s.AddFamily("DeclarationRefused", {Declaration}, notInDeclaration, KeywordPattern, blank);
    s.Add("DeclarationStore", {Declaration}, false, KeywordPattern(storage[0]), blank);
    s.Add("DeclarationPack", {Declaration}, false, KeywordPattern(storage[1]), blank);
    s.Add("DeclarationGuid", {Declaration}, false, KeywordPattern("guid"), "{BT}");
    s.AddFamily("GuidRefused", {Guid}, s.keywords, KeywordPattern, blank);
    s.Add("GuidValue", {Guid}, false,
          R"("{" {H}{8} "-" {H}{4} "-" {H}{4} "-" {H}{4} "-" {H}{12} "}")", "");
    // The form that orvanc's -g takes, or a brace left out: told how to
    // write it, not dropped as text between <guid and its GUID.
    s.Add("GuidWithoutBraces", {Guid}, false,
          R"("{"? {H}{8} "-" {H}{4} "-" {H}{4} "-" {H}{4} "-" {H}{12} "}"?)", "");
    s.Add("ArchiveName", {Declaration}, false, name, "");
    s.Add("ArchiveQuoted", {Declaration}, false, quoted, "");
    // Any other '<' with the name characters after it, in every condition.
    s.Add("Unknown", {Top, Block, Keyword, Declaration, Guid}, false, R"("<" {M}*)", "");
    return s;
}

// The names the actions switch on: start conditions, rules, rule families
// and keywords.
void EmitNames(FILE* out, const Scanner& s) {
    // Example: for the preprocessor, ePreText = 0, ePreComment = 2 and ePreRuleLineComment = 1.
    // The command scanner adds kCmdKeywordRules = {1, 10} and the keywords eKwAdd to eKwBinary,
    // each with its first letter upper case.
    const char* p = s.prefix.c_str();
    fprintf(out, "\n// Start conditions of %s.\nenum E%sCondition : int {\n", s.subject.c_str(),
            s.tables.c_str());
    for (size_t i = 0; i < s.conditions.size(); ++i)
        fprintf(out, "    e%s%s = %zu, // %s\n", p, s.conditions[i].name, 2 * i,
                s.conditions[i].meaning);
    fprintf(out, "};\n\n// Rules of %s, numbered in priority order.\nenum E%sRule : int {\n",
            s.subject.c_str(), s.tables.c_str());
    for (auto& [name, number] : s.names)
        fprintf(out, "    e%sRule%s = %d,\n", p, name.c_str(), number);
    fprintf(out, "};\n");
    if (!s.families.empty()) fprintf(out, "\n// Rule families of %s.\n", s.subject.c_str());
    for (const Family& f : s.families)
        fprintf(out, "constexpr CScanRuleRange k%s%sRules = {%d, %d};\n", p, f.name.c_str(),
                f.first, f.end);
    if (s.keywords.empty()) return;
    fprintf(out,
            "\n// Keywords of %s, in the order of its keyword families.\nenum E%sKeyword : int {\n",
            s.subject.c_str(), s.tables.c_str());
    for (const std::string& k : s.keywords)
        fprintf(out, "    eKw%c%s,\n", toupper(static_cast<unsigned char>(k[0])), k.c_str() + 1);
    fprintf(out, "};\n");
}

// A failed fclose counts as a failed write, since buffered output may reach the file only when it
// closes.
void Close(FILE* out, const char* path) {
    if (fclose(out) != 0) Fail(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv) {
    // The tables go to the first path and the names header to the second.
    if (argc != 3) Fail("usage: scangen tables.cpp rules.h");
    std::map<std::string, CharSet> sets;
    // Blanks are the space and the tab; B and BT hold the same bytes.
    sets["B"] = SetOf(" \t");
    // Bytes from 0x80 on are letters: a name in a script is taken as the
    // same bytes as on the command line, whatever the script's encoding.
    sets["N"] = Alnum() | High() | SetOf("_");
    sets["F"] = Alnum() | High() | SetOf("!.:\\_");
    // An include file's name: a path in either system's form.
    sets["I"] = sets["F"] | SetOf("/-");
    sets["M"] = Alnum() | High() | SetOf("!*-./:>?\\_");
    sets["Q"] = sets["M"] | SetOf(" ");
    sets["BL"] = SetOf(" \t\n");
    sets["BT"] = SetOf(" \t");
    sets["H"] = SetOf("0123456789abcdefABCDEF");

    // Both rule lists are built before either output is opened, so an unknown condition fails
    // before anything is written. Pattern errors show up only later, in Generate.
    const Scanner scanners[] = {PreprocessorRules(), CommandRules()};

    FILE* out = fopen(argv[1], "w");
    if (!out) Fail(std::string("cannot write ") + argv[1]);
    fprintf(out, "// Generated by scangen from the rules of the two script scanners.\n"
                 "#include \"scantables.h\"\n");
    for (const Scanner& s : scanners) {
        // The highest engine value: 14 for the preprocessor's eight conditions, 8 for the command
        // scanner's five.
        int maxCondition = 2 * (static_cast<int>(s.conditions.size()) - 1);
        Emit(out, s.tables.c_str(), Generate(s.rules, maxCondition, sets));
    }
    Close(out, argv[1]);

    // The names header is opened only after the tables file has been written and closed.
    FILE* names = fopen(argv[2], "w");
    if (!names) Fail(std::string("cannot write ") + argv[2]);
    fprintf(names, "// Generated by scangen from the rules of the two script scanners.\n"
                   "#pragma once\n#include \"scantables.h\"\n");
    for (const Scanner& s : scanners)
        EmitNames(names, s);
    Close(names, argv[2]);
    return 0;
}
