#pragma once
// Compressed entries are deflated on worker threads while the commit reads
// the sources and writes the blobs in entry order. The work is cut by the
// data alone: an entry of at most a piece is one zlib stream made by a fresh
// deflate state, and a longer one is cut into pieces of that size, each
// deflated on its own (primed with the 32 KiB before it, ended on a byte
// boundary) and joined into the entry's one zlib stream. So the archive is
// the same whatever the number of threads, and a single long entry keeps
// every one of them busy. Small entries whose data the add kept go to the
// workers several to a job, so that each costs little hand-off. A fixed
// number of jobs is in flight: memory stays bounded whatever the input.
#include "blobs.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Worker threads of a commit: 0 for one per processor that the process may
// use. One keeps the commit on the run's own thread. Tests set it.
extern u32 g_CommitWorkers;
// Bytes of source data in one piece: entries longer than this are cut into
// pieces. It shapes the blobs, so it is a constant of the format as this
// tool writes it; tests lower it to reach it with small files.
extern u32 g_CommitPieceSize;
// The number of worker threads that a commit uses.
u32 CommitWorkerCount();
// CheckSource's answers for the entries, in their order, found on as many
// threads as a commit uses; each entry's sourceSize (and what the add keeps
// of its source) is set as it gives it, and whys (when given) gets the
// system's words for each source refused.
std::vector<u32> CheckSources(std::vector<CZVEntry>& entries,
                              const std::vector<PlatformFileId>& own,
                              std::vector<std::string>* whys = nullptr);

// Runs work on the run's own thread and on up to helpers more, the threads
// that CheckSources uses; returns when all are done. work shares itself out.
void RunOnCheckThreads(u32 helpers, const std::function<void()>& work);

// The 32 KiB of history that a piece is primed with.
constexpr u32 kPieceDictionary = 32 * 1024;

// One job for the workers: whole entries (each its own zlib stream), or one
// piece of a long entry (raw deflate data, primed with dict bytes).
struct CDeflateJob {
    struct CPart {
        const u8* data;
        u32 size;
    };
    // Input: the data of the parts (in `in`, or kept elsewhere until done).
    std::vector<u8> in;
    std::vector<CPart> parts;
    bool piece = false;
    bool last = false; // the entry's last piece: the stream's end
    u32 dict = 0;      // bytes of history at the front of `in` (a piece)
    // Output: the blobs (or the piece's deflate data) back to back.
    std::vector<u8> out;
    std::vector<u32> outSizes;
    uLong adler = 1; // a piece's data's Adler-32
    u32 code = 1;    // 1, or the code of the failure
    bool done = false;

    void Clear();
};

// The deflate states of one thread: a zlib stream for whole entries, a raw
// one for pieces.
class CJobDeflaters {
  public:
    CJobDeflaters() = default;
    CJobDeflaters(const CJobDeflaters&) = delete;
    CJobDeflaters& operator=(const CJobDeflaters&) = delete;
    ~CJobDeflaters();
    void Run(CDeflateJob& job);

  private:
    CDeflater whole;
    z_stream raw;
    bool rawReady = false;
};

// The workers and the jobs in flight. The commit takes a free job, fills it
// and submits it; the workers deflate submitted jobs in order; the commit
// waits for each in its turn, writes what it made and recycles it. Without
// workers a job is deflated at its submission.
class CDeflatePool {
  public:
    CDeflatePool(u32 workers, u32 pieceSize);
    ~CDeflatePool();
    CDeflatePool(const CDeflatePool&) = delete;
    CDeflatePool& operator=(const CDeflatePool&) = delete;

    // A free job, or null when all are in flight.
    CDeflateJob* Free();
    void Submit(CDeflateJob* job);
    void Wait(CDeflateJob* job);
    void Recycle(CDeflateJob* job);
    // How many jobs may be in flight at once (what bounds the memory).
    size_t JobCount() const { return jobs.size(); }
    // Whether jobs run on threads of their own.
    bool HasWorkers() const { return !workers.empty(); }

  private:
    void Work();

    std::vector<std::unique_ptr<CDeflateJob>> jobs;
    std::vector<CDeflateJob*> free;
    std::deque<CDeflateJob*> queued;
    std::vector<std::thread> workers;
    CJobDeflaters own; // the commit's, without workers
    std::mutex mutex;
    std::condition_variable work, ready;
    bool stop = false;
};

// Deflates size bytes held in memory into one zlib stream into sink, made
// as an entry of that data is made: whole up to wholeSize bytes, else in
// pieces of pieceSize (at most wholeSize) on the pool's workers, joined in
// order. 1, or the code of the failure.
u32 DeflateInPieces(CDeflatePool& pool, u32 wholeSize, u32 pieceSize, const u8* data, uint64_t size,
                    CBlobSink& sink);
// The pieces of a directory longer than a piece: a quarter of an entry's,
// so that the commit's last step, which nothing else overlaps, spreads over
// more workers.
inline u32 DirectoryPieceSize(u32 pieceSize) {
    return pieceSize / 4 >= 16 * 1024 ? pieceSize / 4 : pieceSize;
}

// The jobs in flight for a commit of the given number of workers, and the
// memory that one job may hold at most: together the commit's bound.
size_t CommitJobsInFlight(u32 workers);
uint64_t CommitJobBytes(u32 pieceSize);
