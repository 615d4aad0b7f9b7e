// quarn: compiles the translation sources that an INI file lists into one
// language file, and optionally cross-checks the "translate" strings of
// source trees against it. The program is this file; its parts are a library
// that the tests and the fuzz targets drive.
#include "ascii.h"
#include "check.h"
#include "console.h"
#include "diagnostic.h"
#include "objectstream.h"
#include "platform.h"
#include "profile.h"
#include "source.h"
#include "textencoding.h"
#include "translation.h"

#include <cerrno>
#include <cstdio>

namespace {
const char* const kSection = "Quarn";

const char kUsage[] = "use Quarn language_version_ini [check_file_ini]\n";
// What --help adds to the usage line: a line for each argument and option.
const char kHelp[] =
    "  language_version_ini  INI file whose [Quarn] section names the inputs and the language "
    "file\n"
    "  check_file_ini        INI file whose [CheckQuarn] section drives the cross-check of "
    "\"translate\" strings\n"
#ifdef _WIN32
    "  --help, -h, /?        print this help and exit\n"
#else
    "  --help, -h            print this help and exit\n"
#endif
    "  --version             print the program's name and version and exit\n";

// The keys that [Quarn] reads, in any letter case.
bool IsQuarnKey(const char* name, u32 length) {
    CSharedString key(name, length);
    return EqualNoCaseAscii(key, "output") || EqualNoCaseAscii(key, "index") ||
           IsNumberedKey(name, length, "Input");
}

// Opens one text of an input; false (the error said) when it is UTF-16.
bool OpenInputText(CFileStream& s, const CSharedString& name) {
    s.Open(name, eStreamRead | eStreamText);
    const u8* head = nullptr;
    if (StartsWithUtf16Mark(head, s.PeekAtHand(&head))) return false;
    SkipByteOrderMark(s);
    if (!s.IsGood()) PrintFileFailure("open", name.GetText(), s.GetFailureReason());
    return true;
}

// Compiles one input; 0 when it failed.
int CompileInput(const CSharedString& base, const CSharedString& indexPrefix,
                 const CSharedString& dirPrefix) {
    CSharedString sourceName = NativePath(base + ".txt");
    CSharedString indexName = NativePath(indexPrefix + base + ".idx");
    CFileStream source, index;
    bool sourceIsText = OpenInputText(source, sourceName);
    bool indexIsText = OpenInputText(index, indexName);
    printf("\nProcessing: '%s'...\n", sourceName.GetText());
    CSharedString sourcePath = dirPrefix + sourceName;
    CSharedString indexPath = dirPrefix + indexName;
    // The index is read first, so its fault is the one named.
    if (!indexIsText || !sourceIsText) {
        PrintUtf16Error(!indexIsText ? indexPath : sourcePath);
        return 0;
    }
    int ok = ReadTranslationSource(source, index, sourcePath, indexPath);
    source.Close();
    index.Close();
    return ok;
}

// Writes the language file; -1 when it failed.
int WriteLanguageFile(const CSharedString& languageFile) {
    // Written under a temporary name of this run's own and renamed once
    // complete, so that a run cut short, at any point, leaves the old
    // language file as it was, and two runs at once never write into one
    // file.
    CSharedString partFile;
    CObjectStream archive;
    CFileStream* file = new CFileStream();
    bool created = file->OpenTemporary(languageFile, eStreamWrite, partFile) != 0;
    archive.Attach(file); // the archive owns the file stream from here on
    if (!created) {
        PrintFileFailure("create", languageFile.GetText(), file->GetFailureReason());
        return -1;
    }
    SaveLanguageFile(archive);
    bool closed = archive.Close() != 0;
    CSharedString reason = archive.GetFailureReason();
    if (closed) {
        errno = 0;
        if (!PlatformRenameFile(partFile, languageFile)) {
            closed = false;
            reason = LastErrorReason();
        }
    }
    if (!closed) {
        PrintFileFailure("write", languageFile.GetText(), reason);
        PlatformDeleteFile(partFile);
        return -1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && IsVersionOption(argv[1])) {
        PrintVersion("quarn");
        return 0;
    }
    if (argc < 2 || IsHelpOption(argv[1])) {
        fputs(kUsage, stdout);
        if (argc < 2) return -1;
        fputs(kHelp, stdout);
        return 0;
    }
    // Paths are shown as they are opened, in this system's form.
    CSharedString ini = NativePath(argv[1]);
    AddTranslation("", ""); // every language file holds the empty entry

    CSharedString why;
    if (!IsReadableFile(ini, &why)) {
        PrintFileFailure("open", ini.GetText(), why);
        return -1;
    }
    if (IsUtf16File(ini)) {
        PrintUtf16Error(ini);
        return -1;
    }
    CIniFile settings(ini);
    WarnUnknownKeys(settings, kSection, IsQuarnKey);
    CSharedString output, indexPrefix;
    if (!ReadIniValue(settings, kSection, "output", output) ||
        !ReadIniValue(settings, kSection, "index", indexPrefix))
        return -1;
    if (output.IsEmpty()) {
        PrintErrorLine(stdout, ini.GetText(), 0, "no 'output' in section [%s]\n", kSection);
        return -1;
    }
    // The old language file stays until the new one is complete: compiles
    // that read it meanwhile still find one.
    CSharedString languageFile = NativePath(output + ".lan");

    char cwd[4096];
    if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) cwd[0] = 0;
    CSharedString dirPrefix = DirectoryPrefix(cwd);

    int inputs = 0;
    for (int i = 0; i < 1000; ++i) {
        char key[16];
        snprintf(key, sizeof key, "Input%d", i);
        CSharedString base;
        if (!ReadIniValue(settings, kSection, key, base)) return -1;
        if (base.IsEmpty()) continue;
        ++inputs;
        if (!CompileInput(base, indexPrefix, dirPrefix)) return -1;
    }
    if (!inputs)
        PrintWarningLine(ini, 0,
                         "no 'Input' key in section [%s]: the language file holds only the "
                         "empty entry\n",
                         kSection);

    // The language file is in place before the cross-check runs, and stays
    // whatever the check finds: builds that wait for it need not wait for
    // the check too.
    int status = WriteLanguageFile(languageFile);
    if (argc == 3 && !CheckTranslateStrings(argv[2])) status = -1;
    if (!kTearDownAtExit) PlatformEndProcess(status);
    return status;
}
