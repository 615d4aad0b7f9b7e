#pragma once
// The command scripts' preprocessor: drops comments, keeps quoted strings,
// follows #include and keeps or skips text by #ifdef/#else/#endif on the
// symbols of #define/#undef and the command line.
#include "array.h"
#include "scanner.h"
#include "scanrules.h"
#include "sharedstring.h"
#include "stream.h"

struct CIncludeRecord {
    CSharedString name;
    i32 position;
    i32 line;
};

// Includes nest at most this deep (a file that includes itself would
// otherwise never end).
constexpr int kMaxIncludeDepth = 64;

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

// Where line n (from 1) of the preprocessed text was written: the script or
// include file and its line. False when no script was preprocessed.
bool ScriptLineOrigin(int n, const char** file, int* line);

// Back to the state at load: stacks and symbols empty, scanner at line 1.
void ResetPreprocessor();
