#pragma once
// Error reporting of the archive tool: every part reports through ReportError,
// which prints the message of a code word in the form the word selects and
// counts it, so that the exit status and the stop at too many errors follow
// from the reports alone. It is the tool's lowest part, so that the archive
// and the script language report without knowing the driver.
#include "messages.h"

#include <string>

// Prints the code's line and stores the code as the last code. Returns 0 for
// a fatal code and for the eleventh counted error, else 1.
int ReportError(u32 code, const char* name, int line, const char* text);
// The argument goes where the code's form wants one (a name or a text).
int ReportError(u32 code, const char* arg = nullptr);
int ReportError(u32 code, const char* name, int line);
int ReportError(u32 code, const char* name, const char* text);

// Reports a name or path past its limit (a code of form 4): at the script
// line of the operation being carried out when it came from a script.
int ReportTooLong(u32 code, const char* text);

// Where the operation being carried out was written: a script file and its
// line, or no file (the command line).
struct CReportOrigin {
    const char* file = nullptr;
    int line = 0;
};

// What the report keeps of one run. A run record holds one, which the driver
// hands to the report for the run (CReportScope); outside a run the report
// counts in one of its own.
struct CReportState {
    i32 errorCount = 0;   // the counted errors (the eleventh stops the run)
    u32 lastCode = 0;     // the last code reported: any fails the run
    CReportOrigin origin; // where the operation being carried out was written
};
// The state that the report counts in now.
CReportState& Reports();
// Makes the report count in state while it lives, then in what it counted in
// before.
class CReportScope {
  public:
    explicit CReportScope(CReportState& state);
    ~CReportScope();
    CReportScope(const CReportScope&) = delete;
    CReportScope& operator=(const CReportScope&) = delete;

  private:
    CReportState* previous;
};

// A name as the tool prints it: control bytes (from a crafted archive or file
// name) as \xHH, so that none reaches the terminal; every other byte as it
// is. ReportError shows its name and text so.
std::string ShownName(const char* name);

// The message text of number n, "" for a number without a message.
const char* ErrorMessage(int n);

// True once "Too mant errors found" was printed: past the tenth counted
// error. What will write nothing anyway stops reporting then.
bool TooManyErrors();
