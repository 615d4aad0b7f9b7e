// The zlib layer: compressed sections of the buffered streams and the stream
// header. It installs itself into the buffered streams at start-up, so this
// file is linked whole into every program that links the layer.
#include "stream.h"

#include <cstring>
#include <new>
#include <zlib.h>

// The state of one compressed stream, in one block with its compressed-side
// buffer behind it: one allocation per stream, as few as the streams' own.
struct CompressedState {
    z_stream z;
    u8* zbuffer;        // the compressed bytes read, or deflate's output
    u32 compressedRead; // compressed bytes read over all sections
    int zlibEnded;      // the current section reported its end
};

// The zlib layer's side of CompressionOps: the compressed forms of the
// buffered operations, with the stream's members at hand as its own.
struct CBufferedStream::Compression {
    // The deflate output of a written stream: the file gets it in large
    // writes, not one system call per 512 bytes.
    static constexpr u32 kDeflateOutSize = 64 * 1024;

    static int StartZlib(CBufferedStream& s);
    static void EndZlib(CBufferedStream& s);
    static void CloseZlib(CBufferedStream& s);
    static int RefillCompressed(CBufferedStream& s);
    static int FlushCompressed(CBufferedStream& s, int flush);
    static void RestartZlib(CBufferedStream& s);
    static u32 Used(const CBufferedStream& s);
    // The next block of compressed input; false (the state says why) when
    // there is none.
    static bool FeedCompressed(CBufferedStream& s);
    // Inflates the rest of the current section, reading on where its end lies
    // beyond the input at hand: what fits behind the buffered data is kept,
    // the rest dropped.
    static void FinishSection(CBufferedStream& s);

    static const CompressionOps kOps;
    static const bool installed;
};

const CBufferedStream::CompressionOps CBufferedStream::Compression::kOps = {
    &StartZlib, &EndZlib, &CloseZlib, &RefillCompressed, &FlushCompressed, &RestartZlib, &Used,
};

const bool CBufferedStream::Compression::installed = (compression = &kOps, true);

int CBufferedStream::Compression::StartZlib(CBufferedStream& s) {
    const u32 size = (s.mode & eStreamRead) ? kBufferSize : kDeflateOutSize;
    void* block = AllocUnset(sizeof(CompressedState) + size);
    if (!block) return 0;
    // The state starts zeroed, as zlib wants its allocator fields; read
    // blocks and deflate output fill the buffer before anything reads it.
    CompressedState& c = *new (block) CompressedState{};
    c.zbuffer = reinterpret_cast<u8*>(&c + 1);
    z_stream* zs = &c.z;
    int r;
    if (s.mode & eStreamRead) {
        r = inflateInit(zs);
    } else {
        zs->next_out = c.zbuffer;
        zs->avail_out = kDeflateOutSize;
        r = deflateInit(zs, static_cast<int>((s.mode & eStreamLevelMask) >> 12));
    }
    if (r != Z_OK) {
        FreeMemory(block);
        return 0;
    }
    s.compressed = &c;
    return 1;
}

void CBufferedStream::Compression::EndZlib(CBufferedStream& s) {
    if (!s.compressed) return;
    if (s.mode & eStreamRead)
        inflateEnd(&s.compressed->z);
    else
        deflateEnd(&s.compressed->z);
    FreeMemory(s.compressed);
    s.compressed = nullptr;
}

void CBufferedStream::Compression::CloseZlib(CBufferedStream& s) {
    if ((s.mode & eStreamRead) && s.state == 0) {
        z_stream* zs = &s.compressed->z;
        zs->next_out = s.buffer;
        zs->avail_out = 0;
        inflate(zs, Z_FINISH);
    }
    EndZlib(s);
}

u32 CBufferedStream::Compression::Used(const CBufferedStream& s) {
    return s.compressed->compressedRead - s.compressed->z.avail_in;
}

bool CBufferedStream::Compression::FeedCompressed(CBufferedStream& s) {
    CompressedState& c = *s.compressed;
    z_stream* zs = &c.z;
    u32 count = kBufferSize;
    if (s.limit >= 0) {
        int64_t left = static_cast<int64_t>(s.limit) - c.compressedRead;
        if (left < count) count = left > 0 ? static_cast<u32>(left) : 0;
    }
    // The compressed data stops before its section does: damaged.
    if (count == 0) {
        s.state = eStreamFailed;
        return false;
    }
    int r = s.ReadBlock(c.zbuffer, &count, -1);
    if (r == 1) r = eStreamFailed;
    if (r != 0) {
        s.state = static_cast<u32>(r);
        return false;
    }
    c.compressedRead += count;
    zs->next_in = c.zbuffer;
    zs->avail_in = count;
    return true;
}

void CBufferedStream::Compression::FinishSection(CBufferedStream& s) {
    CompressedState& c = *s.compressed;
    z_stream* zs = &c.z;
    u8 dropped[kBufferSize];
    bool keep = true;
    while (!c.zlibEnded) {
        Bytef* out = keep ? s.buffer + s.fill : dropped;
        uInt room = keep ? s.bufferSize - s.fill : kBufferSize;
        zs->next_out = out;
        zs->avail_out = room;
        int r = inflate(zs, Z_NO_FLUSH);
        if (keep) s.fill += room - zs->avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) {
            s.state = eStreamFailed;
            return;
        }
        if (zs->avail_out == 0)
            keep = false;
        else if (zs->avail_in == 0 && !FeedCompressed(s))
            return;
    }
}

int CBufferedStream::Compression::RefillCompressed(CBufferedStream& s) {
    CompressedState& c = *s.compressed;
    z_stream* zs = &c.z;
    s.base += s.pos;
    s.pos = 0;
    s.fill = 0;
    for (;;) {
        if (c.zlibEnded) {
            s.state = eStreamEnd;
            return s.state;
        }
        zs->next_out = s.buffer;
        zs->avail_out = kBufferSize;
        if (zs->avail_in == 0 && !FeedCompressed(s)) return s.state;
        int r = inflate(zs, Z_NO_FLUSH);
        u32 produced = kBufferSize - zs->avail_out;
        if (r == Z_STREAM_END) {
            c.zlibEnded = 1;
            if (produced == 0) {
                s.state = eStreamEnd;
                return s.state;
            }
        } else if (r != Z_OK) {
            s.state = eStreamFailed;
            return s.state;
        }
        if (produced > 0) {
            s.fill = produced;
            return 0;
        }
    }
}

int CBufferedStream::Compression::FlushCompressed(CBufferedStream& s, int flush) {
    CompressedState& c = *s.compressed;
    z_stream* zs = &c.z;
    if (s.mode == 0 || s.state != 0) return 0;
    zs->next_in = s.buffer;
    zs->avail_in = s.pos;
    int r = deflate(zs, flush);
    if (r == Z_STREAM_ERROR || r == Z_BUF_ERROR) {
        s.state = eStreamFailed;
        return 0;
    }
    for (;;) {
        if (zs->avail_out > 0 && flush == 0) break;
        u32 used = kDeflateOutSize - zs->avail_out;
        if (used > 0) {
            u32 count = used;
            s.state = static_cast<u32>(s.WriteBlock(c.zbuffer, &count, -1));
            if (count > used) count = used;
            memmove(c.zbuffer, c.zbuffer + count, used - count);
            zs->next_out = c.zbuffer + (used - count);
            zs->avail_out = kDeflateOutSize - (used - count);
        }
        if (s.state != 0 || s.mode == 0) break;
        if (r == Z_STREAM_END) {
            if (zs->avail_out == kDeflateOutSize) break;
            continue;
        }
        r = deflate(zs, flush);
        if (r == Z_STREAM_ERROR || r == Z_BUF_ERROR) {
            s.state = eStreamFailed;
            return 0;
        }
    }
    u32 consumed = s.pos - zs->avail_in;
    memmove(s.buffer, s.buffer + consumed, zs->avail_in);
    s.base += consumed;
    s.pos = zs->avail_in;
    if (flush == 4 && s.state == 0) return s.Flush();
    return 0;
}

void CBufferedStream::Compression::RestartZlib(CBufferedStream& s) {
    if (s.mode == 0) return;
    bool reading = (s.mode & eStreamRead) != 0;
    if (s.state == 0) {
        if (!reading) {
            s.FlushBuffer(4);
        } else {
            FinishSection(s);
        }
    }
    if (!s.compressed) return;
    CompressedState& c = *s.compressed;
    z_stream* zs = &c.z;
    // A reset is an end and a new start that keeps the state's memory: the
    // section's bytes are the same, without the allocations of a fresh one.
    int r = reading ? inflateReset(zs) : deflateReset(zs);
    if (r != Z_OK) {
        EndZlib(s);
        s.state = eStreamBad;
        return;
    }
    if (!reading) {
        zs->next_out = c.zbuffer;
        zs->avail_out = kDeflateOutSize;
    }
    c.zlibEnded = 0;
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
