#pragma once
// The stream family that all the tools' data files go through: a mode and
// state word (CIOBase), a 512-byte buffer over three block operations that a
// subclass supplies (CBufferedStream), over a file or a caller's memory. A
// failed stream stays failed until it is closed, so callers test the state
// once after a run of reads or writes instead of after each. Readers that
// scan bytes where they lie take them through PeekAtHand and Consume, so
// that the buffer's bookkeeping stays the stream's own.
#include "guid.h"
#include "memory.h"
#include "platform.h"
#include "sharedstring.h"

#include <new>

enum : u32 {
    eStreamRead = 0x1,
    eStreamWrite = 0x2,
    eStreamRandom = 0x4,
    eStreamOpenAlways = 0x8,
    eStreamText = 0x40,
    eStreamNoHeader = 0x100,
    eStreamLevelMask = 0xF000,
};

enum : u32 {
    eStreamOk = 0,
    eStreamEnd = 1,
    eStreamBad = 2,
    eStreamFailed = 4,
};

enum : u32 {
    eLineFold = 1,
    eLineQuotes = 2,
    eLineComment = 4,
    eLineBlockComment = 8,
};

enum : u32 {
    eHeaderMagic = 0xD0A1FF,
    eHeaderCompressed = 0x01000000,
    eHeaderText = 0x04000000,
    eHeaderName = 0x08000000,
    eHeaderValue = 0x10000000,
    eHeaderGuid = 0x20000000,
    eHeaderLink = 0x40000000,
};

class CIOBase {
  public:
    CIOBase() = default;
    CIOBase(const CIOBase&) = delete;
    CIOBase& operator=(const CIOBase&) = delete;
    virtual ~CIOBase() = default;
    virtual int Close() {
        mode = 0;
        state = 0;
        return 1;
    }
    int Open(u32 m) {
        if (mode != 0 || state != 0) {
            state = eStreamFailed;
            return 0;
        }
        state = 0;
        mode = m;
        return 1;
    }

    u32 GetMode() const { return mode; }
    u32 GetState() const { return state; }
    void SetState(u32 s) { state = s; }
    bool IsOpen() const { return mode != 0; }
    bool IsGood() const { return mode != 0 && state == 0; }

    static void* operator new(size_t size) {
        void* p = AllocZeroed(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { FreeMemory(p); }

  protected:
    u32 mode = 0;
    u32 state = 0;
};

// Defined by the zlib layer.
struct CompressedState;

// A 512-byte buffer between the caller and the block operations of a subclass,
// with optional zlib sections.
class CBufferedStream : public CIOBase {
  public:
    CBufferedStream() = default;
    ~CBufferedStream() override;
    int Close() override;
    virtual int ReadBlock(void* buf, u32* size, i32 position) = 0;
    virtual int WriteBlock(const void* buf, u32* size, i32 position) = 0;
    virtual int Flush() = 0;
    // The system's words for the first failure of the file under the
    // stream, for a message; "" when there is none (or no file).
    virtual const char* GetFailureReason() const { return ""; }

    int Init(u32 mode, u32 start, i32 limit);

    int GetByte();
    int Peek();
    CBufferedStream& Read(void* buf, int n);
    CBufferedStream& Skip(int n, int stopByte = -1);
    CBufferedStream& ReadLine(char* buf, int max, u32 flags, u32* lineCounter);
    // At most max characters up to the delimiter (consumed, not stored) and a
    // NUL: out holds max + 1.
    CBufferedStream& ReadUntil(char* out, int max, int delimiter);
    i32 Tell() const;
    CBufferedStream& Seek(i32 offset, int origin);

    CBufferedStream& Write(const void* buf, int n);
    CBufferedStream& PutByte(int byte);
    int FlushBuffer(int flush);

    // Part of the zlib layer: a program without it has no stream headers to write.
    CBufferedStream& WriteHeader(const GUID* guid, const char* name, u32 value, int newSection);
    CBufferedStream& NewSection();

    // False when the stream is known to hold fewer than n more bytes.
    bool CanDeliver(u32 n) const;

    // The bytes at hand, for a reader that scans them where they lie: those
    // the buffer holds and no read has taken yet (nothing is read for them;
    // none once the buffer is used up, or on a stream that is not good for
    // reading). Consume takes n of them, as many as Skip would.
    u32 PeekAtHand(const u8** bytes) const {
        *bytes = buffer + pos;
        return (mode & eStreamRead) && state == 0 ? fill - pos : 0;
    }
    void Consume(u32 n) { pos += n; }
    // Skips the byte order mark that editors put before a UTF-8 text when
    // the bytes at hand begin with it; true when it was there.
    bool SkipByteOrderMark();
    // For a reader with a larger block of its own, once the bytes at hand are
    // used up: up to size bytes of the data straight into buf, past the
    // buffer and never past the limit, as a refill of a plain stream reads
    // them. The number delivered; 0 at the end of the data or on a failure,
    // which the state then tells.
    u32 ReadPastBuffer(void* buf, u32 size);

    // The bytes that reads and skips have taken since the open: the
    // position, on a compressed stream too (in inflated bytes), where Tell
    // gives 0.
    u32 Delivered() const { return base + pos; }
    // The extent of the data as the open set it: where it starts in the
    // file, and its length from there (-1 while unknown).
    u32 GetStart() const { return start; }
    i32 GetLimit() const { return limit; }
    bool IsCompressed() const;
    // The compressed bytes that the sections read so far took.
    u32 GetCompressedUsed() const;
    // Ends the compression without flushing and clears the level bits (an
    // owner that did the compressing itself closes the stream this way).
    void DropCompression();

  protected:
    static constexpr u32 kBufferSize = 512;

    int Refill();
    void FreeBuffers();

    u8* buffer = nullptr;
    u32 bufferSize = 0;
    u32 fill = 0;
    u32 pos = 0;
    u32 base = 0;
    i32 limit = -1;
    u32 start = 0;
    // The compression layer's state of the stream, null while the stream is
    // not compressed. Only that layer knows what it holds.
    CompressedState* compressed = nullptr;

  private:
    // The compressed forms of the buffered operations. The zlib layer defines
    // them (in Compression, which reaches the buffer as the stream's own
    // members do) and installs them at start-up when it is linked; without
    // them the level bits of a mode are kept but ignored and NewSection does
    // nothing.
    struct CompressionOps {
        int (*start)(CBufferedStream&);
        void (*end)(CBufferedStream&);
        void (*close)(CBufferedStream&);
        int (*refill)(CBufferedStream&);
        int (*flush)(CBufferedStream&, int flush);
        void (*restart)(CBufferedStream&);
        u32 (*used)(const CBufferedStream&);
    };
    struct Compression;
    static const CompressionOps* compression;
};

// Creates every directory named by a prefix of path that ends at a separator.
// 0 when one is missing and could not be made: the platform's last error is
// then that of its creation (what an open in it should name).
int MakeDirectories(const char* path);

// A file opened for reading, taken out of its stream (CFileStream::Detach)
// with what its open found: another stream reads it again (Attach) without
// a new open. Whoever holds it closes it (PlatformCloseFile).
struct CDetachedFile {
    intptr_t handle = -1;
    int64_t size = -1;
    PlatformFileId id{};
    uint64_t writeTime = 0;
};

class CFileStream : public CBufferedStream {
  public:
    CFileStream() = default;
    CFileStream(const char* name, u32 mode, u32 start = 0, i32 limit = -1) {
        Open(name, mode, start, limit);
    }
    ~CFileStream() override;
    int Open(const char* name, u32 mode, u32 start = 0, i32 limit = -1);
    // Opens a new file for writing beside target, under a name unique to this
    // run (PlatformCreateTempFile), missing directories created as Open
    // creates them; name gets the file's name, to be renamed over target once
    // it is complete. 0 when no such file can be made.
    int OpenTemporary(const char* target, u32 mode, CSharedString& name);
    int Close() override;
    // A stream open for reading starts again at start (limit as Open takes
    // it) with the same mode, on the file it has: no new open. 0 when it
    // cannot (as a failed Open).
    int Restart(u32 start, i32 limit = -1);
    // Closes a stream open for reading but keeps its file open, handed to
    // out with the identity, size and time that its open found; false, and
    // nothing handed, when the stream has no such file.
    bool Detach(CDetachedFile& out);
    // Opens the stream for reading (mode as Open takes it) on a detached
    // file, as Open would open it by name. The stream owns the file from
    // then on, also when this fails; file is left empty.
    int Attach(CDetachedFile& file, u32 mode, u32 start = 0, i32 limit = -1);
    int ReadBlock(void* buf, u32* size, i32 position) override;
    int WriteBlock(const void* buf, u32* size, i32 position) override;
    int Flush() override;
    // The open file under the stream, for copies that pass the stream by.
    intptr_t GetHandle() const { return handle; }
    // The file goes to the disk once, when the stream is closed, and not at
    // the end of every compressed section: for a file that is complete only
    // when closed (and renamed into place afterwards).
    void SyncOnlyWhenClosed() { syncOnlyWhenClosed = true; }
    // The identity of the file opened for reading (null when not open so):
    // taken at the open, so that asking costs nothing more.
    const PlatformFileId* GetFileId() const { return identified && handle != -1 ? &id : nullptr; }
    // The file's last-write time as the open found it (with GetFileId).
    uint64_t GetWriteTime() const { return writeTime; }
    // The system's words for the first failure of this file (its open, a
    // read, a write, its close), for a message; "" when none failed or the
    // stream failed otherwise. Kept after Close, cleared by the next open.
    const char* GetFailureReason() const override { return failure; }

  protected:
    // Moves the file to offset unless it stands there already.
    bool MoveTo(int64_t offset);
    // The rest of an open for reading once the file is open and its size
    // known: the extent of the data, the move to its start, the header.
    int StartReading(int64_t size);

    intptr_t handle = -1;
    bool syncOnlyWhenClosed = false;
    bool closing = false;
    // The file's own position, -1 while unknown: a block read or written
    // where the last one ended needs no seek first.
    int64_t at = -1;
    PlatformFileId id{};
    uint64_t writeTime = 0;
    bool identified = false;
    int64_t fileSize = -1; // of a file opened for reading, at the open
    // Keeps the reason of the call that just failed (its errno cleared
    // before it), unless one is kept already.
    void NoteFailure();
    char failure[128] = {};
};

// A file stream for small files read once from the start: the whole file is
// read by one system call at the first read instead of one per block of the
// buffer (each call costs a short-lived program as much as reading a few
// kilobytes). A read that cannot be served from the copy (a larger file, a
// short read, a move elsewhere) goes to the file as a plain stream's does.
class CWholeFileStream final : public CFileStream {
  public:
    explicit CWholeFileStream(const char* name) { Open(name, eStreamRead, 0, -1); }
    ~CWholeFileStream() override;
    CWholeFileStream(const CWholeFileStream&) = delete;
    CWholeFileStream& operator=(const CWholeFileStream&) = delete;

    int ReadBlock(void* buf, u32* size, i32 position) override;

  private:
    // The whole file at the first read, when it is no larger than this.
    static constexpr u32 kWholeMax = 1u << 20;

    void Load();

    u8* whole = nullptr;
    u32 wholeSize = 0;
    u32 served = 0;
    bool tried = false;
};

// Block operations over a growable buffer owned by the caller (from AllocZeroed).
class CMemoryStream : public CBufferedStream {
  public:
    CMemoryStream() = default;
    ~CMemoryStream() override;
    int Open(char** buffer, u32* size, u32 mode, i32 length = -1, u32 growStep = 0);
    int Close() override;
    int ReadBlock(void* buf, u32* size, i32 position) override;
    int WriteBlock(const void* buf, u32* size, i32 position) override;
    int Flush() override { return 0; }

  protected:
    char** bufferRef = nullptr;
    u32* sizeRef = nullptr;
    u32 cursor = 0;
    u32 growStep = 0;
};

// Whether a stream's first word starts a stream header.
constexpr bool IsStreamHeaderWord(u32 word) {
    return (word & 0xFFFFFF) == eHeaderMagic;
}

// The bytes that a stream header at the start of size bytes takes, for a
// reader of a whole file: its word and the fields that a stream's Open
// passes over (name, value, GUID). 0 when the bytes begin with no header,
// more than size when the header runs past them.
size_t StreamHeaderLength(const u8* bytes, size_t size);

// The fields of a stream header after its word.
struct StreamHeaderFields {
    CSharedString name; // up to its first NUL
    u32 value = 0;
    GUID guid{};
    CSharedString link; // all its bytes
    u32 length = 0;     // the bytes the fields take
};

// The same fields in storage of their own, for readers on other threads
// (shared strings count their references without locks).
struct StreamHeaderPlainFields {
    char name[256] = {}; // ends at its first NUL (255 bytes at most are read)
    u32 value = 0;
    GUID guid{};
    char link[256] = {};
    u8 linkLength = 0;
    u32 length = 0; // the bytes the fields take
};

// Reads the fields that `fields` flags (eHeaderName, eHeaderValue,
// eHeaderGuid, eHeaderLink: a header word, or the part of one that a reader
// knows) in their order; true when the stream is still good after them.
// Fields not flagged keep their values; length grows by what is read.
bool ReadStreamHeaderFields(CBufferedStream& s, u32 fields, StreamHeaderFields& out);
bool ReadStreamHeaderFields(CBufferedStream& s, u32 fields, StreamHeaderPlainFields& out);
