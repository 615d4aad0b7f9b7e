// The scanner engine: the longest match with backing up, rejected rules,
// trailing context and start conditions over the packed tables. Its buffers
// start built in and double up to kMaxScriptTokenSize, so that a short token costs
// no allocation and a long one is bounded.
#include "scanner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::FILE* InputOf(CScanner* s) {
    return s->inputFile ? s->inputFile : stdin;
}
std::FILE* OutputOf(CScanner* s) {
    return s->outputFile ? s->outputFile : stdout;
}
std::FILE* ErrorOf(CScanner* s) {
    return s->errorFile ? s->errorFile : stderr;
}

// The doubled size of a buffer, or 0 when it cannot grow.
i32 GrownSize(i32 size) {
    if (size <= 0) return kScanInitialSize;
    if (size > kMaxScriptTokenSize / 2) return 0;
    return size * 2;
}

[[noreturn]] void Overflow(CScanner* s, ScanOverflow report) {
    if (report) report(s);
    fflush(nullptr);
    exit(1);
}

void GrowText(CScanner* s) {
    if (!s->textMayGrow) Overflow(s, s->textOverflow);
    i32 size = GrownSize(s->textSize);
    if (size == 0) Overflow(s, s->textOverflow);
    char* text;
    i32* states;
    if (size <= s->initialTextSize) {
        text = s->initialText;
        states = s->initialStates;
    } else {
        text = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        states = static_cast<i32*>(malloc(sizeof(i32) * static_cast<size_t>(size)));
        if (!text || !states) {
            free(text);
            free(states);
            Overflow(s, s->textOverflow);
        }
    }
    if (text != s->text) {
        i32 keep = s->textLength < size ? s->textLength : size;
        if (keep > 0) {
            memcpy(text, s->text, static_cast<size_t>(keep));
            memcpy(states, s->states, sizeof(i32) * static_cast<size_t>(keep));
        }
        if (s->text != s->initialText) free(s->text);
        if (s->states != s->initialStates) free(s->states);
    }
    s->text = text;
    s->states = states;
    s->textSize = size;
}

void GrowUnput(CScanner* s) {
    if (!s->unputMayGrow) Overflow(s, s->unputOverflow);
    i32 size = GrownSize(s->unputSize);
    if (size == 0) Overflow(s, s->unputOverflow);
    i32* stack;
    if (size <= s->initialUnputSize) {
        stack = s->initialUnputStack;
    } else {
        stack = static_cast<i32*>(malloc(sizeof(i32) * static_cast<size_t>(size)));
        if (!stack) Overflow(s, s->unputOverflow);
    }
    if (stack != s->unputStack) {
        i32 keep = s->unputCount < size ? s->unputCount : size;
        if (keep > 0) memcpy(stack, s->unputStack, sizeof(i32) * static_cast<size_t>(keep));
        if (s->unputStack != s->initialUnputStack) free(s->unputStack);
    }
    s->unputStack = stack;
    s->unputSize = size;
}

bool NoTransitions(const CScanTables* t, int state) {
    if (state <= 0 || state >= t->stateCount) return true;
    return t->states[state].defaultState == 0 && t->states[state].base == 0;
}

int MatchOf(const CScanTables* t, int state) {
    if (state <= 0 || state >= t->stateCount) return 0;
    return t->states[state].match;
}

// True when the match entry m lists the trailing-context marker of rule r.
bool HasMarker(const CScanTables* t, int m, int r) {
    if (m >= 0) return false;
    for (i32 i = -m; i < t->matchListCount && t->matchLists[i] != 0; ++i)
        if (t->matchLists[i] == -r) return true;
    return false;
}

// The rule that match entry m accepts (0 = none). With a rejected rule, the
// next rule after it in the list.
int FindRule(const CScanTables* t, int m, int rejected) {
    if (m == 0) return 0;
    if (m > 0) return m == rejected ? 0 : m;
    for (i32 i = -m; i < t->matchListCount; ++i) {
        int r = t->matchLists[i];
        if (r <= 0) return 0; // a marker or the end
        if (!rejected || r > rejected) return r;
    }
    return 0;
}
} // namespace

int ScanNextState(const CScanTables* t, int state, int ch) {
    // A default chain visits each state at most once.
    for (i32 step = 0; step < t->stateCount; ++step) {
        if (state <= 0 || state >= t->stateCount) return 0;
        const CScanState& st = t->states[state];
        i32 i = st.base + ch;
        if (i >= 0 && i < t->transitionCount && t->transitions[i].check == state)
            return t->transitions[i].next;
        if (st.defaultState < 0) return -st.defaultState;
        if (st.defaultState == 0) return 0;
        state = st.defaultState;
    }
    return 0;
}

int ScanDefaultRawInput(CScanner* s) {
    int c = fgetc(InputOf(s));
    return c == EOF ? -1 : c;
}

int ScanDefaultInput(CScanner* s) {
    int c;
    if (s->unputCount > 0)
        c = s->unputStack[--s->unputCount];
    else
        c = s->rawInput(s);
    if (c == '\n') ++s->line;
    return c;
}

void ScanDefaultOutput(CScanner* s, int c) {
    fputc(c, OutputOf(s));
}

void ScanDefaultUnput(CScanner* s, int c) {
    if (s->unputCount >= s->unputSize) GrowUnput(s);
    s->unputStack[s->unputCount++] = c;
    if (c == '\n') --s->line;
}

int ScanDefaultWrap(CScanner*) {
    return 1;
}

void ScanDefaultTextOverflow(CScanner* s) {
    fprintf(ErrorOf(s), "lex text buffer overflow (%d)\n", s->textSize);
}

void ScanDefaultUnputOverflow(CScanner* s) {
    fprintf(ErrorOf(s), "lex unput buffer overflow (%d)\n", s->unputSize);
}

namespace {
// A byte count as a reader takes it in: the bytes, and from 1 MiB on the
// MiB after them to a tenth (rounded in integers, so that every C library
// prints the same).
std::string BytesText(i32 bytes) {
    char text[64];
    constexpr int64_t kMiB = 1 << 20;
    int64_t tenths = (static_cast<int64_t>(bytes) * 10 + kMiB / 2) / kMiB;
    if (bytes < kMiB)
        snprintf(text, sizeof text, "%d bytes", bytes);
    else if (tenths % 10 == 0)
        snprintf(text, sizeof text, "%d bytes (%d MiB)", bytes, static_cast<int>(tenths / 10));
    else
        snprintf(text, sizeof text, "%d bytes (%d.%d MiB)", bytes, static_cast<int>(tenths / 10),
                 static_cast<int>(tenths % 10));
    return text;
}
} // namespace

std::string ScanOverflowText(const CScanner* s, bool unput) {
    i32 size = unput ? s->unputSize : s->textSize;
    bool mayGrow = unput ? s->unputMayGrow : s->textMayGrow;
    std::string text = unput ? "lex unput buffer overflow: " : "lex text buffer overflow: ";
    // Below the limit a buffer that may grow fails only for want of memory.
    if (mayGrow && size < kMaxScriptTokenSize)
        return text + "out of memory " +
               (unput ? "with " + BytesText(size) + " read ahead and given back"
                      : "at a comment, directive or word of " + BytesText(size));
    i32 limit = size < kMaxScriptTokenSize ? size : kMaxScriptTokenSize;
    if (unput) return text + BytesText(limit) + " or more read ahead and given back";
    return text + "a comment, directive or word of " + BytesText(limit) + " or more";
}

void ScanEcho(CScanner* s) {
    for (i32 i = 0; i < s->textLength; ++i)
        s->output(s, static_cast<unsigned char>(s->text[i]));
}

void ScanReset(CScanner* s) {
    if (s->text != s->initialText) free(s->text);
    if (s->states != s->initialStates) free(s->states);
    if (s->unputStack != s->initialUnputStack) free(s->unputStack);
    s->text = s->initialText;
    s->states = s->initialStates;
    s->unputStack = s->initialUnputStack;
    s->textSize = s->initialTextSize;
    s->unputSize = s->initialUnputSize;
    s->more = s->reject = s->returnFlag = 0;
    s->atLineStart = s->prevAtLineStart = 1;
    s->startCondition = 0;
    s->textLength = 0;
    s->line = 1;
    s->unputCount = 0;
}

namespace {
// Reads as far as the automaton goes from state, keeping each character's
// state. A full text grows before the next character is read, so that an
// overflow is reported with the line counter still on the token's last
// character, not past a line feed that was read and never kept.
void ReadLongest(CScanner* s, const CScanTables* t, int state) {
    for (;;) {
        if (s->textLength >= s->textSize) GrowText(s);
        int c = s->input(s);
        if (c == -1) break;
        c &= 0xFF;
        int next = ScanNextState(t, state, c);
        s->text[s->textLength] = static_cast<char>(c);
        s->states[s->textLength] = next;
        ++s->textLength;
        if (next == 0 || NoTransitions(t, next)) break;
        state = next;
    }
}

// The rule of the longest text from start that a rule matches, giving back
// the characters behind it; 0 when none matches. A rule that rejected the
// text at that length is passed over for the next of the same text.
int LongestRule(CScanner* s, const CScanTables* t, i32 start, int rejected, i32 rejectedLength) {
    for (;;) {
        int m = MatchOf(t, s->states[s->textLength - 1]);
        int rule = FindRule(t, m, rejected && s->textLength == rejectedLength ? rejected : 0);
        if (rule || s->textLength - start <= 1) return rule;
        --s->textLength;
        s->unput(s, static_cast<unsigned char>(s->text[s->textLength]));
    }
}

// Trailing context: gives back what follows the rule's leading part.
void GiveBackContext(CScanner* s, const CScanTables* t, i32 start, int rule) {
    while (s->textLength > start) {
        if (HasMarker(t, MatchOf(t, s->states[s->textLength - 1]), rule)) break;
        --s->textLength;
        s->unput(s, static_cast<unsigned char>(s->text[s->textLength]));
    }
}

// Runs the action of the rule that the text from start matches (again for
// the next rule when an action rejects). True when an action ended the
// scan, with *result its value.
bool RunRules(CScanner* s, const CScanTables* t, i32 start, int* result) {
    int rejected = 0;
    i32 rejectedLength = -1;
    for (;;) {
        int rule = LongestRule(s, t, start, rejected, rejectedLength);
        if (!rule) {
            // Nothing matches: the character goes to the output.
            int c = static_cast<unsigned char>(s->text[start]);
            s->textLength = start;
            s->text[start] = 0;
            s->atLineStart = c == '\n';
            s->output(s, c);
            return false;
        }
        if (rule <= t->ruleCount && t->backup[rule]) GiveBackContext(s, t, start, rule);
        s->text[s->textLength] = 0;
        s->reject = 0;
        s->atLineStart =
            s->textLength > 0 ? s->text[s->textLength - 1] == '\n' : s->prevAtLineStart;
        rejectedLength = s->textLength;
        *result = s->action(s, rule);
        if (s->returnFlag) {
            s->returnFlag = 0;
            return true;
        }
        if (!s->reject) return false;
        rejected = rule;
    }
}
} // namespace

int Scan(CScanner* s) {
    const CScanTables* t = s->tables;
    for (;;) {
        int state = s->startCondition + 1 + (s->atLineStart ? 1 : 0);
        if (s->more) {
            s->more = 0;
        } else {
            s->textLength = 0;
            s->prevAtLineStart = s->atLineStart;
        }
        const i32 start = s->textLength;
        ReadLongest(s, t, state);
        if (s->textLength == start) {
            if (s->wrap(s)) {
                s->startCondition = 0;
                s->atLineStart = s->prevAtLineStart = 1;
                return 0;
            }
            continue;
        }
        int result = 0;
        if (RunRules(s, t, start, &result)) return result;
    }
}
