#pragma once
// Making an entry's blob from its source: raw, or deflated into one zlib
// stream, piece by piece into a sink (the archive file, or memory on a
// worker thread). One writer serves both sinks, so that a blob made on a
// worker is byte for byte the one that the commit's own thread would write.
#include "entrysource.h"
#include "messages.h"

#include <vector>
#include <zlib.h>

// The code of a source that cannot be read; its path goes with it.
constexpr u32 kSourceUnreadable = eErrCannotReadSource;
// The blob would carry the archive past the 4 GiB that its u32 offsets reach.
constexpr u32 kArchiveFull = 3;

// One deflate state, reset for each blob: it writes each one exactly as a
// fresh state would.
class CDeflater {
  public:
    CDeflater() = default;
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
    ~CDeflater();
    // The state ready for a new blob; null when zlib cannot make one.
    z_stream* Start();

  private:
    z_stream z;
    bool ready = false;
};

// Where a blob's bytes go as they are made.
class CBlobSink {
  public:
    virtual ~CBlobSink() = default;
    // Takes the next n bytes: 1, or the code of the failure.
    virtual u32 Emit(const u8* data, u32 n) = 0;
    // For a raw blob: copies the rest of a plain source from its file inside
    // the system. 1 with *got bytes copied (0 at the source's end), 0 when
    // this sink cannot (nothing taken), or the code of the failure.
    virtual u32 CopyFile(CSourceReader& r, u32* got);
    uint64_t GetStored() const { return stored; }

  protected:
    uint64_t stored = 0;
};

// A blob in memory (a worker's).
class CMemorySink : public CBlobSink {
  public:
    explicit CMemorySink(std::vector<u8>& bytes) : out(bytes) {}
    u32 Emit(const u8* data, u32 n) override;

  private:
    std::vector<u8>& out;
};

// Writes one blob into its sink as its data arrives: raw (z null), or
// deflated into one zlib stream. out is a buffer of kCopyPiece bytes.
class CBlobWriter {
  public:
    CBlobWriter(CBlobSink& s, z_stream* deflater, u8* buffer) : sink(s), z(deflater), out(buffer) {}

    // 1, or the code of the failure.
    u32 Put(const u8* data, u32 n);
    u32 Finish();
    // As CBlobSink::CopyFile, for a raw blob only.
    u32 CopyFile(CSourceReader& r, u32* got);
    uint64_t GetStored() const { return sink.GetStored(); }

  private:
    u32 Deflate(const u8* data, u32 n, int flush);

    CBlobSink& sink;
    z_stream* z;
    u8* out;
};

// Copies a source's data into its blob, through piece (kCopyPiece bytes).
// 1 at the end (the blob finished), else the code of the failure.
u32 CopySource(CSourceReader& reader, CBlobWriter& blob, uint64_t* unpacked, u8* piece);
