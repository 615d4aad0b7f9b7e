// The shared string: its representation and copy on write, printf-style
// formatting into the capacity of the historical length estimate (the exact
// length where the estimate falls short), and its stored form in a stream, a
// u32 length and the bytes. The empty representation is static storage, so
// that it exists before any static object is built.
#include "sharedstring.h"

#include "platform.h"
#include "stream.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {
// The empty representation is static storage: it exists before any other
// static object is built and outlives every string, whatever the link order.
// Its count never reaches zero, so it is never freed.
struct {
    CStringRep rep;
} s_EmptyRep = {{1, 0, 0, {0}}};

CStringRep* NewRep(u32 capacity) {
    CStringRep* r =
        static_cast<CStringRep*>(AllocZeroed(offsetof(CStringRep, text) + capacity + 1));
    if (!r) return nullptr;
    r->refCount = 1;
    r->capacity = capacity;
    r->length = 0;
    return r;
}
} // namespace

constinit CSharedString g_EmptyString(CSharedString::EmptyTag{}, &s_EmptyRep.rep);

constinit TranslateHook g_TranslateHook = DefaultTranslate;
constinit DebugOutputRoutine g_DebugOutput = PlatformDebugOutput;

void InitDebugOutput() {
    g_DebugOutput = PlatformDebugOutput;
}

void SetTranslateHook(TranslateHook hook) {
    g_TranslateHook = hook;
}

int DefaultTranslate(CSharedString& out, const char* key) {
    out = key;
    return 1;
}

CSharedString::CSharedString() : rep(g_EmptyString.rep ? g_EmptyString.rep : &s_EmptyRep.rep) {
    ++rep->refCount;
}

CSharedString::CSharedString(const char* s) : rep(nullptr) {
    if (!s) s = "";
    u32 n = static_cast<u32>(strlen(s));
    AllocBuffer(n);
    if (rep) memcpy(rep->text, s, n);
}

CSharedString::CSharedString(const char* s, u32 n) : rep(nullptr) {
    AllocBuffer(n);
    if (rep && n) memcpy(rep->text, s, n);
}

CSharedString::CSharedString(const CSharedString& o) : rep(o.rep) {
    if (rep) ++rep->refCount;
}

CSharedString::CSharedString(CSharedString&& o) noexcept : rep(o.rep) {
    o.rep = nullptr;
}

CSharedString::~CSharedString() {
    Release();
}

void CSharedString::Release() {
    if (rep) {
        if (--rep->refCount == 0 && rep != &s_EmptyRep.rep) FreeMemory(rep);
        rep = nullptr;
    }
}

CSharedString& CSharedString::operator=(const CSharedString& o) {
    if (o.rep) ++o.rep->refCount;
    Release();
    rep = o.rep;
    return *this;
}

CSharedString& CSharedString::operator=(CSharedString&& o) noexcept {
    if (this != &o) {
        Release();
        rep = o.rep;
        o.rep = nullptr;
    }
    return *this;
}

CSharedString& CSharedString::operator=(const char* s) {
    if (!s) s = "";
    u32 n = static_cast<u32>(strlen(s));
    if (!rep) {
        AllocBuffer(n);
        if (rep) memcpy(rep->text, s, n);
        return *this;
    }
    if (rep->refCount > 1 || rep->capacity < n) {
        // s may point into the representation being dropped: keep it alive
        // until the copy is made.
        CStringRep* old = rep;
        ++old->refCount;
        NewBuffer(rep->length + n);
        if (rep) {
            memcpy(rep->text, s, n);
            rep->length = n;
            rep->text[n] = 0;
        }
        if (--old->refCount == 0 && old != &s_EmptyRep.rep) FreeMemory(old);
        return *this;
    }
    memmove(rep->text, s, n);
    rep->length = n;
    rep->text[n] = 0;
    return *this;
}

void CSharedString::AllocBuffer(u32 n) {
    rep = NewRep(n);
    if (rep) {
        rep->length = n;
        rep->text[n] = 0;
    }
}

void CSharedString::NewBuffer(u32 capacity) {
    Release();
    rep = NewRep(capacity);
}

void CSharedString::GrowBuffer(u32 capacity) {
    u32 len = GetLength();
    if (capacity < len) capacity = len;
    CStringRep* r = NewRep(capacity);
    if (!r) return;
    if (rep) memcpy(r->text, rep->text, len);
    r->length = len;
    r->text[len] = 0;
    Release();
    rep = r;
}

char* CSharedString::GetBufferSetLength(u32 n) {
    NewBuffer(n);
    if (!rep) return nullptr;
    rep->length = n;
    rep->text[n] = 0;
    return rep->text;
}

int CSharedString::Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = FormatV(fmt, ap);
    va_end(ap);
    return r;
}

namespace {
// Reads a run of decimal digits, saturating instead of overflowing.
int ReadDigits(const char*& p) {
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return static_cast<int>(v);
}
} // namespace

namespace {
// One conversion's flags, width, precision and length modifier.
struct FormatSpec {
    int width = 0, precision = 0;
    bool narrow = false, wide = false, big = false, longDouble = false;
};

// The flags, width and precision after a '%'; '#' adds its prefix to total.
void ReadSpecHead(const char*& p, va_list* args, FormatSpec& spec, u32& total) {
    for (; *p; ++p) {
        if (*p == '#')
            total += 2;
        else if (*p == '*')
            spec.width = va_arg(*args, int);
        else if (*p != ' ' && *p != '+' && *p != '-' && *p != '0')
            break;
    }
    if (spec.width == 0) spec.width = ReadDigits(p);
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            spec.precision = va_arg(*args, int);
            ++p;
        } else {
            spec.precision = ReadDigits(p);
        }
    }
}

void ReadLengthModifier(const char*& p, FormatSpec& spec) {
    if (*p == 'h') {
        spec.narrow = true;
        if (*++p == 'h') ++p;
    } else if (*p == 'l') {
        if (*++p == 'l') {
            spec.big = true;
            ++p;
        } else {
            spec.wide = true;
        }
    } else if (*p == 'L') {
        spec.longDouble = spec.big = true;
        ++p;
    } else if (*p == 'q' || *p == 'j' || *p == 'z' || *p == 't') {
        spec.big = true;
        ++p;
    } else if (*p == 'N') {
        ++p;
    }
}

// The length of a %s argument, which the width widens and the precision cuts.
long long TextLength(char conversion, const FormatSpec& spec, va_list* args) {
    long long item;
    if ((conversion == 's' && !spec.wide && !spec.big) || spec.narrow) {
        const char* s = va_arg(*args, const char*);
        item = s ? static_cast<long long>(strlen(s)) : 6;
    } else {
        const wchar_t* s = va_arg(*args, const wchar_t*);
        item = s ? static_cast<long long>(wcslen(s)) : 6;
    }
    return item < 1 ? 1 : item;
}

// A number's room: its width and precision, and never less than minimum.
long long NumberRoom(const FormatSpec& spec, long long minimum) {
    long long item = static_cast<long long>(spec.width) + spec.precision;
    return item < minimum ? minimum : item;
}

// Takes the conversion's argument and returns its estimated length.
long long ConversionLength(char conversion, const FormatSpec& spec, va_list* args) {
    long long item = 0;
    bool textual = false;
    switch (conversion) {
    case 'c':
    case 'C':
        (void)va_arg(*args, int);
        item = 2;
        textual = true;
        break;
    case 's':
    case 'S':
        item = TextLength(conversion, spec, args);
        textual = true;
        break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        if (spec.big)
            (void)va_arg(*args, long long);
        else if (spec.wide)
            (void)va_arg(*args, long);
        else
            (void)va_arg(*args, int);
        item = NumberRoom(spec, 32);
        break;
    case 'p':
        (void)va_arg(*args, void*);
        item = NumberRoom(spec, 32);
        break;
    case 'e':
    case 'f':
    case 'g':
    case 'G':
    case 'E':
    case 'F':
    case 'a':
    case 'A':
        if (spec.longDouble)
            (void)va_arg(*args, long double);
        else
            (void)va_arg(*args, double);
        if (conversion == 'e' || conversion == 'f' || conversion == 'g' || conversion == 'G')
            item = NumberRoom(spec, 128);
        break;
    case 'n':
        (void)va_arg(*args, void*);
        break;
    default:
        break;
    }
    if (textual) {
        if (spec.width > item) item = spec.width;
        if (spec.precision != 0 && item > spec.precision) item = spec.precision;
    }
    return item;
}
} // namespace

// The walk takes every argument the way the C library's formatter does
// (length modifiers such as ll, z, j, t and hh, the long double of L, and
// the E, F, a and A conversions), so that a later %s never reads a number as
// a pointer; only the classic conversions add to the estimate.
u32 EstimateFormatLength(const char* fmt, va_list args) {
    // A copy that the helpers can share by address.
    va_list walk;
    va_copy(walk, args);
    u32 total = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%' || *++p == '%') {
            total += 1;
            if (!*p) break;
            continue;
        }
        FormatSpec spec;
        ReadSpecHead(p, &walk, spec, total);
        ReadLengthModifier(p, spec);
        if (!*p) break;
        long long item = ConversionLength(*p, spec, &walk);
        if (item > 0) total += static_cast<u32>(item);
    }
    va_end(walk);
    return total;
}

int CSharedString::FormatV(const char* fmt, va_list args) {
    // The estimate gives the capacity; the formatter's own measure makes sure
    // the text always fits (the estimate can fall short, e.g. "%10.2s").
    va_list a1, a2, a3;
    va_copy(a1, args);
    va_copy(a2, args);
    va_copy(a3, args);
    u32 estimate = EstimateFormatLength(fmt, a1);
    int exact = vsnprintf(nullptr, 0, fmt, a2);
    va_end(a1);
    va_end(a2);
    if (exact < 0) {
        va_end(a3);
        NewBuffer(0);
        return -1;
    }
    u32 cap = estimate > static_cast<u32>(exact) ? estimate : static_cast<u32>(exact);
    // fmt or an argument may live in this string's own text.
    CStringRep* old = rep;
    if (old) ++old->refCount;
    NewBuffer(cap);
    int n = -1;
    if (rep) {
        n = vsnprintf(rep->text, cap + 1, fmt, a3);
        if (n < 0) n = 0;
        if (static_cast<u32>(n) > cap) n = static_cast<int>(cap);
        rep->length = static_cast<u32>(n);
        rep->text[n] = 0;
    }
    va_end(a3);
    if (old && --old->refCount == 0 && old != &s_EmptyRep.rep) FreeMemory(old);
    return n;
}

int CSharedString::ReverseFind(char c, int after) const {
    const char* t = GetText();
    int len = static_cast<int>(GetLength());
    for (int i = len - 1; i > after && i >= 0; --i)
        if (t[i] == c) return i;
    return -1;
}

void CSharedString::Append(const char* b, u32 n) {
    u32 len = GetLength();
    if (n > 0xFFFFFFFEu - len) return; // the length would not fit
    GrowBuffer(len + n);
    // Without memory the old representation stays: never write past it.
    if (!rep || rep->capacity < len + n) return;
    memcpy(rep->text + len, b, n);
    rep->length = len + n;
    rep->text[len + n] = 0;
}

CSharedString operator+(const CSharedString& a, const CSharedString& b) {
    CSharedString r(a);
    r.Append(b.GetText(), b.GetLength());
    return r;
}

CSharedString operator+(const CSharedString& a, const char* b) {
    CSharedString r(a);
    if (!b) b = "";
    r.Append(b, static_cast<u32>(strlen(b)));
    return r;
}

CBufferedStream& operator>>(CBufferedStream& s, CSharedString& str) {
    u32 n = 0;
    s.Read(&n, 4);
    if (!s.IsGood()) n = 0;
    // The length comes from the file: refuse one that the stream cannot
    // deliver instead of allocating from it. Where the remaining size is not
    // known (compressed data) the text is read in pieces, so a hostile length
    // costs no more memory than the data that really follows.
    if (n && !s.CanDeliver(n)) {
        s.SetState(eStreamFailed);
        n = 0;
    }
    str.NewBuffer(0);
    const u32 piece = 65536;
    u32 got = 0;
    while (got < n) {
        u32 want = n - got < piece ? n - got : piece;
        // The room doubles (up to the length), so a long text is copied a
        // bounded number of times per byte, and ends at its exact size.
        if (str.GetCapacity() < got + want) {
            u32 cap = str.GetCapacity();
            str.GrowBuffer(cap > n - cap ? n : cap + (cap > want ? cap : want));
        }
        CStringRep* r = str.GetRep();
        // Without memory the text cannot be had, and the data after it would
        // be read out of place: as good as a failed read.
        if (r && r->capacity >= got + want) s.Read(r->text + got, static_cast<int>(want));
        if (!r || r->capacity < got + want || !s.IsGood()) {
            s.SetState(eStreamFailed);
            str.NewBuffer(0);
            return s;
        }
        got += want;
        r->length = got;
        r->text[got] = 0;
    }
    return s;
}

CBufferedStream& operator<<(CBufferedStream& s, const CSharedString& str) {
    u32 n = static_cast<u32>(strlen(str.GetText()));
    s.Write(&n, 4);
    if (n) s.Write(str.GetText(), static_cast<int>(n));
    return s;
}
