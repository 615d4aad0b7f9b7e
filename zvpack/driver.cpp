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

int RunScript(int argc, char** argv, int start) {
    for (int i = start; i < argc; ++i)
        DefineSymbol(argv[i]);
    g_CurrentArchive = g_Archives.GetSize() - 1;
    char* buffer = nullptr;
    u32 size = 0;
    int result = 0;
    {
        CMemoryStream text;
        if (!text.Open(&buffer, &size, eStreamWrite)) {
            FreeMemory(buffer);
            return ReportError(eErrInternal);
        }
        int ok = PreprocessScript(argv[start] + 1, text);
        int closed = text.Close();
        if (ok && g_LastErrorCode == 0) {
            if (!closed || !text.Open(&buffer, &size, eStreamRead)) {
                result = ReportError(eErrInternal);
            } else {
                ok = ParseCommands(text);
                text.Close();
                result = ok && g_LastErrorCode == 0 ? 1 : 0;
            }
        }
    }
    FreeMemory(buffer);
    return result;
}

int ProcessArchive(int index) {
    CZVFile& a = *g_Archives[index];
    // Listing needs only read access.
    a.readOnly = true;
    for (int i = 0; i < g_Operations.GetSize(); ++i)
        if (g_Operations[i].archive == index && ChangesArchive(g_Operations[i].code))
            a.readOnly = false;
    if (!OpenArchive(a)) return 0;
    for (int i = 0; i < g_Operations.GetSize(); ++i) {
        const COperation& op = g_Operations[i];
        if (op.archive != index) continue;
        if (AddingGivenUp(a)) break;
        g_ReportOrigin = CReportOrigin{op.file, op.line};
        RunOperation(a, op.code, op.pattern);
        g_ReportOrigin = CReportOrigin{};
    }
    return CommitArchive(a);
}

int RunAll(int argc, char** argv) {
    if (!ParseCommandLine(argc, argv)) return 0;
    for (int i = 0; i < g_Archives.GetSize(); ++i)
        if (!ProcessArchive(i)) return 0;
    return 1;
}

int RunExitStatus(int argc, char** argv) {
    int ok = RunAll(argc, argv);
    // Every error line fails the run, the counted ones too.
    return ok && g_LastErrorCode == 0 ? 0 : 1;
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
    ResetQueue();
    g_ErrorCount = 0;
    g_LastErrorCode = 0;
    g_ReportOrigin = CReportOrigin{};
    ResetPreprocessor();
    ResetCommandParser();
}
