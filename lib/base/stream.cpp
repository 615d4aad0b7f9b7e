// The buffered layer of the streams: refills, line and delimiter readers,
// seeks and writes over the 512-byte buffer, and the stream header's fields.
// ReadLine is the one line reader of the index file and of every
// translation source; its rules live in CLineReader, with a plain-line copy
// in front for the common key line.
#include "stream.h"

#include "byteorder.h"

#include <cstdio>
#include <cstring>

// Stays null unless a compression layer installs its operations; Init then skips the compression
// start even when the mode carries level bits, and every other compressed branch is reached only
// through a non-null `compressed`.
constinit const CBufferedStream::CompressionOps* CBufferedStream::compression = nullptr;

CBufferedStream::~CBufferedStream() {
    CBufferedStream::Close();
}

bool CBufferedStream::IsCompressed() const {
    return compressed != nullptr;
}

u32 CBufferedStream::GetCompressedUsed() const {
    return compressed ? compression->used(*this) : 0;
}

void CBufferedStream::DropCompression() {
    if (compressed) compression->end(*this);
    // The level bits are cleared whether or not a compressed state existed.
    mode &= ~eStreamLevelMask;
}

int CBufferedStream::Init(u32 m, u32 st, i32 lim) {
    bool rd = (m & eStreamRead) != 0, wr = (m & eStreamWrite) != 0;
    // A stream must be exactly one of read or write, text excludes random access, and a writer
    // must start at offset 0; each breach marks the stream failed before anything is allocated.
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
    // A reader starts with an empty buffer so that its first read refills it, while a writer gets
    // the whole buffer as room, because Write and PutByte take `fill - pos` as the space left.
    fill = rd ? 0 : kBufferSize;
    pos = 0;
    base = 0;
    start = st;
    limit = lim;
    if ((m & eStreamLevelMask) && compression) {
        if (!compression->start(*this)) {
            state = eStreamFailed;
            return 0;
        }
    }
    return 1;
}

void CBufferedStream::FreeBuffers() {
    FreeMemory(buffer);
    buffer = nullptr;
    bufferSize = 0;
    fill = pos = 0;
}

int CBufferedStream::Close() {
    bool wasOpen = mode != 0;
    int flushResult = 0;
    // Only a good writer flushes; FlushBuffer(4) drains the whole buffer and then calls the
    // subclass's Flush.
    if ((mode & eStreamWrite) && state == 0) flushResult = FlushBuffer(4);
    if (compressed) compression->close(*this);
    // A failed final flush of the subclass is a failed close.
    int result = wasOpen && state == 0 && flushResult == 0 ? 1 : 0;
    FreeBuffers();
    CIOBase::Close();
    return result;
}

int CBufferedStream::Refill() {
    if (compressed) return compression->refill(*this);
    // The consumed bytes move into `base`, and `fill` is clipped to what the limit leaves: with
    // limit 1300 and base 1024, left is 276, so fill becomes 276; at base 1300 fill is 0 and the
    // stream reports its end.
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
    // A random stream names each block's offset in the file (start + base); a sequential one names
    // offset 0 only for its very first block and passes -1 for all later ones.
    if (mode & eStreamRandom)
        position = static_cast<i32>(start + base);
    else
        position = start + base == 0 ? 0 : -1;
    state = static_cast<u32>(ReadBlock(buffer, &fill, position));
    // A failed read leaves no bytes to take, so later reads stop at the state rather than
    // returning stale buffer contents.
    if (state != 0) fill = 0;
    return state;
}

int CBufferedStream::GetByte() {
    if (mode == 0 || state != 0) return -1;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return -1;
    }
    // Refills only once the buffer is used up; any failure of Refill is already recorded in the
    // state.
    if (pos >= fill && Refill() != 0) return -1;
    return buffer[pos++];
}

int CBufferedStream::Peek() {
    int c = GetByte();
    // Undoing the increment is always in range, because GetByte has just returned `buffer[pos -
    // 1]`, after any refill it needed.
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
        // A short read leaves the rest of `out` untouched and reports nothing itself; the caller
        // learns of it from the state.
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
        // With a stop byte the skip goes byte by byte, and the stop byte is consumed too: Skip(10,
        // '\n') over "ab\ncd" takes 3 bytes.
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

namespace {
bool IsLineSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The line being read: its text so far and whether a quote or a comment is
// open. Take answers, for each byte, whether the line is complete.
class CLineReader {
  public:
    CLineReader(char* text, int capacity, u32 lineFlags)
        : buf(text), max(capacity), flags(lineFlags), fold(lineFlags & eLineFold) {}

    int Length() const { return n; }

    // Returns true once the line is complete, at its end or when `max` bytes are kept; since the
    // caller writes a NUL at Length(), which can reach max, the buffer must hold max + 1 bytes.
    bool Take(int c) {
        // Above '/' lie no quote, comment or blank bytes: outside comments
        // such a byte is text as it stands, and most bytes are that.
        if (c > '/' && !inBlock && !inLine) {
            buf[n++] = static_cast<char>(c);
            prev = c;
            return n >= max;
        }
        // Inside quotes a line feed is kept as text, and inside a block comment it is swallowed,
        // so neither ends the line.
        if (c == '\n' && !inQuotes && !inBlock) return EndOfLine(c);
        return TakeByte(c);
    }

  private:
    // A '\n' outside quotes and block comments.
    bool EndOfLine(int c) {
        if (inLine) {
            inLine = false;
            // A line comment closes at the line feed; a line that kept nothing before the comment
            // is dropped and reading goes on, so a comment-only line yields no line.
            if (n == 0 || (fold && n == 1 && buf[0] == ' ')) {
                n = 0;
                prev = 0;
                return false;
            }
        }
        // Without folding, "\n\nabc\n" yields "\n" and then "abc", whereas with folding it yields
        // just "abc".
        if (fold && n > 0 && buf[n - 1] == ' ') --n;
        if (n > 0) return true;
        if (fold) return false;
        // Without folding an empty line's '\n' starts the next line.
        buf[n++] = static_cast<char>(c);
        prev = c;
        return n >= max;
    }

    // Any other byte: quotes and comments open and close, the rest is text.
    bool TakeByte(int c) {
        // The quote byte itself is still stored as text; `anyBit` is computed after the toggle, so
        // an opening quote counts as inside and a closing one as outside.
        if (c == '"' && (flags & eLineQuotes) && !inBlock && !inLine) inQuotes = !inQuotes;
        bool anyBit = inQuotes || inBlock || inLine;
        if (!anyBit && c == '*') {
            if ((flags & eLineBlockComment) && prev == '/') {
                inBlock = true;
                if (n > 0) --n;
            }
        } else if (c == '/' && inBlock && prev == '*') {
            // The closing '/' is dropped without updating `prev`.
            inBlock = false;
            return false;
        }
        if (!anyBit && c == '/' && (flags & eLineComment) && prev == '/') {
            // With block comments off, "//" opens a comment only when the first '/' was the line's
            // first kept byte, so "// x" is a comment but "a//b" stays text.
            if ((flags & eLineBlockComment) || n == 1) {
                inLine = true;
                if (n > 0) --n;
            }
        }
        if (inBlock || inLine) {
            prev = c;
            return false;
        }
        return Store(c);
    }

    // A byte of text; folding turns each run of blanks into one space and
    // drops those at the start.
    bool Store(int c) {
        // Outside folding, or inside quotes, every byte is kept verbatim; reaching `max` completes
        // the line even in mid-line, and the rest becomes the next read.
        if (!fold || inQuotes) {
            buf[n++] = static_cast<char>(c);
            prev = c;
        } else if (IsLineSpace(c)) {
            if (n == 0 || IsLineSpace(prev)) {
                prev = c;
                return false;
            }
            buf[n++] = ' ';
            prev = ' ';
        } else {
            buf[n++] = static_cast<char>(c);
            prev = c;
        }
        return n >= max;
    }

    char* buf;
    int max;
    u32 flags;
    bool fold;
    int n = 0;
    // -1 means no previous byte, so a leading '/' or '*' cannot pair with anything.
    int prev = -1;
    bool inQuotes = false, inBlock = false, inLine = false;
};
} // namespace

CBufferedStream& CBufferedStream::ReadLine(char* buf, int max, u32 flags, u32* lineCounter) {
    // A non-positive max reads nothing and leaves an empty string, provided `buf` is given.
    if (max <= 0) {
        if (buf) buf[0] = 0;
        return *this;
    }
    // Most lines of a list of keys are plain: bytes at hand up to a line
    // feed, fewer than max, none of them white space, a control byte or one
    // that may open a quote or a comment. Every rule below would take such
    // a line as it stands, so it is copied in one go.
    const u8* at = nullptr;
    const u32 avail = PeekAtHand(&at);
    const u32 most = avail < static_cast<u32>(max) ? avail : static_cast<u32>(max);
    u32 plain = 0;
    while (plain < most && at[plain] > ' ' && at[plain] != '/' && at[plain] != '*' &&
           at[plain] != '"')
        ++plain;
    // An empty line is left to CLineReader, because its result depends on folding; `plain < most`
    // makes sure the line feed itself was seen, not merely the end of the bytes at hand or of max.
    // For example, "key1\nkey2" at hand with max 64 gives "key1" and consumes 5 bytes.
    if (plain > 0 && plain < most && at[plain] == '\n') {
        memcpy(buf, at, plain);
        buf[plain] = 0;
        Consume(plain + 1);
        if (lineCounter) ++*lineCounter;
        return *this;
    }
    CLineReader line(buf, max, flags);
    int c = -1;
    while (mode != 0 && state == 0) {
        if (pos < fill && (mode & eStreamRead)) {
            // The bytes at hand are taken in one go, without GetByte's
            // checks for each of them.
            u32 p = pos;
            bool complete = false;
            while (p < fill && !complete) {
                c = buffer[p++];
                // Every line feed is counted, including those inside comments or quotes and those
                // of dropped blank lines, so the counter tracks physical lines.
                if (c == '\n' && lineCounter) ++*lineCounter;
                complete = line.Take(c);
            }
            pos = p;
            if (complete) break;
            continue;
        }
        // Once the bytes at hand are used up, GetByte refills the buffer; it returns -1 at the end
        // of the data or on a failure.
        c = GetByte();
        if (c == -1) break;
        if (c == '\n' && lineCounter) ++*lineCounter;
        if (line.Take(c)) break;
    }
    buf[line.Length()] = 0;
    // A last line without a line feed is still a line, and counts as one.
    if (c == -1 && line.Length() > 0 && state == eStreamEnd) {
        // Only the end state is cleared, never a failure; the next read meets the end again.
        state = eStreamOk;
        if (lineCounter) ++*lineCounter;
    }
    return *this;
}

CBufferedStream& CBufferedStream::ReadUntil(char* out, int max, int delimiter) {
    if (max <= 0) return *this;
    // A non-positive max leaves `out` untouched.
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
        u32 take = avail < static_cast<u32>(max) ? avail : static_cast<u32>(max);
        // The search is bounded by max, so a delimiter lying just past max bytes stays unread:
        // with max 5, "abcdefg," gives "abcde" and leaves the stream at 'f', still good.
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
    // As in ReadLine, text cut off by the end of the data still counts as a good read.
    if (state == eStreamEnd && n > 0) state = eStreamOk;
    return *this;
}

i32 CBufferedStream::Tell() const {
    if (!(mode & eStreamRead)) return -1;
    // A compressed stream has no offset to report here; Delivered gives the inflated position
    // instead.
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
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<int64_t>(base) + pos + offset;
        break;
    case 2:
        // Origin 2 counts from the limit, and any unknown origin rewinds to 0.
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
    // A target inside the buffered bytes only moves `pos`: with base 512 and fill 512, target 700
    // gives pos 188. Any other target empties the buffer, so the next read refills from `base`.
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
        u32 room = fill - pos;
        u32 take = room < static_cast<u32>(n) ? room : static_cast<u32>(n);
        memcpy(buffer + pos, p, take);
        pos += take;
        p += take;
        n -= static_cast<int>(take);
        if (pos >= fill) {
            // A plain flush may leave part of the buffer unwritten at its front, and then `fill -
            // pos` is the room that remains.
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
    if (pos >= fill) {
        FlushBuffer(0);
        if (state != 0) return *this;
    }
    buffer[pos++] = static_cast<u8>(byte);
    // The limit grows to the end of what has been written.
    if (static_cast<int64_t>(base) + pos > limit) limit = static_cast<i32>(base + pos);
    return *this;
}

int CBufferedStream::FlushBuffer(int flush) {
    if (compressed) return compression->flush(*this, flush);
    if (mode == 0 || state != 0) return 0;
    do {
        if (pos == 0) break;
        u32 count = pos;
        i32 position = (mode & eStreamRandom) ? static_cast<i32>(base) : -1;
        state = static_cast<u32>(WriteBlock(buffer, &count, position));
        // A partial write keeps the tail for the next pass: with pos 512 and 300 bytes written,
        // 212 bytes move to the front, base grows by 300, and pos becomes 212.
        if (count > pos) count = pos;
        memmove(buffer, buffer + count, pos - count);
        base += count;
        pos -= count;
    } while (flush == 4 && pos > 0 && state == 0);
    if (flush == 4 && state == 0) return Flush();
    return 0;
}

CBufferedStream& CBufferedStream::NewSection() {
    if (compressed) compression->restart(*this);
    return *this;
}

bool CBufferedStream::CanDeliver(u32 n) const {
    // When the stream is compressed or its limit is unknown, the count cannot be checked, so true
    // is returned. With limit 1000, base 512 and pos 400, 88 bytes are left, so n = 100 gives
    // false.
    if (IsCompressed() || limit < 0) return true;
    int64_t left = static_cast<int64_t>(limit) - (static_cast<int64_t>(base) + pos);
    return static_cast<int64_t>(n) <= left;
}

bool CBufferedStream::SkipByteOrderMark() {
    const u8* at = nullptr;
    // Only bytes already buffered are checked: on a fresh reader nothing is at hand until a read
    // such as Peek has refilled the buffer.
    if (PeekAtHand(&at) < 3 || at[0] != 0xEF || at[1] != 0xBB || at[2] != 0xBF) return false;
    Consume(3);
    return true;
}

u32 CBufferedStream::ReadPastBuffer(void* buf, u32 size) {
    if (mode == 0 || state != 0) return 0;
    if (!(mode & eStreamRead)) {
        state = eStreamBad;
        return 0;
    }
    if (compressed) {
        // Inflated bytes come only through the buffer.
        if (pos >= fill && Refill() != 0) return 0;
        u32 n = fill - pos < size ? fill - pos : size;
        memcpy(buf, buffer + pos, n);
        pos += n;
        return n;
    }
    base += pos;
    pos = fill = 0;
    if (limit >= 0) {
        int64_t left = static_cast<int64_t>(limit) - static_cast<int64_t>(base);
        if (left < static_cast<int64_t>(size)) size = left > 0 ? static_cast<u32>(left) : 0;
    }
    if (size == 0) {
        state = eStreamEnd;
        return 0;
    }
    i32 position;
    if (mode & eStreamRandom)
        position = static_cast<i32>(start + base);
    else
        position = start + base == 0 ? 0 : -1;
    u32 result = static_cast<u32>(ReadBlock(buf, &size, position));
    // A successful read that delivers no bytes is taken as the end of the data.
    if (result == eStreamOk && size == 0) result = eStreamEnd;
    state = result;
    if (state != eStreamOk) return 0;
    base += size;
    return size;
}

size_t StreamHeaderLength(const u8* b, size_t size) {
    // The magic sits in the low 24 bits. A name is one length byte followed by that many bytes,
    // and when that length byte lies past `size` the result is size + 1. For a word flagging a
    // 5-byte name and a value, the length is 4 + 1 + 5 + 4 = 14. The link is not counted.
    if (size < 4 || !IsStreamHeaderWord(ReadLE32(b))) return 0;
    const u32 word = ReadLE32(b);
    size_t n = 4;
    if (word & eHeaderName) {
        if (n >= size) return size + 1;
        n += 1 + b[n];
    }
    if (word & eHeaderValue) n += 4;
    if (word & eHeaderGuid) n += 16;
    return n;
}

bool ReadStreamHeaderFields(CBufferedStream& s, u32 fields, StreamHeaderPlainFields& out) {
    u8 n = 0;
    if (fields & eHeaderName) {
        // Zeroing first leaves the name NUL-terminated, since at most 255 of its 256 bytes are
        // read. The link is not zeroed; `linkLength` marks its end instead.
        memset(out.name, 0, sizeof out.name);
        s.Read(&n, 1);
        s.Read(out.name, n);
        // `length` only grows, so the caller sets its starting value. Once the stream has failed,
        // later Reads do nothing, and the state alone decides the result.
        out.length += 1u + n;
    }
    if (fields & eHeaderValue) {
        u8 v[4] = {};
        s.Read(v, 4);
        out.value = ReadLE32(v);
        out.length += 4;
    }
    if (fields & eHeaderGuid) {
        u8 g[16] = {};
        s.Read(g, 16);
        GuidFromBytes(g, out.guid);
        out.length += 16;
    }
    if (fields & eHeaderLink) {
        n = 0;
        s.Read(&n, 1);
        s.Read(out.link, n);
        out.linkLength = n;
        out.length += 1u + n;
    }
    return s.IsGood();
}

bool ReadStreamHeaderFields(CBufferedStream& s, u32 fields, StreamHeaderFields& out) {
    StreamHeaderPlainFields plain;
    bool good = ReadStreamHeaderFields(s, fields, plain);
    if (fields & eHeaderName) out.name = plain.name;
    if (fields & eHeaderValue) out.value = plain.value;
    if (fields & eHeaderGuid) out.guid = plain.guid;
    // The link is taken by its length, so any NUL bytes inside it are kept, whereas the name ends
    // at its first NUL.
    if (fields & eHeaderLink) out.link = CSharedString(plain.link, plain.linkLength);
    out.length += plain.length;
    return good;
}
