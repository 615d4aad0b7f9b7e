// The run: the command line or script first, whole; then each archive in the
// order named, opened (for reading only when none of its operations changes
// it), its operations carried out in the order queued, and committed. The
// first archive that fails ends the run: later ones stay as they are.
#include "driver.h"

#include "archive.h"
#include "cmdline.h"
#include "operations.h"
#include "platform.h"
#include "preprocess.h"
#include "report.h"
#include "scriptlang.h"

#include <cstdio>

int RunScript(CRun& run, int argc, char** argv) {
    const int start = run.scriptArgument;
    // What both passes keep of the script, for this run alone.
    CScriptState script;
    for (int i = start; i < argc; ++i)
        DefineSymbol(script, argv[i]);
    run.currentArchive = run.archives.GetSize() - 1;
    char* buffer = nullptr;
    u32 size = 0;
    int result = 0;
    {
        CMemoryStream text;
        if (!text.Open(&buffer, &size, eStreamWrite)) {
            FreeMemory(buffer);
            return ReportError(eErrInternal);
        }
        int ok = PreprocessScript(script, argv[start] + 1, text);
        int closed = text.Close();
        if (ok && Reports().lastCode == 0) {
            if (!closed || !text.Open(&buffer, &size, eStreamRead)) {
                result = ReportError(eErrInternal);
            } else {
                ok = ParseCommands(run, script, text);
                text.Close();
                result = ok && Reports().lastCode == 0 ? 1 : 0;
            }
        }
    }
    FreeMemory(buffer);
    return result;
}

int ProcessArchive(CRun& run, int index) {
    CZVFile& a = *run.archives[index];
    // Listing needs only read access.
    a.readOnly = true;
    for (int i = 0; i < run.operations.GetSize(); ++i)
        if (run.operations[i].archive == index && ChangesArchive(run.operations[i].code))
            a.readOnly = false;
    if (!OpenArchive(a)) return 0;
    for (int i = 0; i < run.operations.GetSize(); ++i) {
        const COperation& op = run.operations[i];
        if (op.archive != index) continue;
        if (AddingGivenUp(a)) break;
        run.report.origin = CReportOrigin{run.Text(op.file), op.line};
        RunOperation(a, op.code, run.Text(op.pattern));
        run.report.origin = CReportOrigin{};
    }
    return CommitArchive(a);
}

int RunAll(CRun& run, int argc, char** argv) {
    CReportScope reports(run.report);
    if (!ParseCommandLine(run, argc, argv)) return 0;
    if (run.scriptArgument && !RunScript(run, argc, argv)) return 0;
    for (int i = 0; i < run.archives.GetSize(); ++i)
        if (!ProcessArchive(run, i)) return 0;
    return 1;
}

int RunExitStatus(CRun& run, int argc, char** argv) {
    int ok = RunAll(run, argc, argv);
    // Every error line fails the run, the counted ones too.
    return ok && run.report.lastCode == 0 ? 0 : 1;
}

int RunExitStatus(int argc, char** argv) {
    CRun run;
    return RunExitStatus(run, argc, argv);
}

void WaitForEnter() {
    printf("Operation completed - press enter\n");
    fflush(stdout);
    // The wait is for a console that closes with the program; from a pipe
    // or a file the character would be taken from whoever reads that input
    // next, and in a shell's console from the shell.
    if (PlatformClosingWaitWanted()) getchar();
}

void ResetRun() {
    Reports() = CReportState{};
    ResetPreprocessor();
    ResetCommandParser();
}
