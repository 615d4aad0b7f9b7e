// The driver over quarn's parts: the command line, the [Quarn] section, the
// compile of each input, the language file written in place, and the
// cross-check when a check INI file is given.
#include "driver.h"

#include "ascii.h"
#include "check.h"
#include "console.h"
#include "diagnostic.h"
#include "messages.h"
#include "objectstream.h"
#include "platform.h"
#include "profile.h"
#include "quarn_limits.h"
#include "source.h"
#include "textencoding.h"
#include "translation.h"

#include <cerrno>
#include <cstdio>

namespace {
const char kSection[] = "Quarn";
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
    printf(kMsgProcessing, sourceName.GetText());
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

// The [Quarn] section: the language file's name (without ".lan") and the
// prefix of the index files' names.
struct CQuarnSettings {
    CSharedString output, indexPrefix;
};

// Opens the INI file and reads the section's settings; false (said) when
// the run cannot go on.
bool ReadQuarnSettings(const CIniFile& settings, CQuarnSettings& out) {
    WarnUnknownKeys(settings, kSection, IsQuarnKey);
    if (!ReadIniValue(settings, kSection, "output", out.output) ||
        !ReadIniValue(settings, kSection, "index", out.indexPrefix))
        return false;
    if (out.output.IsEmpty()) {
        PrintErrorLine(stdout, settings.GetPath(), 0, kMsgNoKey, "output", kSection);
        return false;
    }
    return true;
}

// Compiles the inputs Input0 to Input<last> in order; false when one failed.
bool CompileInputs(const CIniFile& settings, const CSharedString& indexPrefix) {
    char cwd[kPathRoom];
    if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) cwd[0] = 0;
    CSharedString dirPrefix = DirectoryPrefix(cwd);

    int inputs = 0;
    for (int i = 0; i <= kNumberedKeyLast; ++i) {
        char key[16];
        snprintf(key, sizeof key, "Input%d", i);
        CSharedString base;
        if (!ReadIniValue(settings, kSection, key, base)) return false;
        if (base.IsEmpty()) continue;
        ++inputs;
        if (!CompileInput(base, indexPrefix, dirPrefix)) return false;
    }
    if (!inputs) PrintWarningLine(settings.GetPath(), 0, kMsgNoInputKey, kSection);
    return true;
}

// Compiles the language file that the INI file names and writes it; false
// when the run ends before the write. status gets 0 when the language file
// was written, -1 when not.
bool CompileLanguageFile(const char* iniArgument, int& status) {
    status = -1;
    // Paths are shown as they are opened, in this system's form.
    CSharedString ini = NativePath(iniArgument);
    AddTranslation("", ""); // every language file holds the empty entry

    if (!IsReadableTextFile(ini)) return false;
    CIniFile settings(ini);
    CQuarnSettings quarn;
    if (!ReadQuarnSettings(settings, quarn)) return false;
    // The old language file stays until the new one is complete: compiles
    // that read it meanwhile still find one.
    CSharedString languageFile = NativePath(quarn.output + ".lan");
    if (!CompileInputs(settings, quarn.indexPrefix)) return false;
    status = WriteLanguageFile(languageFile);
    return true;
}
} // namespace

int QuarnMain(int argc, char** argv) {
    if (argc >= 2 && IsVersionOption(argv[1])) {
        PrintVersion("quarn");
        return 0;
    }
    if (argc < 2 || IsHelpOption(argv[1])) {
        fputs(kMsgUsage, stdout);
        if (argc < 2) return -1;
        fputs(kMsgHelp, stdout);
        return 0;
    }
    // The language file is in place before the cross-check runs, and stays
    // whatever the check finds: builds that wait for it need not wait for
    // the check too; a language file that could not be written does not
    // stop the check either.
    int status = -1;
    if (!CompileLanguageFile(argv[1], status)) return status;
    if (argc == 3 && !CheckTranslateStrings(argv[2])) status = -1;
    return status;
}
