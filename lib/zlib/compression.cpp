// The zlib layer: compressed sections of the buffered streams and the stream
// header. It installs itself into the buffered streams at start-up, so this
// file is linked whole into every program that links the layer.
#include "stream.h"

#include <cstring>
#include <zlib.h>

const CBufferedStream::CompressionOps CBufferedStream::zlibOps = {
    &CBufferedStream::StartZlib,       &CBufferedStream::EndZlib,
    &CBufferedStream::CloseZlib,       &CBufferedStream::RefillCompressed,
    &CBufferedStream::FlushCompressed, &CBufferedStream::RestartZlib,
};

const bool CBufferedStream::zlibInstalled = (compression = &zlibOps, true);

int CBufferedStream::StartZlib() {
    // Read blocks and deflate output fill this before anything reads it.
    zbuffer = static_cast<u8*>(AllocUnset((mode & eStreamRead) ? kBufferSize : kDeflateOutSize));
    zstream = static_cast<z_stream_s*>(AllocZeroed(sizeof(z_stream)));
    compressedRead = 0;
    zlibEnded = 0;
    if (!zbuffer || !zstream) {
        FreeMemory(zstream);
        zstream = nullptr;
        return 0;
    }
    int r;
    if (mode & eStreamRead) {
        r = inflateInit(zstream);
    } else {
        zstream->next_out = zbuffer;
        zstream->avail_out = kDeflateOutSize;
        r = deflateInit(zstream, static_cast<int>((mode & eStreamLevelMask) >> 12));
    }
    if (r != Z_OK) {
        FreeMemory(zstream);
        zstream = nullptr;
        return 0;
    }
    return 1;
}

void CBufferedStream::EndZlib() {
    if (!zstream) return;
    if (mode & eStreamRead)
        inflateEnd(zstream);
    else
        deflateEnd(zstream);
    FreeMemory(zstream);
    zstream = nullptr;
}

void CBufferedStream::CloseZlib() {
    if ((mode & eStreamRead) && state == 0) {
        zstream->next_out = buffer;
        zstream->avail_out = 0;
        inflate(zstream, Z_FINISH);
    }
    EndZlib();
}

u32 CBufferedStream::GetCompressedUsed() const {
    return zstream ? compressedRead - zstream->avail_in : compressedRead;
}

bool CBufferedStream::FeedCompressed() {
    u32 count = kBufferSize;
    if (limit >= 0) {
        int64_t left = static_cast<int64_t>(limit) - compressedRead;
        if (left < count) count = left > 0 ? static_cast<u32>(left) : 0;
    }
    // The compressed data stops before its section does: damaged.
    if (count == 0) {
        state = eStreamFailed;
        return false;
    }
    int r = ReadBlock(zbuffer, &count, -1);
    if (r == 1) r = eStreamFailed;
    if (r != 0) {
        state = static_cast<u32>(r);
        return false;
    }
    compressedRead += count;
    zstream->next_in = zbuffer;
    zstream->avail_in = count;
    return true;
}

// Inflates the rest of the current section, reading on where its end lies
// beyond the input at hand: what fits behind the buffered data is kept, the
// rest dropped.
void CBufferedStream::FinishSection() {
    u8 dropped[kBufferSize];
    bool keep = true;
    while (!zlibEnded) {
        Bytef* out = keep ? buffer + fill : dropped;
        uInt room = keep ? bufferSize - fill : kBufferSize;
        zstream->next_out = out;
        zstream->avail_out = room;
        int r = inflate(zstream, Z_NO_FLUSH);
        if (keep) fill += room - zstream->avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) {
            state = eStreamFailed;
            return;
        }
        if (zstream->avail_out == 0)
            keep = false;
        else if (zstream->avail_in == 0 && !FeedCompressed())
            return;
    }
}

int CBufferedStream::RefillCompressed() {
    base += pos;
    pos = 0;
    fill = 0;
    for (;;) {
        if (zlibEnded) {
            state = eStreamEnd;
            return state;
        }
        zstream->next_out = buffer;
        zstream->avail_out = kBufferSize;
        if (zstream->avail_in == 0 && !FeedCompressed()) return state;
        int r = inflate(zstream, Z_NO_FLUSH);
        u32 produced = kBufferSize - zstream->avail_out;
        if (r == Z_STREAM_END) {
            zlibEnded = 1;
            if (produced == 0) {
                state = eStreamEnd;
                return state;
            }
        } else if (r != Z_OK) {
            state = eStreamFailed;
            return state;
        }
        if (produced > 0) {
            fill = produced;
            return 0;
        }
    }
}

int CBufferedStream::FlushCompressed(int flush) {
    if (mode == 0 || state != 0) return 0;
    zstream->next_in = buffer;
    zstream->avail_in = pos;
    int r = deflate(zstream, flush);
    if (r == Z_STREAM_ERROR || r == Z_BUF_ERROR) {
        state = eStreamFailed;
        return 0;
    }
    for (;;) {
        if (zstream->avail_out > 0 && flush == 0) break;
        u32 used = kDeflateOutSize - zstream->avail_out;
        if (used > 0) {
            u32 count = used;
            state = static_cast<u32>(WriteBlock(zbuffer, &count, -1));
            if (count > used) count = used;
            memmove(zbuffer, zbuffer + count, used - count);
            zstream->next_out = zbuffer + (used - count);
            zstream->avail_out = kDeflateOutSize - (used - count);
        }
        if (state != 0 || mode == 0) break;
        if (r == Z_STREAM_END) {
            if (zstream->avail_out == kDeflateOutSize) break;
            continue;
        }
        r = deflate(zstream, flush);
        if (r == Z_STREAM_ERROR || r == Z_BUF_ERROR) {
            state = eStreamFailed;
            return 0;
        }
    }
    u32 consumed = pos - zstream->avail_in;
    memmove(buffer, buffer + consumed, zstream->avail_in);
    base += consumed;
    pos = zstream->avail_in;
    if (flush == 4 && state == 0) return Flush();
    return 0;
}

void CBufferedStream::RestartZlib() {
    if (mode == 0) return;
    bool reading = (mode & eStreamRead) != 0;
    if (state == 0) {
        if (!reading) {
            FlushBuffer(4);
        } else {
            FinishSection();
        }
    }
    if (!zstream) return;
    // A reset is an end and a new start that keeps the state's memory: the
    // section's bytes are the same, without the allocations of a fresh one.
    int r = reading ? inflateReset(zstream) : deflateReset(zstream);
    if (r != Z_OK) {
        EndZlib();
        state = eStreamBad;
        return;
    }
    if (!reading) {
        zstream->next_out = zbuffer;
        zstream->avail_out = kDeflateOutSize;
    }
    zlibEnded = 0;
}

CBufferedStream& CBufferedStream::WriteHeader(const GUID* guid, const char* name, u32 value,
                                              int newSection) {
    // Only at the very start of the data: nothing written, nothing passed on.
    if (mode == 0 || state != 0 || !(mode & eStreamWrite) || base != 0 || pos != 0) {
        state = eStreamFailed;
        return *this;
    }
    if (name && !*name) name = nullptr;
    if (!name && !guid && value == 0) return *this;
    u32 flags = eHeaderMagic;
    if (mode & eStreamLevelMask) flags |= eHeaderCompressed;
    if (mode & eStreamText) flags |= eHeaderText;
    if (name) flags |= eHeaderName;
    if (value) flags |= eHeaderValue;
    if (guid) flags |= eHeaderGuid;
    u8 word[4] = {u8(flags), u8(flags >> 8), u8(flags >> 16), u8(flags >> 24)};
    Write(word, 4);
    if (name) {
        size_t len = strlen(name);
        // The length is one byte: a longer name is refused, not cut.
        if (len > 255) {
            state = eStreamFailed;
            return *this;
        }
        u8 l = static_cast<u8>(len);
        Write(&l, 1);
        Write(name, l);
    }
    if (value) {
        u8 v[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
        Write(v, 4);
    }
    if (guid) {
        u8 g[16];
        GuidToBytes(*guid, g);
        Write(g, 16);
    }
    if (newSection) NewSection();
    return *this;
}
