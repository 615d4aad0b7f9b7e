// The INI reader and path helpers of profile.h, over the platform layer's INI
// parser (the Windows rules, emulated elsewhere), and the one form of a file
// failure's line.
#include "profile.h"

#include "ascii.h"
#include "diagnostic.h"
#include "messages.h"
#include "platform.h"
#include "textencoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Opens the file and closes it at once. errno is cleared first, so that LastErrorReason describes
// this open's failure.
int IsReadableFile(const char* path, CSharedString* reason) {
    errno = 0;
    PlatformFile f = PlatformOpenFile(path, ePlatformReadExisting);
    if (f == kInvalidFile) {
        if (reason) *reason = LastErrorReason();
        return 0;
    }
    PlatformCloseFile(f);
    return 1;
}

// The platform's text is copied through a fixed buffer of 256 bytes.
CSharedString LastErrorReason() {
    char text[256];
    PlatformLastErrorText(text, sizeof text);
    return CSharedString(text);
}

// An empty reason prints the same line as a null one.
void PrintFileFailure(const char* verb, const char* path, const char* reason) {
    if (reason && *reason)
        printf(kMsgFileFailureBecause, verb, path, reason);
    else
        printf(kMsgFileFailure, verb, path);
}

CIniFile::CIniFile(const char* p) : path(p), values(PlatformReadIni(p)) {}

CIniFile::~CIniFile() {
    PlatformFreeIni(values);
}

int ReadIniValue(const CIniFile& ini, const char* section, const char* key, CSharedString& out,
                 u32* line) {
    // Read with room to spare, so that a value that would have been cut is seen.
    char value[kIniReadRoom];
    u32 n = PlatformIniGetString(ini.values, section, key, value, sizeof value, line);
    if (n >= kIniValueSize) {
        PrintErrorLine(stdout, ini.GetPath(), 0, kMsgValueTooLong, key, section);
        out = "";
        return 0;
    }
    out = value;
    return 1;
}

// The native form has the same length as path, so n + 1 bytes, NUL included, are enough; when the
// buffer can't be had, path is returned as given.
CSharedString NativePath(const char* path) {
    CSharedString native;
    u32 n = static_cast<u32>(strlen(path));
    char* text = native.GetBufferSetLength(n);
    if (!text) return path;
    PlatformNativePath(path, text, n + 1);
    return native;
}

// "/home" becomes "/home/", while "C:\" and "" stay as they are.
CSharedString DirectoryPrefix(const char* dir) {
    // No directory (an unknown current one) leaves names relative.
    size_t n = strlen(dir);
    if (n == 0 || PlatformIsPathSeparator(dir[n - 1])) return dir;
    const char separator[2] = {PlatformPathSeparator(), 0};
    return CSharedString(dir) + separator;
}

// The head names the file and line; format must carry its own line feed.
void PrintWarningLine(const char* file, int line, const char* format, ...) {
    printf(kMsgWarningHead, file, line);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

// The name must be word, then digits, then suffix, with word and suffix compared after FoldAscii.
// The length test demands at least one digit. With the word "Input", "input7" passes, while
// "Input", "Input07", "Input-1" and "Input1000" fail, because kNumberedKeyDigits is 3.
bool IsNumberedKey(const char* name, u32 length, const char* word, const char* suffix) {
    const u32 w = static_cast<u32>(strlen(word)), x = static_cast<u32>(strlen(suffix));
    if (length <= w + x) return false;
    for (u32 i = 0; i < w; ++i)
        if (FoldAscii(static_cast<unsigned char>(name[i])) !=
            FoldAscii(static_cast<unsigned char>(word[i])))
            return false;
    for (u32 i = 0; i < x; ++i)
        if (FoldAscii(static_cast<unsigned char>(name[length - x + i])) !=
            FoldAscii(static_cast<unsigned char>(suffix[i])))
            return false;
    // The number as "%d" writes it: no sign, no leading zero, no more digits than
    // the last number has.
    const char* digits = name + w;
    const u32 n = length - w - x;
    if (n > kNumberedKeyDigits || (n > 1 && digits[0] == '0')) return false;
    for (u32 i = 0; i < n; ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    return true;
}

namespace {
// An unknown key and the line it was found on, kept so that the warnings can be sorted.
struct CKeyPlace {
    CSharedString name;
    u32 line;
};
} // namespace

// The callback is a lambda without captures passed as a function pointer, so its state travels as
// the void* context. Sorting by line prints the warnings in file order whatever order the platform
// walks the keys in, and stable_sort keeps keys of one line in the order they were found.
void WarnUnknownKeys(const CIniFile& ini, const char* section,
                     bool (*known)(const char* name, u32 length)) {
    struct CContext {
        bool (*known)(const char*, u32);
        std::vector<CKeyPlace> unknown;
    } context{known, {}};
    PlatformIniForEachKey(
        ini.values, section,
        [](void* c, const char* name, u32 length, u32 line) {
            auto* context = static_cast<CContext*>(c);
            if (!context->known(name, length))
                context->unknown.push_back({CSharedString(name, length), line});
        },
        &context);
    std::stable_sort(context.unknown.begin(), context.unknown.end(),
                     [](const CKeyPlace& a, const CKeyPlace& b) { return a.line < b.line; });
    for (const CKeyPlace& k : context.unknown)
        PrintWarningLine(ini.GetPath(), static_cast<int>(k.line), kMsgUnknownKey, k.name.GetText(),
                         section);
}

// Reads until two bytes are in, because a read may return fewer; it stops on a failed or empty
// read. A file that can't be opened gives 0, and one of 0 or 1 byte is tested with only the bytes
// read.
int IsUtf16File(const char* path) {
    PlatformFile f = PlatformOpenFile(path, ePlatformReadExisting);
    if (f == kInvalidFile) return 0;
    unsigned char head[2];
    u32 got = 0, n = 0;
    while (got < sizeof head && PlatformReadFile(f, head + got, sizeof head - got, &n) && n)
        got += n;
    PlatformCloseFile(f);
    return StartsWithUtf16Mark(head, got);
}

void PrintUtf16Error(const char* path) {
    PrintErrorLine(stdout, path, 0, kMsgTextLine, kUtf16TextMessage);
}

// The open test comes first, so a missing file gets an open failure instead of a UTF-16 error;
// either error is printed here, and the result is then 0.
int IsReadableTextFile(const char* path) {
    CSharedString why;
    if (!IsReadableFile(path, &why)) {
        PrintFileFailure("open", path, why);
        return 0;
    }
    if (IsUtf16File(path)) {
        PrintUtf16Error(path);
        return 0;
    }
    return 1;
}
