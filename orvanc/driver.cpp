// The top of orvanc: the language file beside the program, the command
// line, and the compile of one source into one module (the index file has a
// reader of its own, indexfile.h). The strings of the source are asked of the
// language file in a batch (langkeys.h), answered by one walk of it. It is a
// library function (OrvancMain) so that the tests and the fuzz targets run
// the same path as the program.
#include "driver.h"

#include "builtins/builtins.h"
#include "codemodule.h"
#include "diagnostic.h"
#include "langkeys.h"
#include "languagefile.h"
#include "memory.h"
#include "parser.h"
#include "platform.h"
#include "translation.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Whether a language file was loaded and has not turned out damaged.
bool s_LanguageFileUsable = false;

// None there, or one that cannot be read, goes without a word; a file that
// is there but holds no language file is worth one. What a damaged file gave
// before it failed is not kept.
void ReportDamagedLanguageFile(bool dropTable) {
    s_LanguageFileUsable = false;
    CSharedString path = GetModuleRelativePath(kLanguageFileName);
    CFileStream probe(path.GetText(), eStreamRead | eStreamNoHeader, 0, -1);
    if (!probe.IsOpen() || (probe.GetState() & (eStreamBad | eStreamFailed))) return;
    if (dropTable) g_TranslationTable.RemoveAll();
    fflush(stdout);
    PrintDiagnosticLine(stderr, path.GetText(), 0, DiagnosticKind::eWarning, 0, "%s",
                        kMsgDamagedLanguageFile);
}

} // namespace

void LoadLanguage() {
    // The entries are checked by the walk that first asks the file (the
    // table has nothing of it then), which is over before anything after
    // the banner is printed: the warning keeps its place.
    s_LanguageFileUsable = true;
    if (LoadLanguageFileInPlace([] { ReportDamagedLanguageFile(false); })) return;
    ReportDamagedLanguageFile(true);
}

namespace {

void PrintError(const char* file, int line, const char* message) {
    fflush(stdout);
    PrintErrorLine(stderr, file, line, "%s\n", message);
}

} // namespace

namespace {

// A source up to this size is looked at for its strings before the parse;
// one with more of them than fit leaves its lookups as they were.
constexpr u32 kExpectSourceMax = 1u << 20;
constexpr int kExpectKeysMax = 4096;

// What a command line asks: its options, then the source and the output.
struct CommandLine {
    i32 check = 1; // the test of strings without a translation (-w+, -w-)
    bool guidGiven = false;
    GUID guid{};
    int badGuid = 0;              // the index of a -g text that is no GUID
    const char* source = nullptr; // both null unless exactly the two follow
    const char* output = nullptr;
    bool help = false;    // --help or -h (on Windows also /?) among the options
    bool version = false; // --version among the options
};

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine c;
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "-w-") == 0) {
            c.check = 0;
        } else if (strcmp(a, "-w+") == 0) {
            c.check = 1;
        } else if (strcmp(a, "-d") == 0) {
            // Accepted without effect.
        } else if (IsHelpOption(a)) {
            c.help = true;
            return c;
        } else if (IsVersionOption(a)) {
            c.version = true;
            return c;
        } else if (strcmp(a, "-g") == 0) {
            if (i + 1 >= argc) break;
            if (ParseGuidText(argv[i + 1], &c.guid) < 11) {
                c.badGuid = i + 1;
                return c;
            }
            c.guidGiven = true;
            ++i;
        } else {
            break;
        }
    }
    if (i == argc - 2) {
        c.source = argv[i];
        c.output = argv[i + 1];
    }
    return c;
}

// Gives the language file the strings of a source ahead of the parse, which
// asks them one by one: the walk for the index file's keys answers them too.
// The answers only stand for the very strings the lexer then gives: any it
// reads otherwise is looked up as before.
void ExpectSourceStrings(const char* sourceName) {
    if (!sourceName || !HasLanguageFileInPlace()) return;
    int64_t size = 0;
    PlatformFile f = PlatformOpenFileToRead(sourceName, &size);
    if (f == kInvalidFile) return;
    char* text = nullptr;
    u32 have = 0;
    if (size > 0 && size <= kExpectSourceMax) {
        text = static_cast<char*>(AllocZeroed(static_cast<size_t>(size)));
        while (text && have < size) {
            u32 n = 0;
            if (!PlatformReadFile(f, text + have, static_cast<u32>(size) - have, &n) || n == 0)
                break;
            have += n;
        }
    }
    PlatformCloseFile(f);
    std::unique_ptr<const char*[]> keys(text ? new const char*[kExpectKeysMax] : nullptr);
    std::unique_ptr<u32[]> lengths(text ? new u32[kExpectKeysMax] : nullptr);
    int count = text ? FindQuotedStrings(text, have, keys.get(), lengths.get(), kExpectKeysMax) : 0;
    if (count > 0) ExpectLookups(keys.get(), lengths.get(), count);
    FreeMemory(text);
}

} // namespace

int CompileSource(CParser& parser, const char* sourceName, const char* outputName, const GUID* guid,
                  bool keepTree) {
    CCodeModule& module = parser.codeModule;
    CRoutineCompiler routines(module);
    parser.routineSink = &routines;
    int result = 0;
    CSharedString reason;
    fflush(stdout);
    // The module must not be the source under another name: that would
    // destroy it. (Its temporary file is created new, so it never is.)
    if (PlatformIsSameFile(outputName, sourceName)) {
        PrintError(outputName, 0, kMsgModuleOverSource);
    } else if (parser.ParseSource(sourceName)) {
        CClassNode* cls = nullptr;
        if (parser.rootNode && parser.rootNode->GetChild(0) &&
            parser.rootNode->GetChild(0)->code == eClass)
            cls = static_cast<CClassNode*>(parser.rootNode->GetChild(0));
        if (!cls || !parser.baseClass) {
            // Nothing to compile: an empty or comment-only source.
            PrintError(sourceName, parser.lexer.token.line,
                       CParser::GetErrorMessage(eExpectedClassName));
        } else {
            routines.Finish(cls);
            if (module.internalError) {
                PrintError(sourceName, parser.lexer.token.line,
                           CParser::GetErrorMessage(eInternalError));
            } else if (!module.WriteModule(outputName, parser.quotedClassName.GetText(),
                                           static_cast<u32>(parser.baseClass->classIndex), guid,
                                           &reason)) {
                if (reason.IsEmpty()) {
                    PrintError(outputName, 0, kMsgCannotWriteModule);
                } else {
                    fflush(stdout);
                    PrintErrorLine(stderr, outputName, 0, kMsgCannotWriteModuleWhy,
                                   reason.GetText());
                }
            } else {
                // C0101 warnings are not counted, as they never were.
                char summary[64];
                snprintf(summary, sizeof summary, kMsgSummary, parser.openBlocksAtEnd > 0 ? 1 : 0);
                fputs(summary, stdout);
                fflush(stdout);
                g_DebugOutput(summary);
                result = 1;
            }
        }
    }
    parser.routineSink = nullptr;
    // Freeing a large tree node by node costs as much as a tenth of the
    // compile; a process that ends next leaves that to the system.
    if (keepTree && parser.rootNode) parser.rootNode->AddRef();
    parser.currentNode = nullptr;
    parser.rootNode = nullptr;
    return result;
}

int RunCompilerCommandLine(int argc, char** argv, bool lastInProcess) {
    CParser parser;
    GUID guid{};
    PlatformCreateGuid(&guid);
    CommandLine c = ReadCommandLine(argc, argv);
    if (c.badGuid) {
        fflush(stdout);
        int i = c.badGuid;
        PrintErrorLine(stderr, i + 1 < argc ? argv[i + 1] : "(null)", 0, kMsgInvalidGuid, argv[i]);
        return 1;
    }
    if (!c.source) {
        fputs(kMsgInvalidParameters, stdout);
        fputs(kMsgUsage, stdout);
        return 1;
    }
    parser.SetCheckTranslations(c.check);
    if (c.check && !s_LanguageFileUsable) {
        CSharedString path = GetModuleRelativePath(kLanguageFileName);
        char note[4200];
        snprintf(note, sizeof note, kMsgNoLanguageFile, path.GetText());
        parser.translationNote = note;
    }
    if (c.guidGiven) guid = c.guid;
    int status = CompileSource(parser, c.source, c.output, &guid, lastInProcess) ? 0 : 1;
    // Nothing is left to do but freeing: the context, the code module and
    // the environment go with the process.
    if (lastInProcess) PlatformEndProcess(status);
    return status;
}

int OrvancMain(int argc, char** argv) {
    // The version line alone, so that a script can take it as it is.
    if (ReadCommandLine(argc, argv).version) {
        PrintVersion("orvanc");
        return 0;
    }
    fputs("----------------- Orvan C Compiler v0.002 -----------------\n", stdout);
    if (ReadCommandLine(argc, argv).help) {
        fputs(kMsgUsage, stdout);
        fputs(kMsgHelp, stdout);
        fflush(stdout);
        return 0;
    }
    fputs("Compiling...\n", stdout);
    fprintf(stdout, "%s\n", argc > 1 && argv[1] ? argv[1] : "(null)");
    LoadLanguage();
    CommandLine asked = ReadCommandLine(argc, argv);
    ExpectSourceStrings(asked.check ? asked.source : nullptr);
    // A compile looks into a few of the classes: the others are never made.
    InitBuiltins(true);
    // A UTF-16 index file fails the run: its keys cannot be had, and a
    // compile without them would warn of strings that have them.
    const bool indexRead = LoadIndexFile();
    // The walk that the index file's keys did not need checks the language
    // file before the compile prints anything.
    SettleLanguageFileLookups();
    fflush(stdout);

    int status = indexRead ? RunCompilerCommandLine(argc, argv, !kTearDownAtExit) : 1;
    // Also on the refusal paths, so that every run frees the environment.
    if (kTearDownAtExit) ReleaseAllTypes();
    fflush(stdout);
    return status;
}
