// Blob writing: one zlib stream of kDeflateLevel per entry from a deflate state reset
// for each, fed in pieces of kCopyPiece, so that an entry of any size passes
// through bounded memory and each blob depends on its own source alone.
#include "blobs.h"

#include "report.h"

#include <cstring>
#include <new>

CDeflater::~CDeflater() {
    if (ready) deflateEnd(&z);
}

z_stream* CDeflater::Start() {
    if (ready) return deflateReset(&z) == Z_OK ? &z : nullptr;
    memset(&z, 0, sizeof z);
    ready = deflateInit(&z, kDeflateLevel) == Z_OK;
    return ready ? &z : nullptr;
}

u32 CBlobSink::CopyFile(CSourceReader&, u32* got) {
    *got = 0;
    return 0;
}

u32 CMemorySink::Emit(const u8* data, u32 n) {
    try {
        out.insert(out.end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return eErrInternal;
    }
    stored += n;
    return 1;
}

u32 CBlobWriter::Put(const u8* data, u32 n) {
    if (!z) return sink.Emit(data, n);
    return n ? Deflate(data, n, Z_NO_FLUSH) : 1;
}

u32 CBlobWriter::Finish() {
    return z ? Deflate(nullptr, 0, Z_FINISH) : 1;
}

u32 CBlobWriter::CopyFile(CSourceReader& r, u32* got) {
    *got = 0;
    if (z || !r.IsFileCopy()) return 0;
    return sink.CopyFile(r, got);
}

u32 CBlobWriter::Deflate(const u8* data, u32 n, int flush) {
    z->next_in = const_cast<Bytef*>(data);
    z->avail_in = n;
    int r;
    do {
        z->next_out = out;
        z->avail_out = kCopyPiece;
        r = deflate(z, flush);
        if (r == Z_STREAM_ERROR) return eErrInternal;
        if (u32 code = sink.Emit(out, kCopyPiece - z->avail_out); code != 1) return code;
    } while (flush == Z_FINISH ? r != Z_STREAM_END : z->avail_out == 0);
    return 1;
}

u32 CopySource(CSourceReader& reader, CBlobWriter& blob, uint64_t* unpacked, u8* piece) {
    bool direct = true;
    for (;;) {
        u32 got = 0;
        if (direct && reader.IsFileCopy()) {
            // A plain source stored raw goes from file to file in the system.
            u32 code = blob.CopyFile(reader, &got);
            if (code == 1) {
                if (g_SourcePieceRead) g_SourcePieceRead();
                *unpacked += got;
                if (*unpacked > g_EntrySizeLimit) return eErrSourceTooLarge;
                if (got == 0 || reader.GetLeft() == 0) return blob.Finish();
                continue;
            }
            if (code != 0) return code;
            direct = false;
        }
        if (!reader.Next(piece, kCopyPiece, &got)) return kSourceUnreadable;
        if (got == 0) return blob.Finish();
        if (g_SourcePieceRead) g_SourcePieceRead();
        *unpacked += got;
        if (*unpacked > g_EntrySizeLimit) return eErrSourceTooLarge;
        if (u32 code = blob.Put(piece, got); code != 1) return code;
    }
}
