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

#include <string>
#include <unordered_set>
#include <vector>

struct CIncludeRecord {
    CSharedString name;
    i32 position;
    i32 line;
    // The file's number in the run's list of names (where the output's
    // lines came from).
    i32 file = 0;
};

// What the two passes keep of one run's script: made by the driver for the
// run and handed to both, so that nothing of it is left for the next run.
struct CScriptState {
    // The symbols of #define and of the command line, by the exact name.
    std::unordered_set<std::string> symbols;
    // The start conditions under the current one (either pass's).
    CArray<i32> conditions;
    // The script and the include files open in it, the innermost last.
    CArray<CIncludeRecord> includes;
    // Where the output's bytes were written: a run of bytes from one line of
    // one file starts a new origin. The command pass names its tokens by them
    // (comments join lines, includes add lines of other files).
    struct CTextOrigin {
        u32 offset;
        i32 file;
        i32 line;
    };
    std::vector<CTextOrigin> origins;
    // The names of the files that origins number (the script first).
    std::vector<std::string> fileNames;
    u32 outputSize = 0;
    // The last character read from a file, and where the script ended.
    int lastChar = -1;
    i32 endLine = 0;
    // Include files opened so far (bounded by kMaxIncludeOpenings).
    int includeOpenings = 0;
    // Where the open comment began (a comment ends within its file).
    std::string commentFile;
    i32 commentLine = 0;
    // The preprocessed text, while the first pass writes it.
    CBufferedStream* out = nullptr;
};

// The preprocessor's scanner engine (its buffers are kept from run to run).
extern CScanner g_PreprocScanner;

void PushStartCondition(CArray<i32>& conditions, CScanner* s, i32 condition);
void PopStartCondition(CArray<i32>& conditions, CScanner* s);

void DefineSymbol(CScriptState& script, const char* name);

// 1 when the scan reached the end of the script, 0 when the script did not
// open or an include failed. Errors on the way are reported, not returned.
int PreprocessScript(CScriptState& script, const char* name, CBufferedStream& out);

// Where the byte at offset n of the preprocessed text was written: the
// script or include file and its line (past comments that join lines and
// the lines of include files). False when no script was preprocessed.
bool ScriptTextOrigin(const CScriptState& script, u32 offset, const char** file, int* line);
// Where the script itself ended: its name and last line. False when no
// script was preprocessed.
bool ScriptEndOrigin(const CScriptState& script, const char** file, int* line);

// Prints a script scanner's overflow as an error line of the script, at
// file and line (without them when file is empty), to the scanner's error
// file: the run ends right after it.
void PrintScanOverflow(CScanner* s, bool unput, const char* file, int line);

// Back to the state at load: the scanner at line 1, no file open.
void ResetPreprocessor();
