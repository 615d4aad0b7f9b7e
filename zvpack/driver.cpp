#include "driver.h"

#include "commands.h"
#include "operations.h"
#include "platform.h"
#include "preprocess.h"
#include "report.h"

#include <cstdio>
#include <cstring>

constinit int g_Argc = 0;
constinit char** g_Argv = nullptr;
constinit CArray<CRefPtr<CZVFile>> g_Archives;
constinit CArray<COperation> g_Operations;
constinit i32 g_CurrentArchive = -1;

namespace {
// How a command letter takes the patterns that follow it.
enum EPatternRule {
    eNeedsPatterns,   // one operation per pattern; none is refused
    eAllByDefault,    // one operation per pattern; none stands for "*.*"
    eRefusesPatterns, // queues nothing; a pattern is refused
    eIgnoresPatterns, // queues nothing
};

struct CLetter {
    char letter;
    u32 code;
    EPatternRule patterns;
};
// In the order in which they are searched.
constexpr CLetter kLetters[] = {
    {'d', MakeOpWord(eOpDelete), eNeedsPatterns},
    {'u', MakeOpWord(eOpUpdate, eEntryMark), eNeedsPatterns}, // queued, never carried out
    {'a', MakeOpWord(eOpAdd), eNeedsPatterns},
    {'p', MakeOpWord(eOpAdd, eEntryCompressed), eAllByDefault},
    {'c', MakeOpWord(eOpAdd, eEntryCompressed | eEntryArchive), eAllByDefault},
    {'e', MakeOpWord(eOpExtract), eRefusesPatterns},
    {'r', 0, eIgnoresPatterns}, // the archive is opened and committed, nothing more
};

// The letter of a one-character argument, compared without case (bit 5).
const CLetter* FindLetter(const char* arg) {
    if (strlen(arg) != 1) return nullptr;
    for (const CLetter& l : kLetters)
        if ((static_cast<unsigned char>(l.letter) & ~0x20u) ==
            (static_cast<unsigned char>(arg[0]) & ~0x20u))
            return &l;
    return nullptr;
}

void Queue(i32 archive, u32 code, const char* pattern, const char* file = "", int line = 0) {
    g_Operations.Add(COperation{archive, code, CSharedString(pattern), CSharedString(file), line});
}

// Whether an operation changes the archive: a run without one only reads it.
bool ChangesArchive(u32 code) {
    return OpOf(code) == eOpAdd || OpOf(code) == eOpDelete;
}
} // namespace

int SelectArchive(const char* name, u8 archiveFlags, const GUID& guid) {
    for (int i = 0; i < g_Archives.GetSize(); ++i) {
        if (strcmp(g_Archives[i]->name, name) == 0) {
            g_CurrentArchive = i;
            return 0;
        }
    }
    g_CurrentArchive = g_Archives.Add(MakeRef<CZVFile>(name, archiveFlags, guid));
    return 0;
}

int QueueOperation(u32 code, const char* pattern, const char* file, int line) {
    if (g_CurrentArchive < 0) {
        ReportError(eErrUnknownArchive);
        return 1;
    }
    Queue(g_CurrentArchive, code, pattern, file, line);
    return 0;
}

int ParseCommandLine() {
    if (g_Argc < 2) return ReportError(eErrBadArguments);
    if (g_Argv[1][0] == '@') return RunScript(1);
    g_Archives.Add(MakeRef<CZVFile>(g_Argv[1], eArchiveCompressed, GUID{}));
    if (g_Argc > 2 && g_Argv[2][0] == '@') return RunScript(2);
    if (g_Argc == 2) {
        Queue(0, eOpList, "");
        return 1;
    }
    const char* arg = g_Argv[2];
    const CLetter* letter = FindLetter(arg);
    if (!letter) return ReportError(eErrBadArgument, arg);
    int patterns = g_Argc - 3;
    switch (letter->patterns) {
    case eNeedsPatterns:
        if (patterns == 0) return ReportError(eErrBadArgument, arg);
        break;
    case eAllByDefault:
        break;
    case eRefusesPatterns: // the first one is named
        return patterns ? ReportError(eErrBadArgument, g_Argv[3]) : 1;
    case eIgnoresPatterns:
        return 1;
    }
    for (int i = 3; i < g_Argc; ++i)
        Queue(0, letter->code, g_Argv[i]);
    if (patterns == 0) Queue(0, letter->code, "*.*");
    return 1;
}

int RunScript(int start) {
    for (int i = start; i < g_Argc; ++i)
        DefineSymbol(g_Argv[i]);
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
        int ok = PreprocessScript(g_Argv[start] + 1, text);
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
        g_ReportOrigin = CReportOrigin{op.file, op.line};
        switch (OpOf(op.code)) {
        case eOpAdd:
            AddFiles(a, op.pattern, AddFlagsOf(op.code));
            break;
        case eOpDelete:
            DeleteFiles(a, op.pattern);
            break;
        case eOpList:
            ListArchive(a);
            break;
        case eOpExtract:
            ExtractFiles(a, op.pattern);
            break;
        default: // update is not carried out
            break;
        }
        g_ReportOrigin = CReportOrigin{};
    }
    return CommitArchive(a);
}

int RunAll() {
    if (!ParseCommandLine()) return 0;
    for (int i = 0; i < g_Archives.GetSize(); ++i)
        if (!ProcessArchive(i)) return 0;
    return 1;
}

int RunExitStatus() {
    int ok = RunAll();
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
    g_Archives.RemoveAll();
    g_Operations.RemoveAll();
    g_CurrentArchive = -1;
    g_ErrorCount = 0;
    g_LastErrorCode = 0;
    g_ReportOrigin = CReportOrigin{};
    ResetPreprocessor();
    ResetCommandParser();
}
