// The block layer of a file (CFileStream): opening through the platform
// layer, with missing directories made for a new file, CR LF translation in
// text mode, and the reason of the first failure kept for the message. The
// file is moved only when a block is not where the last one ended, so that a
// file read or written from start to end seeks once.
#include "byteorder.h"
#include "platform.h"
#include "stream.h"

#include <cerrno>
#include <cstring>

int MakeDirectories(const char* path) {
    size_t len = strlen(path);
    size_t i = 0;
    if (len >= 2 && path[0] == '\\' && path[1] == '\\') {
        // \\server\share\...: the server and share are not directories to make.
        const char* p = path + 2;
        const char* s1 = strpbrk(p, "\\/");
        if (!s1) return 1;
        const char* s2 = strpbrk(s1 + 1, "\\/");
        if (!s2) return 1;
        i = static_cast<size_t>(s2 - path) + 1;
    }
    char* prefix = static_cast<char*>(AllocZeroed(len + 1));
    if (!prefix) return 0;
    // When the last directory is missing, the first one that could not be
    // made gives the reason: every deeper one failed for want of it.
    bool missing = false, failed = false;
    PlatformLastError first{};
    for (; i < len; ++i) {
        if (!PlatformIsPathSeparator(path[i])) continue;
        memcpy(prefix, path, i);
        prefix[i] = 0;
        if (i == 0) continue;
        errno = 0;
        missing = !PlatformCreateDirectory(prefix);
        if (!missing) continue;
        PlatformLastError why = PlatformSaveLastError();
        PlatformFileId id;
        missing = !PlatformGetFileId(prefix, &id); // else already there
        if (missing && !failed) first = why;
        failed = failed || missing;
    }
    FreeMemory(prefix);
    if (!missing) return 1;
    PlatformRestoreLastError(first);
    return 0;
}

CFileStream::~CFileStream() {
    CFileStream::Close();
}

void CFileStream::NoteFailure() {
    if (failure[0]) return;
    PlatformLastErrorText(failure, sizeof failure);
}

int CFileStream::Open(const char* name, u32 m, u32 st, i32 lim) {
    failure[0] = 0;
    if (!Init(m, st, lim)) return 0;
    bool reading = (m & eStreamRead) != 0;
    // A directory that could not be made is why the open fails.
    bool dirs = reading || MakeDirectories(name);
    PlatformLastError dirsWhy = PlatformSaveLastError();
    int64_t size = 0;
    identified = false;
    errno = 0;
    if (reading) {
        // The open's own look at the file gives its size and identity: no
        // seek to the end and back.
        handle = PlatformOpenFileToRead(name, &size, &id, &writeTime);
        identified = handle != kInvalidFile;
        at = 0;
    } else {
        handle = PlatformOpenFile(name, (m & eStreamOpenAlways) ? ePlatformWriteAlways
                                                                : ePlatformWriteTruncate);
        if (handle != kInvalidFile &&
            (!PlatformSeekFile(handle, 0, 2, &size) || !PlatformSeekFile(handle, 0, 0, nullptr)))
            size = -1;
        at = 0;
    }
    if (handle == kInvalidFile || size < 0) {
        if (handle == kInvalidFile && !dirs) PlatformRestoreLastError(dirsWhy);
        NoteFailure();
        state = eStreamFailed;
        return 0;
    }
    if (!reading) {
        // Writes start at 0 (Init refuses any other start).
        if (limit < 0 || limit > size)
            limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(size);
        return IsGood() ? 1 : 0;
    }
    return StartReading(size);
}

int CFileStream::StartReading(int64_t size) {
    const u32 st = start;
    fileSize = size;
    if (static_cast<int64_t>(st) > size) {
        state = eStreamFailed;
        return 0;
    }
    int64_t avail = size - st;
    // Stream offsets are 32-bit: a larger file would be read cut short
    // without a sign, so it is refused, unless the caller reads only a
    // bounded part of it (an archive's header).
    if (avail > 0x7FFFFFFF) {
        if (limit < 0) {
            state = eStreamFailed;
            return 0;
        }
        avail = 0x7FFFFFFF;
    }
    if (limit < 0 || limit > avail) limit = static_cast<i32>(avail);
    if (!MoveTo(st)) {
        state = eStreamFailed;
        return 0;
    }
    // Callers that read headers themselves (the archive tool) open with
    // eStreamNoHeader.
    if (!(mode & eStreamNoHeader)) {
        Peek();
        if (state == 0 && fill - pos >= 4) {
            u32 word = ReadLE32(buffer + pos);
            if (IsStreamHeaderWord(word)) {
                Skip(4);
                // A link field is not this reader's: its bytes stay as data.
                StreamHeaderFields skipped;
                ReadStreamHeaderFields(*this, word & (eHeaderName | eHeaderValue | eHeaderGuid),
                                       skipped);
            }
        }
        NewSection();
    }
    return IsGood() ? 1 : 0;
}

int CFileStream::Restart(u32 st, i32 lim) {
    const u32 m = mode;
    if (handle == kInvalidFile || !(m & eStreamRead) || fileSize < 0) {
        state = eStreamFailed;
        return 0;
    }
    // The buffers and the inflate state go; the file stays open.
    CBufferedStream::Close();
    failure[0] = 0;
    at = -1; // others may have moved the file meanwhile
    if (!Init(m, st, lim)) return 0;
    return StartReading(fileSize);
}

bool CFileStream::Detach(CDetachedFile& out) {
    if (handle == kInvalidFile || !(mode & eStreamRead) || !identified || fileSize < 0)
        return false;
    out.handle = handle;
    out.size = fileSize;
    out.id = id;
    out.writeTime = writeTime;
    handle = kInvalidFile;
    Close();
    return true;
}

int CFileStream::Attach(CDetachedFile& f, u32 m, u32 st, i32 lim) {
    CDetachedFile taken = f;
    f = CDetachedFile();
    failure[0] = 0;
    // A stream that is open already keeps its own file.
    if (handle != kInvalidFile || IsOpen() || taken.handle == kInvalidFile) {
        if (taken.handle != kInvalidFile) PlatformCloseFile(taken.handle);
        state = eStreamFailed;
        return 0;
    }
    handle = taken.handle;
    id = taken.id;
    writeTime = taken.writeTime;
    identified = true;
    at = -1;
    if (!(m & eStreamRead) || !Init(m, st, lim)) {
        state = eStreamFailed;
        return 0;
    }
    return StartReading(taken.size);
}

int CFileStream::OpenTemporary(const char* target, u32 m, CSharedString& name) {
    name = "";
    failure[0] = 0;
    if ((m & eStreamRead) || !Init(m, 0, -1)) {
        state = eStreamFailed;
        return 0;
    }
    bool dirs = MakeDirectories(target) != 0;
    PlatformLastError dirsWhy = PlatformSaveLastError();
    char temp[4096];
    errno = 0;
    handle = PlatformCreateTempFile(target, temp, sizeof temp);
    if (handle == kInvalidFile) {
        if (!dirs) PlatformRestoreLastError(dirsWhy);
        NoteFailure();
        state = eStreamFailed;
        return 0;
    }
    name = temp;
    at = 0;
    limit = 0; // a new file, as Open leaves one it created
    return IsGood() ? 1 : 0;
}

int CFileStream::Close() {
    bool had = handle != kInvalidFile;
    closing = true;
    int r = CBufferedStream::Close();
    closing = false;
    if (had) {
        errno = 0;
        if (!PlatformCloseFile(handle)) {
            NoteFailure();
            r = 0;
        }
    } else {
        r = 0;
    }
    handle = kInvalidFile;
    at = -1;
    identified = false;
    fileSize = -1;
    return r;
}

bool CFileStream::MoveTo(int64_t offset) {
    if (at == offset) return true;
    at = -1;
    errno = 0;
    if (!PlatformSeekFile(handle, offset, 0, nullptr)) {
        NoteFailure();
        return false;
    }
    at = offset;
    return true;
}

int CFileStream::ReadBlock(void* buf, u32* size, i32 position) {
    if (position >= 0 && !MoveTo(position)) {
        *size = 0;
        return 4;
    }
    u8* p = static_cast<u8*>(buf);
    u32 want = *size, got = 0;
    while (got < want) {
        u32 n = 0;
        errno = 0;
        if (!PlatformReadFile(handle, p + got, want - got, &n)) {
            NoteFailure();
            at = -1;
            *size = 0;
            return 4;
        }
        if (n == 0) break;
        got += n;
        if (at >= 0) at += n;
    }
    if (mode & eStreamText) {
        // Up to the first CR nothing moves; memchr finds it fast.
        const void* cr = got ? memchr(p, '\r', got) : nullptr;
        u32 w = cr ? static_cast<u32>(static_cast<const u8*>(cr) - p) : got;
        for (u32 r = w; r < got; ++r) {
            if (p[r] == '\r' && r + 1 < got && p[r + 1] == '\n') continue;
            p[w++] = p[r];
        }
        got = w;
        if (got > 0 && p[got - 1] == '\r') {
            u8 next;
            u32 n = 0;
            if (!PlatformReadFile(handle, &next, 1, &n)) {
                at = -1;
                *size = 0;
                return 4;
            }
            if (n == 1) {
                if (next == '\n') {
                    p[got - 1] = '\n';
                    if (at >= 0) ++at;
                } else if (!PlatformSeekFile(handle, -1, 1, nullptr)) {
                    at = -1;
                    *size = 0;
                    return 4;
                }
            }
        }
    }
    *size = got;
    return got == 0 ? 1 : 0;
}

namespace {
bool WriteAll(PlatformFile h, const u8* p, u32 n) {
    while (n > 0) {
        u32 done = 0;
        if (!PlatformWriteFile(h, p, n, &done) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}
} // namespace

int CFileStream::WriteBlock(const void* buf, u32* size, i32 position) {
    if (position >= 0 && !MoveTo(position)) {
        *size = 0;
        return 4;
    }
    const u8* p = static_cast<const u8*>(buf);
    if (!(mode & eStreamText)) {
        u32 done = 0;
        errno = 0;
        if (!PlatformWriteFile(handle, p, *size, &done)) {
            NoteFailure();
            at = -1;
            *size = 0;
            return 4;
        }
        if (at >= 0) at += done;
        *size = done;
        return done ? 0 : 4;
    }
    // The text form's writes are not counted.
    at = -1;
    // LF becomes CR LF in a local piece, so that a text of many short lines
    // costs one write per piece rather than three per line.
    u32 n = *size;
    u8 out[2 * 512];
    for (u32 from = 0; from < n;) {
        u32 k = 0;
        for (; from < n && k + 2 <= sizeof out; ++from) {
            if (p[from] == '\n') out[k++] = '\r';
            out[k++] = p[from];
        }
        errno = 0;
        if (!WriteAll(handle, out, k)) {
            NoteFailure();
            *size = 0;
            return 4;
        }
    }
    return n ? 0 : 4;
}

int CFileStream::Flush() {
    if (syncOnlyWhenClosed && !closing) return 0;
    errno = 0;
    if (PlatformFlushFile(handle)) return 0;
    NoteFailure();
    return 4;
}

CWholeFileStream::~CWholeFileStream() {
    CFileStream::Close();
    FreeMemory(whole);
}

int CWholeFileStream::ReadBlock(void* buf, u32* size, i32 position) {
    if (!tried && position == 0) Load();
    if (!whole || (position >= 0 && static_cast<u32>(position) != served)) {
        // Elsewhere than where the copy goes on: the file itself, from now on.
        FreeMemory(whole);
        whole = nullptr;
        return CFileStream::ReadBlock(buf, size, position);
    }
    u32 n = *size < wholeSize - served ? *size : wholeSize - served;
    memcpy(buf, whole + served, n);
    served += n;
    *size = n;
    return n == 0 ? 1 : 0;
}

void CWholeFileStream::Load() {
    tried = true;
    const i32 size = GetLimit();
    if (size <= 0 || static_cast<u32>(size) > kWholeMax) return;
    whole = static_cast<u8*>(AllocUnset(static_cast<size_t>(size)));
    if (!whole) return;
    u32 got = static_cast<u32>(size);
    // Short or failed: the blocks are read as before, from the start.
    if (CFileStream::ReadBlock(whole, &got, 0) != 0 || got != static_cast<u32>(size)) {
        FreeMemory(whole);
        whole = nullptr;
        return;
    }
    wholeSize = got;
}
