#pragma once
// The INI files that drive quarn and the paths they name. An INI file is read
// once into memory (a run looks up a thousand keys and more), every path is
// shown in this system's form so that what quarn prints is what it opens, and
// a file failure is printed in one form with the system's reason.
#include "sharedstring.h"

struct PlatformIniState;

// Room the INI values have, their terminating NUL included.
constexpr u32 kIniValueSize = 260;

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
                            CSharedString& out);
    CSharedString path;
    PlatformIniState* values;
};

// Reads key in [section] (empty when missing). A value that does not fit its
// buffer is refused with an error line instead of being cut: result 0 and an
// empty out.
int ReadIniValue(const CIniFile& ini, const char* section, const char* key, CSharedString& out);

// The path in this system's own form: either separator becomes the native
// one, so that what quarn shows is the path it opens.
CSharedString NativePath(const char* path);
// dir followed by the native separator, unless it is empty or ends with a
// separator.
CSharedString DirectoryPrefix(const char* dir);
