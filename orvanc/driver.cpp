#include "driver.h"

#include "builtins/builtins.h"
#include "codemodule.h"
#include "parser.h"
#include "platform.h"
#include "translation.h"

#include <cstdio>
#include <cstring>

void LoadIndexFile() {
    CSharedString path = GetModuleRelativePath(kIndexFileName);
    CFileStream file(path.GetText(), eStreamRead, 0, -1);
    if (file.IsGood()) ReadIndexFile(file, path.GetText());
}

void ReadIndexFile(CBufferedStream& file, const char* path) {
    u32 line = 0;
    char key[257];
    while (file.IsGood()) {
        memset(key, 0, sizeof key);
        file.ReadLine(key, 256, eLineFold | eLineComment, &line);
        if (!file.IsGood()) break;
        if (IsTranslated(key)) {
            fprintf(stdout, "%s(%d) : error C0000: '%s' already exists\n", path,
                    static_cast<int>(line), key);
            break;
        }
        AddTranslation(key, key);
    }
}

int ParseGuidText(const char* text, GUID* out) {
    // Full-width temporaries: the scan never writes past a field.
    unsigned int f[11] = {};
    int n = sscanf(text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", &f[0], &f[1], &f[2],
                   &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10]);
    if (n < 11) return n < 0 ? 0 : n;
    out->Data1 = f[0];
    out->Data2 = static_cast<u16>(f[1]);
    out->Data3 = static_cast<u16>(f[2]);
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = static_cast<u8>(f[3 + i]);
    return 11;
}

namespace {

void PrintError(const char* file, int line, const char* message) {
    fflush(stdout);
    fprintf(stderr, "%s(%d) : error C0000: %s\n", file, line, message);
}

} // namespace

int CompileSource(CParser& parser, const char* sourceName, const char* outputName,
                  const GUID* guid) {
    CCodeModule& module = parser.codeModule;
    CRoutineCompiler routines(module);
    parser.routineSink = &routines;
    int result = 0;
    fflush(stdout);
    if (parser.ParseSource(sourceName)) {
        CClassNode* cls = nullptr;
        if (parser.rootNode && parser.rootNode->GetChild(0) &&
            parser.rootNode->GetChild(0)->code == eClass)
            cls = static_cast<CClassNode*>(parser.rootNode->GetChild(0));
        if (!cls || !parser.baseClass) {
            // Nothing to compile: an empty or comment-only source.
            PrintError(sourceName, parser.lexer.token.line, "Expected class name");
        } else {
            routines.Finish(cls);
            if (module.internalError) {
                PrintError(sourceName, parser.lexer.token.line, "Internal compiler error");
            } else if (!module.WriteModule(outputName, parser.quotedClassName.GetText(),
                                           static_cast<u32>(parser.baseClass->classIndex), guid)) {
                PrintError(outputName, 0, "Cannot write the compiled module");
            } else {
                const char* summary = "    0 error(s), 0 warning(s)\n";
                fputs(summary, stdout);
                fflush(stdout);
                g_DebugOutput(summary);
                result = 1;
            }
        }
    }
    parser.routineSink = nullptr;
    parser.currentNode = nullptr;
    parser.rootNode = nullptr;
    return result;
}

int RunCompilerCommandLine(int argc, char** argv) {
    int status = 1;
    CParser parser;
    GUID guid{};
    PlatformCreateGuid(&guid);
    int i = 1;
    bool badGuid = false;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "-w-") == 0) {
            parser.SetCheckTranslations(0);
        } else if (strcmp(a, "-w+") == 0) {
            parser.SetCheckTranslations(1);
        } else if (strcmp(a, "-d") == 0) {
            // Accepted without effect.
        } else if (strcmp(a, "-g") == 0) {
            if (i + 1 >= argc) break;
            GUID parsed{};
            if (ParseGuidText(argv[i + 1], &parsed) < 11) {
                fflush(stdout);
                fprintf(stderr, "%s(%d) : error C%04d: Invalid guid %s\n",
                        i + 2 < argc ? argv[i + 2] : "(null)", 0, 0, argv[i + 1]);
                badGuid = true;
                break;
            }
            guid = parsed;
            ++i;
        } else {
            break;
        }
    }
    if (!badGuid) {
        if (i == argc - 2) {
            status = CompileSource(parser, argv[i], argv[i + 1], &guid) ? 0 : 1;
        } else {
            fputs("Invalid parameters\n", stdout);
        }
    }
    return status;
}

int OrvancMain(int argc, char** argv) {
    fputs("----------------- Orvan C Compiler v0.002 -----------------\n", stdout);
    fputs("Compiling...\n", stdout);
    fprintf(stdout, "%s\n", argc > 1 && argv[1] ? argv[1] : "(null)");
    LoadLanguageFile();
    InitBuiltins();
    LoadIndexFile();
    fflush(stdout);

    int status = RunCompilerCommandLine(argc, argv);
    // Also on the refusal paths, so that every run frees the environment.
    ReleaseAllTypes();
    fflush(stdout);
    return status;
}
