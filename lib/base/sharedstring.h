#pragma once
// CSharedString, the copy-on-write string in which the tools keep all text,
// with its representation CStringRep, the global empty string and the two
// replaceable routines (the translate hook and the debug output). A null
// representation reads as "", so that zero-filled storage (a new array
// element or map node) holds empty strings without a constructor run.
#include "memory.h"

#include <cstdarg>

// Shared representation: one block, text follows the header.
struct CStringRep {
    u32 refCount;
    u32 capacity;
    u32 length;
    char text[1];
};

class CBufferedStream;

// Copy-on-write string. A null representation (a zeroed cell in an array or
// map node) reads as the empty string.
class CSharedString {
  public:
    CSharedString();
    CSharedString(const char* s);
    CSharedString(const char* s, u32 n);
    CSharedString(const CSharedString& o);
    CSharedString(CSharedString&& o) noexcept;
    ~CSharedString();

    CSharedString& operator=(const CSharedString& o);
    CSharedString& operator=(CSharedString&& o) noexcept;
    CSharedString& operator=(const char* s);

    const char* GetText() const { return rep ? rep->text : ""; }
    operator const char*() const { return GetText(); }
    u32 GetLength() const { return rep ? rep->length : 0; }
    u32 GetCapacity() const { return rep ? rep->capacity : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    CStringRep* GetRep() const { return rep; }

    void AllocBuffer(u32 n);
    void NewBuffer(u32 capacity);
    void GrowBuffer(u32 capacity);
    // Unshared writable text of `n` characters (NUL written at n).
    char* GetBufferSetLength(u32 n);

    int Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int FormatV(const char* fmt, va_list args);
    int ReverseFind(char c, int after = -1) const;

    friend CSharedString operator+(const CSharedString& a, const CSharedString& b);
    friend CSharedString operator+(const CSharedString& a, const char* b);

    // Builds the global empty string over its static representation.
    struct EmptyTag {};
    constexpr explicit CSharedString(EmptyTag, CStringRep* r) : rep(r) {}

  private:
    void Release();
    void Append(const char* b, u32 n);
    CStringRep* rep;
};

extern CSharedString g_EmptyString;

// Reads a u32 length and that many characters (see the stream's checks).
CBufferedStream& operator>>(CBufferedStream& s, CSharedString& str);
// Writes a u32 length and the characters without NUL.
CBufferedStream& operator<<(CBufferedStream& s, const CSharedString& str);

// Upper bound of the length FormatV will produce (the historical estimate).
u32 EstimateFormatLength(const char* fmt, va_list args);

typedef int (*TranslateHook)(CSharedString& out, const char* key);
extern TranslateHook g_TranslateHook;
void SetTranslateHook(TranslateHook hook);
int DefaultTranslate(CSharedString& out, const char* key);

typedef void (*DebugOutputRoutine)(const char*);
extern DebugOutputRoutine g_DebugOutput;
void InitDebugOutput();
