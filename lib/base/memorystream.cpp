// The block layer over a growable buffer of the caller's (CMemoryStream), for
// bytes wanted in memory rather than in a file: a zlib stream whose length
// must be known, a test's input.
#include "stream.h"

#include <cstring>

CMemoryStream::~CMemoryStream() {
    CMemoryStream::Close();
}

int CMemoryStream::Open(char** buf, u32* size, u32 m, i32 length, u32 step) {
    if (!buf || !size) {
        state = eStreamFailed;
        return 0;
    }
    if (!*buf) *size = 0;
    // A writer's length is the capacity of the caller's buffer: a negative one
    // cannot be that (it would let blocks run past the buffer), and without a
    // buffer there is no room at all.
    if (length < 0) length = static_cast<i32>(*size);
    if (*size == 0 && step == 0) step = 2048;
    bufferRef = buf;
    sizeRef = size;
    growStep = step;
    cursor = (m & eStreamRead) || !*buf ? 0 : static_cast<u32>(length);
    return Init(m, 0, length) ? 1 : 0;
}

int CMemoryStream::Close() {
    return CBufferedStream::Close();
}

int CMemoryStream::ReadBlock(void* buf, u32* size, i32 position) {
    u32 at = position < 0 ? cursor : static_cast<u32>(position);
    u32 avail = at < *sizeRef ? *sizeRef - at : 0;
    u32 n = *size < avail ? *size : avail;
    if (n) memcpy(buf, *bufferRef + at, n);
    cursor = at + n;
    *size = n;
    return n ? 0 : 1;
}

int CMemoryStream::WriteBlock(const void* buf, u32* size, i32 position) {
    u32 at = position < 0 ? *sizeRef : static_cast<u32>(position);
    u32 n = *size;
    uint64_t end = static_cast<uint64_t>(at) + n;
    if (end > cursor) {
        if (growStep == 0) {
            *size = 0;
            return 4;
        }
        // Each growth adds at least the step and at least what is there, so
        // that a long stream is copied a bounded number of times per byte.
        uint64_t cap = cursor;
        while (cap < end)
            cap += cap > growStep ? cap : growStep;
        if (end > 0xFFFFFFFFu) {
            *size = 0;
            return 4;
        }
        if (cap > 0xFFFFFFFFu) cap = 0xFFFFFFFFu;
        char* fresh = static_cast<char*>(AllocZeroed(static_cast<size_t>(cap)));
        if (!fresh) {
            *size = 0;
            return 4;
        }
        if (*bufferRef && cursor) memcpy(fresh, *bufferRef, cursor);
        FreeMemory(*bufferRef);
        *bufferRef = fresh;
        cursor = static_cast<u32>(cap);
    }
    if (n) memcpy(*bufferRef + at, buf, n);
    if (end > *sizeRef) *sizeRef = static_cast<u32>(end);
    return 0;
}
