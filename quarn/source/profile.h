#pragma once
// The INI files that drive quarn and the paths they name. An INI file is read
// once into memory (a run looks up a thousand keys and more), every path is
// shown in this system's form so that what quarn prints is what it opens, and
// a file failure is printed in one form with the system's reason.
#include "quarn_limits.h"
#include "sharedstring.h"

struct PlatformIniState;

// 1 when the file exists and can be opened for reading; otherwise reason
// (when given) gets the system's words for why not.
int IsReadableFile(const char* path, CSharedString* reason = nullptr);

// The system's words for why the call just made failed (errno cleared
// before it).
CSharedString LastErrorReason();
// Prints "Can't <verb> file <path>", the reason in parentheses when there is
// one, and a line feed.
void PrintFileFailure(const char* verb, const char* path, const char* reason);

// An INI file, read once when it is opened: quarn looks up a thousand keys
// and more in it, which must not read the file a thousand times.
class CIniFile {
  public:
    explicit CIniFile(const char* path);
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;
    ~CIniFile();
    const char* GetPath() const { return path; }

  private:
    friend int ReadIniValue(const CIniFile& ini, const char* section, const char* key,
                            CSharedString& out, u32* line);
    friend void WarnUnknownKeys(const CIniFile& ini, const char* section,
                                bool (*known)(const char* name, u32 length));
    CSharedString path;
    PlatformIniState* values;
};

// Reads key in [section] (empty when missing); line, when given, gets the
// key's line (0 when missing). A value that does not fit its buffer is
// refused with an error line instead of being cut: result 0 and an empty out.
int ReadIniValue(const CIniFile& ini, const char* section, const char* key, CSharedString& out,
                 u32* line = nullptr);

// Warns of every key of [section] that known does not take (a misspelt key
// is otherwise passed over without a word), in the order of the file.
void WarnUnknownKeys(const CIniFile& ini, const char* section,
                     bool (*known)(const char* name, u32 length));
// Whether name (length bytes) is word (without case) and then a number from
// 0 to kNumberedKeyLast as "%d" writes it, and then suffix (without case).
bool IsNumberedKey(const char* name, u32 length, const char* word, const char* suffix = "");

// The house form of a warning: "<file>(<line>) : warning C0000: " and the
// message, formatted as printf does.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void PrintWarningLine(const char* file, int line, const char* format, ...);

// 1 when the file begins with a UTF-16 byte-order mark: quarn reads
// single-byte text only, and such a file would fail with a message that
// says nothing of why. Said in one error line of the file's.
int IsUtf16File(const char* path);
void PrintUtf16Error(const char* path);
// 1 when an INI file can be read as quarn's text; else 0, said: a file that
// cannot be opened (with the reason) or that is UTF-16.
int IsReadableTextFile(const char* path);

// The path in this system's own form: either separator becomes the native
// one, so that what quarn shows is the path it opens.
CSharedString NativePath(const char* path);
// dir followed by the native separator, unless it is empty or ends with a
// separator.
CSharedString DirectoryPrefix(const char* dir);
