#pragma once
// The table-driven scanner engine that both script passes run on: reads
// characters through callbacks, finds the longest match in a packed
// automaton and calls the pass's action with the rule number. A plain struct
// of callbacks, so that the preprocessor and the command pass share one
// engine and each feeds and drains it its own way.
#include "scantables.h"
#include "zvpack_limits.h"

#include <cstdio>
#include <string>

struct CScanner;
typedef int (*ScanInput)(CScanner* s);
typedef void (*ScanOutput)(CScanner* s, int c);
typedef void (*ScanUnput)(CScanner* s, int c);
typedef int (*ScanWrap)(CScanner* s);
typedef void (*ScanOverflow)(CScanner* s);
typedef int (*ScanAction)(CScanner* s, int rule);

struct CScanner {
    u8 more;
    u8 reject;
    u8 returnFlag;
    u8 textMayGrow;
    u8 unputMayGrow;
    u8 atLineStart;
    u8 prevAtLineStart;
    i32 startCondition;
    // Null stands for standard input, output and error.
    std::FILE* inputFile;
    std::FILE* outputFile;
    std::FILE* errorFile;
    i32 textLength;
    i32 line;
    i32 unputCount;
    char* text;
    char* initialText;
    i32 textSize;
    i32 initialTextSize;
    i32* states;
    i32* initialStates;
    i32* unputStack;
    i32* initialUnputStack;
    i32 unputSize;
    i32 initialUnputSize;
    ScanInput input;
    ScanOutput output;
    ScanUnput unput;
    ScanWrap wrap;
    ScanInput rawInput;
    ScanOverflow textOverflow;
    ScanOverflow unputOverflow;
    ScanAction action;
    const CScanTables* tables;
    void* user;
};

int ScanDefaultInput(CScanner* s);
int ScanDefaultRawInput(CScanner* s);
void ScanDefaultOutput(CScanner* s, int c);
void ScanDefaultUnput(CScanner* s, int c);
int ScanDefaultWrap(CScanner* s);
void ScanDefaultTextOverflow(CScanner* s);
void ScanDefaultUnputOverflow(CScanner* s);
// What a script's error line says of an overflow of the text buffer (unput
// false) or of the read-ahead stack: the size it could not pass, and whether
// that was the limit or the memory running out below it.
std::string ScanOverflowText(const CScanner* s, bool unput);

// A scanner's built-in buffers: the text with its NUL, the state after each
// text character and the unput stack.
struct CScanBuffers {
    char text[kScanInitialSize + 1];
    i32 states[kScanInitialSize];
    i32 unput[kScanInitialSize];
};

// A scanner over built-in buffers, at line start, line 1.
constexpr CScanner MakeScanner(CScanBuffers& b, const CScanTables* tables, ScanAction action) {
    return CScanner{0,
                    0,
                    0,
                    1,
                    1,
                    1,
                    1,
                    0,
                    nullptr,
                    nullptr,
                    nullptr,
                    0,
                    1,
                    0,
                    b.text,
                    b.text,
                    kScanInitialSize,
                    kScanInitialSize,
                    b.states,
                    b.states,
                    b.unput,
                    b.unput,
                    kScanInitialSize,
                    kScanInitialSize,
                    ScanDefaultInput,
                    ScanDefaultOutput,
                    ScanDefaultUnput,
                    ScanDefaultWrap,
                    ScanDefaultRawInput,
                    ScanDefaultTextOverflow,
                    ScanDefaultUnputOverflow,
                    action,
                    tables,
                    nullptr};
}

// Runs until the wrap callback ends the input (0) or an action sets the
// return flag (that action's result).
int Scan(CScanner* s);
// Sends the current text to the output callback.
void ScanEcho(CScanner* s);
// Frees grown buffers and puts the scanner back to its state at load
// (callbacks and tables stay).
void ScanReset(CScanner* s);

// The automaton's next state from state on character ch (0 = none).
int ScanNextState(const CScanTables* t, int state, int ch);
