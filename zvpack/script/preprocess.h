#pragma once
// The command scripts' preprocessor: drops comments, keeps quoted strings,
// follows #include and keeps or skips text by #ifdef/#else/#endif on the
// symbols of #define/#undef and the command line. It writes one text for the
// command pass and keeps where each of its bytes came from, so that the
// command pass reports at the lines of the script and its includes.
#include "array.h"
#include "scanner.h"
#include "scanrules.h"
#include "sharedstring.h"
#include "stream.h"

struct CIncludeRecord {
    CSharedString name;
    i32 position;
    i32 line;
    // The file's number in the run's list of names (where the output's
    // lines came from).
    i32 file = 0;
};

extern CScanner g_PreprocScanner;
// Shared by both script passes.
extern CArray<i32> g_ConditionStack;
extern CArray<CIncludeRecord> g_IncludeStack;

void PushStartCondition(CScanner* s, i32 condition);
void PopStartCondition(CScanner* s);

void DefineSymbol(const char* name);
int UndefineSymbol(const char* name);
int IsSymbolDefined(const char* name);

// 1 when the scan reached the end of the script, 0 when the script did not
// open or an include failed. Errors on the way are reported, not returned.
int PreprocessScript(const char* name, CBufferedStream& out);

// Where the byte at offset n of the preprocessed text was written: the
// script or include file and its line (past comments that join lines and
// the lines of include files). False when no script was preprocessed.
bool ScriptTextOrigin(u32 offset, const char** file, int* line);
// Where the script itself ended: its name and last line. False when no
// script was preprocessed.
bool ScriptEndOrigin(const char** file, int* line);

// Prints a script scanner's overflow as an error line of the script, at
// file and line (without them when file is empty), to the scanner's error
// file: the run ends right after it.
void PrintScanOverflow(CScanner* s, bool unput, const char* file, int line);

// Back to the state at load: stacks and symbols empty, scanner at line 1.
void ResetPreprocessor();
