// quarn: compiles the translation sources that an INI file lists into one
// language file, and optionally cross-checks the "translate" strings of
// source trees against it. The program is this file; its parts are a library
// that the tests and the fuzz targets drive.
#include "check.h"
#include "console.h"
#include "diagnostic.h"
#include "objectstream.h"
#include "platform.h"
#include "profile.h"
#include "source.h"
#include "translation.h"

#include <cerrno>
#include <cstdio>

namespace {
const char* const kSection = "Quarn";

// Compiles one input; 0 when it failed.
int CompileInput(const CSharedString& base, const CSharedString& indexPrefix,
                 const CSharedString& dirPrefix) {
    CSharedString sourceName = NativePath(base + ".txt");
    CSharedString indexName = NativePath(indexPrefix + base + ".idx");
    CFileStream source, index;
    source.Open(sourceName, eStreamRead | eStreamText);
    SkipByteOrderMark(source);
    if (!source.IsGood()) PrintFileFailure("open", sourceName.GetText(), source.GetFailureReason());
    index.Open(indexName, eStreamRead | eStreamText);
    SkipByteOrderMark(index);
    if (!index.IsGood()) PrintFileFailure("open", indexName.GetText(), index.GetFailureReason());
    printf("\nProcessing: '%s'...\n", sourceName.GetText());
    CSharedString sourcePath = dirPrefix + sourceName;
    CSharedString indexPath = dirPrefix + indexName;
    int ok = ReadTranslationSource(source, index, sourcePath, indexPath);
    source.Close();
    index.Close();
    return ok;
}

// Writes the language file, running the cross-check of checkIni (when
// given) before its last part is written; -1 when either failed.
int WriteLanguageFile(const CSharedString& languageFile, const char* checkIni) {
    // Written under a temporary name of this run's own and renamed once
    // complete, so that a run cut short never leaves a truncated language
    // file under its name, and two runs at once never write into one file.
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
    // A cross-check that could not run or write its report fails the run;
    // the language file itself is complete and stays.
    int checked = checkIni ? CheckTranslateStrings(checkIni) : 1;
    // The last part of the language file is written only now.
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
    return checked ? 0 : -1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || IsHelpOption(argv[1])) {
        printf("use Quarn language_version_ini [check_file_ini]\n");
        return argc < 2 ? -1 : 0;
    }
    // Paths are shown as they are opened, in this system's form.
    CSharedString ini = NativePath(argv[1]);
    AddTranslation("", ""); // every language file holds the empty entry

    CSharedString why;
    if (!IsReadableFile(ini, &why)) {
        PrintFileFailure("open", ini.GetText(), why);
        return -1;
    }
    CIniFile settings(ini);
    CSharedString output, indexPrefix;
    if (!ReadIniValue(settings, kSection, "output", output) ||
        !ReadIniValue(settings, kSection, "index", indexPrefix))
        return -1;
    if (output.IsEmpty()) {
        PrintErrorLine(stdout, ini.GetText(), 0, "no 'output' in section [%s]\n", kSection);
        return -1;
    }
    CSharedString languageFile = NativePath(output + ".lan");
    // From here on a failing run leaves no language file.
    PlatformDeleteFile(languageFile);

    char cwd[4096];
    if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) cwd[0] = 0;
    CSharedString dirPrefix = DirectoryPrefix(cwd);

    for (int i = 0; i < 1000; ++i) {
        char key[16];
        snprintf(key, sizeof key, "Input%d", i);
        CSharedString base;
        if (!ReadIniValue(settings, kSection, key, base)) return -1;
        if (base.IsEmpty()) continue;
        if (!CompileInput(base, indexPrefix, dirPrefix)) return -1;
    }

    int status = WriteLanguageFile(languageFile, argc == 3 ? argv[2] : nullptr);
    if (!kTearDownAtExit) PlatformEndProcess(status);
    return status;
}
