#pragma once
// Compressed entries are deflated ahead of the commit on worker threads,
// while the commit writes the blobs in entry order: each entry is its own
// zlib stream, so the archive is the same whatever the number of threads
// and however the entries are shared out. A job is a run of consecutive
// entries: one large entry, or small ones up to a few dozen KiB together,
// so that a small entry costs little hand-off. A job keeps at most a budget
// of blob in memory; a longer blob is paused there and the commit goes on
// with it itself, streaming as with one thread, and stores the run's entries
// behind it itself too.
#include "blobs.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Worker threads of a commit: 0 for one per processor that the process may
// use. One keeps the commit on the run's own thread. Tests set it.
extern u32 g_CommitWorkers;
// Bytes of blob that one job may hold in memory. Tests lower it.
extern u32 g_CommitJobBudget;
// The number of worker threads that a commit uses.
u32 CommitWorkerCount();
// CheckSource's answers for the entries, in their order, found on as many
// threads as a commit uses; each entry's sourceSize is set as it gives it,
// and whys (when given) gets the system's words for each source refused.
std::vector<u32> CheckSources(std::vector<CZVEntry>& entries,
                              const std::vector<PlatformFileId>& own,
                              std::vector<std::string>* whys = nullptr);

// A compressed entry for the workers: its source and flags, and the size of
// its data when it was added (what shapes the runs, nothing more).
struct CJobSpec {
    std::string source;
    u8 flags = 0;
    uint64_t size = 0;
};

// One entry's part of a job: what the worker made of its source.
struct CEntryJob {
    // Whether a worker ran it: a run stops at an entry that fails or pauses,
    // or once it holds its budget, and the commit stores the rest itself.
    bool ran = false;
    // Whether the source opened: its header is then in `header`, and what
    // the source was at the open in `snapshot`.
    bool opened = false;
    CSourceHeader header;
    CSourceSnapshot snapshot;
    // Why the source is refused: the system's words for one that could not
    // be opened or read, or how it changed while it was read.
    std::string why;
    // 1 when the blob is complete, kBlobPaused when it goes on from `reader`,
    // else the code of the failure (what the blob held before it is kept).
    u32 code = 1;
    std::vector<u8> blob;
    uint64_t unpacked = 0;
    // Kept while paused.
    CFileStream src;
    std::optional<CSourceReader> reader;
    z_stream* z = nullptr;

    // Runs the job until its blob is complete, fails or reaches budget bytes.
    void Run(const CJobSpec& spec, CDeflater& deflater, u8* piece, u8* out, u32 budget);
    // Made new for another entry: its blob's memory kept.
    void Reset();
};

// The jobs of one commit, in entry order, run by the workers at most a
// window of runs ahead of the commit.
class CEntryPipeline {
  public:
    // jobs: the compressed entries, in entry order.
    CEntryPipeline(std::vector<CJobSpec> jobs, u32 workers);
    ~CEntryPipeline();
    CEntryPipeline(const CEntryPipeline&) = delete;
    CEntryPipeline& operator=(const CEntryPipeline&) = delete;

    // Whether any worker runs (a system may refuse threads).
    bool IsRunning() const { return !workers.empty(); }
    // Waits for entry i's job (taken in order); the commit owns it until
    // Release. A job that no worker ran (`ran` false) is the commit's to do.
    CEntryJob& Take(size_t i);
    void Release(size_t i);

  private:
    // A run's jobs, its deflate state (a paused blob goes on with it) and
    // whether a worker is done with it.
    struct CRunSlot {
        std::vector<std::unique_ptr<CEntryJob>> jobs;
        CDeflater deflater;
        bool finished = false;
    };

    void Work();
    void RunJobs(size_t run, CRunSlot& slot, u8* piece, u8* out);

    std::vector<CJobSpec> specs;
    std::vector<size_t> runs;                     // each run's first job, and the end
    std::vector<std::unique_ptr<CRunSlot>> slots; // run r in slot r % size
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work, ready;
    size_t started = 0, released = 0; // runs
    size_t taking = 0;                // the commit's run
    bool stop = false;
    u32 budget;
};
