/*
 * Buffers a byte stream over the subclass's ReadBlock and WriteBlock, and runs it through zlib
 * when the mode carries a compression level. One 512-byte buffer serves both directions: base is
 * the stream offset of buffer[0], pos the cursor, and fill the bytes held when reading or the room
 * when writing; limit, when not negative, bounds how far reads may go. Init must come first. The
 * read calls refill the buffer through Refill and the write calls drain it through FlushBuffer,
 * and both switch to the zlib paths whenever a z_stream exists. The byte and block calls do
 * nothing once state is nonzero.
 */
#include "stream.h"

#include <cstring>
#if CORE_COMPRESSION
#include <zlib.h>
#endif

namespace {
// Size of the data buffer, the compressed buffer and FinishSection's scratch array; the refill and
// compressed paths use this constant rather than bufferSize.
constexpr u32 kBufferSize = 512;
}

CBufferedStream::~CBufferedStream() {
    // Qualified so the call is plainly this class's Close: in a destructor the subclass part is
    // already destroyed.
    CBufferedStream::Close();
}

bool CBufferedStream::IsCompressed() const {
#if CORE_COMPRESSION
    // Compression is on exactly while a z_stream exists, whatever the mode's level bits say.
    return zstream != nullptr;
#else
    return false;
#endif
}

void CBufferedStream::DropCompression() {
#if CORE_COMPRESSION
    EndZlib();
    FreeMemory(zbuffer);
    zbuffer = nullptr;
#endif
    // Clearing the level bits keeps the mode from asking for zlib again; with zstream gone the
    // refill and flush paths handle plain bytes.
    mode &= ~eStreamLevelMask;
}

int CBufferedStream::Init(u32 m, u32 st, i32 lim) {
    bool rd = (m & eStreamRead) != 0, wr = (m & eStreamWrite) != 0;
    // Exactly one of read and write must be asked for; text and random access exclude each other,
    // and a write stream must start at offset 0.
    if (rd == wr || ((m & eStreamText) && (m & eStreamRandom)) || (wr && st != 0)) {
        state = eStreamFailed;
        return 0;
    }
    if (!CIOBase::Open(m)) return 0;
    bufferSize = kBufferSize;
    buffer = static_cast<u8*>(AllocZeroed(kBufferSize));
    if (!buffer) {
        state = eStreamFailed;
        return 0;
    }
    // A read buffer starts empty so the first access refills it; a write buffer starts with all
    // 512 bytes as room, since for writing fill is the capacity.
    fill = rd ? 0 : kBufferSize;
    pos = 0;
    base = 0;
    start = st;
    limit = lim;
#if CORE_COMPRESSION
    // A failure here leaves the stream failed with its buffer still allocated until Close frees
    // it.
    if (m & eStreamLevelMask) {
        if (!StartZlib()) {
            state = eStreamFailed;
            return 0;
        }
    }
#endif
    return 1;
}

void CBufferedStream::FreeBuffers() {
    FreeMemory(buffer);
    buffer = nullptr;
    bufferSize = 0;
    fill = pos = 0;
#if CORE_COMPRESSION
    FreeMemory(zbuffer);
    zbuffer = nullptr;
#endif
}

int CBufferedStream::Close() {
    // A stream whose mode is 0 closes with result 0.
    bool wasOpen = mode != 0;
    int flushResult = 0;
    // Flush code 4 makes FlushBuffer push every byte out and return the subclass's Flush result,
    // which decides the close below.
    if ((mode & eStreamWrite) && state == 0) flushResult = FlushBuffer(4);
#if CORE_COMPRESSION
    if (zstream) {
        if ((mode & eStreamRead) && state == 0) {
            zstream->next_out = buffer;
            zstream->avail_out = 0;
            inflate(zstream, Z_FINISH);
        }
        EndZlib();
    }
#endif
    // A failed final flush of the subclass is a failed close.
    int result = wasOpen && state == 0 && flushResult == 0 ? 1 : 0;
    FreeBuffers();
    CIOBase::Close();
    return result;
}

int CBufferedStream::Refill() {
#if CORE_COMPRESSION
    if (zstream) return RefillCompressed();
#endif
    // The consumed bytes move into base, so base stays the stream offset of buffer[0]. Example:
    // limit 1000 and base 512 leave 488, so fill becomes 488; at base 1000 fill is 0 and the end
    // is reported without calling ReadBlock.
    base += pos;
    pos = 0;
    fill = kBufferSize;
    if (limit >= 0) {
        int64_t left = static_cast<int64_t>(limit) - static_cast<int64_t>(base);
        if (left < static_cast<int64_t>(kBufferSize)) fill = left > 0 ? static_cast<u32>(left) : 0;
    }
    if (fill == 0) {
        state = eStreamEnd;
        return state;
    }
    i32 position;
    // Random streams read at an absolute offset that includes start; sequential ones pass 0 only
    // for the very first block and -1 after that.
    if (mode & eStreamRandom)
        position = static_cast<i32>(start + base);
    else
        position = start + base == 0 ? 0 : -1;
    // ReadBlock lowers fill to the count it delivered; on any error the buffer counts as empty.
    state = static_cast<u32>(ReadBlock(buffer, &fill, position));
    if (state != 0) fill = 0;
    return state;
}

int CBufferedStream::GetByte() {
    if (mode == 0 || state != 0) return -1;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return -1;
    }
    if (pos >= fill && Refill() != 0) return -1;
    return buffer[pos++];
}

int CBufferedStream::Peek() {
    int c = GetByte();
    // Stepping back always works: the byte just returned sits at pos - 1 even after a refill,
    // because Refill restarts pos at 0.
    if (c >= 0) --pos;
    return c;
}

CBufferedStream& CBufferedStream::Read(void* out, int n) {
    if (n <= 0 || mode == 0 || state != 0) return *this;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return *this;
    }
    u8* dst = static_cast<u8*>(out);
    while (n > 0) {
        // A refill failure ends the loop with a partial copy; the caller learns of the shortfall
        // only from state.
        if (pos >= fill && Refill() != 0) break;
        u32 take = fill - pos;
        if (take > static_cast<u32>(n)) take = static_cast<u32>(n);
        memcpy(dst, buffer + pos, take);
        pos += take;
        dst += take;
        n -= static_cast<int>(take);
    }
    return *this;
}

CBufferedStream& CBufferedStream::Skip(int n, int stopByte) {
    if (mode == 0 || state != 0) return *this;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return *this;
    }
    while (n > 0) {
        if (pos >= fill && Refill() != 0) break;
        // With a stop byte the bytes are taken one at a time, and the stop byte itself is consumed
        // and counted in n. Example: n 10 and stop ',' over "ab,cd" leave pos just after the
        // comma.
        if (stopByte >= 0) {
            --n;
            if (buffer[pos++] == static_cast<u8>(stopByte)) break;
            continue;
        }
        u32 take = fill - pos;
        if (take > static_cast<u32>(n)) take = static_cast<u32>(n);
        pos += take;
        n -= static_cast<int>(take);
    }
    return *this;
}

#if CORE_ARCHIVE
CBufferedStream& CBufferedStream::ReadLine(char* buf, int max, u32 flags, u32* lineCounter) {
    if (max <= 0) {
        if (buf) buf[0] = 0;
        return *this;
    }
    auto isSpace = [](int c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    const bool fold = flags & eLineFold;
    int n = 0;
    int prev = -1;
    bool inQuotes = false, inBlock = false, inLine = false;
    int c = -1;
    for (;;) {
        if (mode == 0 || state != 0) break;
        c = GetByte();
        if (c == -1) break;
        if (c == '\n') {
            if (lineCounter) ++*lineCounter;
            // A newline inside quotes or a block comment does not end the line; it falls through
            // and is kept or dropped like any other byte.
            if (!inQuotes && !inBlock) {
                if (inLine) {
                    inLine = false;
                    // A line that held only a // comment, or one folded space before it, is
                    // dropped whole and reading goes on; prev 0 keeps the next byte from pairing
                    // with the comment's last one.
                    if (n == 0 || (fold && n == 1 && buf[0] == ' ')) {
                        n = 0;
                        prev = 0;
                        continue;
                    }
                }
                // With folding, a space before the ending newline is trimmed.
                if (fold && n > 0 && buf[n - 1] == ' ') --n;
                if (n > 0) break;
                if (fold) continue;
                // Without folding an empty line's '\n' starts the next line.
                buf[n++] = static_cast<char>(c);
                prev = c;
                if (n >= max) break;
                continue;
            }
        }
        if (c == '"' && (flags & eLineQuotes) && !inBlock && !inLine) inQuotes = !inQuotes;
        bool anyBit = inQuotes || inBlock || inLine;
        if (!anyBit && c == '*') {
            if ((flags & eLineBlockComment) && prev == '/') {
                inBlock = true;
                // The '/' before the '*' was already stored as text; it is taken back.
                if (n > 0) --n;
            }
        } else if (c == '/' && inBlock && prev == '*') {
            inBlock = false;
            continue;
        }
        if (!anyBit && c == '/' && (flags & eLineComment) && prev == '/') {
            // Without block comments, // starts a comment only when the first '/' is the one byte
            // stored so far.
            if ((flags & eLineBlockComment) || n == 1) {
                inLine = true;
                if (n > 0) --n;
            }
        }
        if (inBlock || inLine) {
            prev = c;
            continue;
        }
        if (!fold || inQuotes) {
            buf[n++] = static_cast<char>(c);
            prev = c;
        } else if (isSpace(c)) {
            // Leading white space and every white-space byte after the first of a run are skipped.
            if (n == 0 || isSpace(prev)) {
                prev = c;
                continue;
            }
            buf[n++] = ' ';
            prev = ' ';
        } else {
            buf[n++] = static_cast<char>(c);
            prev = c;
        }
        if (n >= max) break;
    }
    buf[n] = 0;
    // A last line ended by the end of the data still counts as a good read, so the end state is
    // cleared.
    if (c == -1 && n > 0 && state == eStreamEnd) state = eStreamOk;
    return *this;
}
#endif

// Copies bytes up to the delimiter, which is consumed but not stored. At most max bytes are stored
// and out[max] may get the terminator, so out needs max + 1 bytes. Example: max 4 over "abcdef,"
// stores "abcd" and leaves pos at 'e'.
CBufferedStream& CBufferedStream::ReadUntil(char* out, int max, int delimiter) {
    if (max <= 0) return *this;
    out[0] = 0;
    if (mode == 0 || state != 0) return *this;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return *this;
    }
    if (pos >= fill && Refill() != 0) return *this;
    int n = 0;
    while (state == 0) {
        u32 avail = fill - pos;
        // Only the bytes that still fit are searched, so a delimiter beyond them stays in the
        // stream.
        u32 take = avail < static_cast<u32>(max) ? avail : static_cast<u32>(max);
        u8* hit = static_cast<u8*>(memchr(buffer + pos, delimiter, take));
        u32 copy = hit ? static_cast<u32>(hit - (buffer + pos)) : take;
        memcpy(out + n, buffer + pos, copy);
        n += static_cast<int>(copy);
        out[n] = 0;
        if (hit) {
            pos += copy + 1;
            return *this;
        }
        pos += copy;
        max -= static_cast<int>(copy);
        if (max == 0) return *this;
        if (Refill() != 0) break;
    }
    // Text ended by the end of the data rather than by the delimiter still counts as a good read.
    if (state == eStreamEnd && n > 0) state = eStreamOk;
    return *this;
}

i32 CBufferedStream::Tell() const {
    if (!(mode & eStreamRead)) return -1;
    // Positions are not tracked for decompressed data; a compressed stream reports 0.
    if (IsCompressed()) return 0;
    return static_cast<i32>(base + pos);
}

CBufferedStream& CBufferedStream::Seek(i32 offset, int origin) {
    if (!(mode & eStreamRead) || IsCompressed() ||
        (!(mode & eStreamRandom) && !(offset == 0 && origin == 0))) {
        state = eStreamBad;
        return *this;
    }
    int64_t target;
    // Origin 0 counts from the start, 1 from the current position and 2 from limit; any other
    // origin goes to 0.
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<int64_t>(base) + pos + offset;
        break;
    case 2:
        target = static_cast<int64_t>(limit) + offset;
        break;
    default:
        target = 0;
        break;
    }
    if (target < 0 || (limit >= 0 && target > limit)) {
        state = eStreamBad;
        return *this;
    }
    // A target inside the buffered bytes only moves pos. Any other target, including base + fill
    // itself, becomes base with an empty buffer, so the next read refills from there.
    if (target >= base && target < static_cast<int64_t>(base) + fill) {
        pos = static_cast<u32>(target - base);
    } else {
        base = static_cast<u32>(target);
        pos = fill = 0;
    }
    return *this;
}

CBufferedStream& CBufferedStream::Write(const void* src, int n) {
    if (n <= 0 || mode == 0 || state != 0) return *this;
    if (!(mode & eStreamWrite)) {
        state = eStreamBad;
        return *this;
    }
    const u8* p = static_cast<const u8*>(src);
    while (n > 0) {
        // fill - pos is the room left; a full buffer is passed on at once with flush code 0.
        u32 room = fill - pos;
        u32 take = room < static_cast<u32>(n) ? room : static_cast<u32>(n);
        memcpy(buffer + pos, p, take);
        pos += take;
        p += take;
        n -= static_cast<int>(take);
        if (pos >= fill) {
            FlushBuffer(0);
            if (state != 0) break;
        }
    }
    return *this;
}

CBufferedStream& CBufferedStream::PutByte(int byte) {
    if (mode == 0 || state != 0) return *this;
    if (!(mode & eStreamWrite)) {
        state = eStreamBad;
        return *this;
    }
    // The flush comes before the byte, so a full buffer waits until more data arrives.
    if (pos >= fill) {
        FlushBuffer(0);
        if (state != 0) return *this;
    }
    buffer[pos++] = static_cast<u8>(byte);
    // limit follows the highest offset written through PutByte.
    if (static_cast<int64_t>(base) + pos > limit) limit = static_cast<i32>(base + pos);
    return *this;
}

int CBufferedStream::FlushBuffer(int flush) {
#if CORE_COMPRESSION
    if (zstream) return FlushCompressed(flush);
#endif
    if (mode == 0 || state != 0) return 0;
    do {
        if (pos == 0) break;
        u32 count = pos;
        i32 position = (mode & eStreamRandom) ? static_cast<i32>(base) : -1;
        state = static_cast<u32>(WriteBlock(buffer, &count, position));
        // WriteBlock may take fewer bytes than offered; a count above pos is clamped, and the rest
        // moves to the front for the next flush. With code 4 the loop runs until the buffer is
        // empty or an error occurs.
        if (count > pos) count = pos;
        memmove(buffer, buffer + count, pos - count);
        base += count;
        pos -= count;
    } while (flush == 4 && pos > 0 && state == 0);
    if (flush == 4 && state == 0) return Flush();
    return 0;
}

CBufferedStream& CBufferedStream::NewSection() {
#if CORE_COMPRESSION
    // Only compressed streams start sections: the current zlib stream is ended and a fresh one
    // begun. A writer first finishes its deflate stream through FlushBuffer(4); a reader first
    // inflates the rest of its section.
    if (!zstream) return *this;
    if (mode == 0) return *this;
    bool reading = (mode & eStreamRead) != 0;
    if (state == 0) {
        if (!reading) {
            FlushBuffer(4);
        } else {
            FinishSection();
        }
    }
    // Input already fed but not yet consumed belongs to the next section, so it is handed to the
    // new inflate stream.
    Bytef* leftIn = zstream->next_in;
    uInt leftCount = zstream->avail_in;
    EndZlib();
    zstream = static_cast<z_stream_s*>(AllocZeroed(sizeof(z_stream)));
    if (!zstream) {
        state = eStreamBad;
        return *this;
    }
    int r;
    if (reading) {
        r = inflateInit(zstream);
        zstream->next_in = leftIn;
        zstream->avail_in = leftCount;
    } else {
        // The compression level is the level bits shifted down by 12.
        r = deflateInit(zstream, static_cast<int>((mode & eStreamLevelMask) >> 12));
        zstream->next_out = zbuffer;
        zstream->avail_out = kBufferSize;
    }
    if (r != Z_OK) {
        FreeMemory(zstream);
        zstream = nullptr;
        state = eStreamBad;
    }
    zlibEnded = 0;
#endif
    return *this;
}

bool CBufferedStream::CanDeliver(u32 n) const {
    // Compressed or unbounded streams always answer true. Example: limit 100 with base + pos 90
    // can deliver 10 bytes but not 11.
    if (IsCompressed() || limit < 0) return true;
    int64_t left = static_cast<int64_t>(limit) - (static_cast<int64_t>(base) + pos);
    return static_cast<int64_t>(n) <= left;
}

#if CORE_COMPRESSION
int CBufferedStream::StartZlib() {
    // zbuffer holds compressed bytes: inflate's input when reading, deflate's output when writing.
    // If an allocation fails only zstream is freed here; zbuffer waits for FreeBuffers.
    zbuffer = static_cast<u8*>(AllocZeroed(kBufferSize));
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
        zstream->avail_out = kBufferSize;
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

u32 CBufferedStream::GetCompressedUsed() const {
    // Compressed bytes that inflate has consumed: all read so far minus those still waiting in
    // zbuffer.
    return zstream ? compressedRead - zstream->avail_in : compressedRead;
}

bool CBufferedStream::FeedCompressed() {
    u32 count = kBufferSize;
    // Here limit bounds the compressed bytes, counted by compressedRead, not the decompressed
    // ones.
    if (limit >= 0) {
        int64_t left = static_cast<int64_t>(limit) - compressedRead;
        if (left < count) count = left > 0 ? static_cast<u32>(left) : 0;
    }
    // The compressed data stops before its section does: damaged.
    if (count == 0) {
        state = eStreamFailed;
        return false;
    }
    // Compressed input is always read sequentially; a result of 1 is reported as eStreamFailed
    // rather than passed through.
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

void CBufferedStream::FinishSection() {
    // Output lands after the bytes already in buffer while room lasts; after that the rest is
    // inflated into this scratch array and thrown away, which only moves zlib to the section's
    // end.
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
        // Z_BUF_ERROR only means no progress was possible: the loop gives more room or more input
        // and tries again. A failed feed returns with state set by FeedCompressed.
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
    // Here base and pos count decompressed bytes. The loop repeats until inflate produces a byte.
    // Bytes produced together with Z_STREAM_END are still returned, and the next call reports the
    // end through zlibEnded.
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
        // With code 0 the loop ends once deflate leaves output room, as it then has taken all the
        // input. Other codes keep writing and calling deflate, and after Z_STREAM_END the loop
        // only drains zbuffer until it is empty.
        if (zstream->avail_out > 0 && flush == 0) break;
        u32 used = kBufferSize - zstream->avail_out;
        if (used > 0) {
            u32 count = used;
            state = static_cast<u32>(WriteBlock(zbuffer, &count, -1));
            if (count > used) count = used;
            // Bytes that WriteBlock did not take move to the front, and output resumes after them.
            memmove(zbuffer, zbuffer + count, used - count);
            zstream->next_out = zbuffer + (used - count);
            zstream->avail_out = kBufferSize - (used - count);
        }
        if (state != 0 || mode == 0) break;
        if (r == Z_STREAM_END) {
            if (zstream->avail_out == kBufferSize) break;
            continue;
        }
        r = deflate(zstream, flush);
        if (r == Z_STREAM_ERROR || r == Z_BUF_ERROR) {
            state = eStreamFailed;
            return 0;
        }
    }
    // Input left unconsumed by deflate moves to the front, and base grows by the consumed count.
    u32 consumed = pos - zstream->avail_in;
    memmove(buffer, buffer + consumed, zstream->avail_in);
    base += consumed;
    pos = zstream->avail_in;
    if (flush == 4 && state == 0) return Flush();
    return 0;
}

CBufferedStream& CBufferedStream::WriteHeader(const GUID* guid, const char* name, u32 value,
                                              int newSection) {
    // Only at the very start of the data: nothing written, nothing passed on.
    if (mode == 0 || state != 0 || !(mode & eStreamWrite) || base != 0 || pos != 0) {
        state = eStreamFailed;
        return *this;
    }
    // An empty name counts as none; with no name, guid or value nothing is written.
    if (name && !*name) name = nullptr;
    if (!name && !guid && value == 0) return *this;
    // The flags word, then name, value and guid in that order, each only when its flag is set; the
    // flags word and the value are little-endian.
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
        // The name goes out as one length byte and its bytes, with no terminator.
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
    // With newSection the header ends the current section, and the data after it starts a new one.
    if (newSection) NewSection();
    return *this;
}
#endif

void GuidToBytes(const GUID& g, u8 out[16]) {
    // Data1, Data2 and Data3 go out little-endian and Data4 as it stands. Example: Data1
    // 0x11223344 puts 44 33 22 11 in out[0] to out[3].
    out[0] = u8(g.Data1);
    out[1] = u8(g.Data1 >> 8);
    out[2] = u8(g.Data1 >> 16);
    out[3] = u8(g.Data1 >> 24);
    out[4] = u8(g.Data2);
    out[5] = u8(g.Data2 >> 8);
    out[6] = u8(g.Data3);
    out[7] = u8(g.Data3 >> 8);
    memcpy(out + 8, g.Data4, 8);
}

void GuidFromBytes(const u8 in[16], GUID& g) {
    // Reverses GuidToBytes byte for byte, so a GUID written and read back compares equal.
    g.Data1 = u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24;
    g.Data2 = u16(in[4] | in[5] << 8);
    g.Data3 = u16(in[6] | in[7] << 8);
    memcpy(g.Data4, in + 8, 8);
}
