#pragma once
// Compressed entries are deflated ahead of the commit on worker threads,
// one job per entry, while the commit writes the blobs in entry order: each
// entry is its own zlib stream, so the archive is the same whatever the
// number of threads. A job keeps at most a budget of its blob in memory;
// a longer blob is paused there and the commit goes on with it itself,
// streaming as with one thread.
#include "blobs.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Worker threads of a commit: 0 for one per core. One keeps the commit on
// the run's own thread. Tests set it.
extern u32 g_CommitWorkers;
// Bytes of blob that one job may hold in memory. Tests lower it.
extern u32 g_CommitJobBudget;
// The number of worker threads that a commit uses.
u32 CommitWorkerCount();

// One entry's job: its source and flags, and what the worker made of them.
struct CEntryJob {
    std::string source;
    u8 flags = 0;
    // Whether the source opened: its header is then in `header`.
    bool opened = false;
    CSourceHeader header;
    // 1 when the blob is complete, kBlobPaused when it goes on from `reader`,
    // else the code of the failure (what the blob held before it is kept).
    u32 code = 1;
    std::vector<u8> blob;
    uint64_t unpacked = 0;
    // Kept while paused.
    CFileStream src;
    std::optional<CSourceReader> reader;
    CDeflater deflater;
    z_stream* z = nullptr;

    // Runs the job until its blob is complete, fails or reaches budget bytes.
    void Run(u8* piece, u8* out, u32 budget);
};

// The jobs of one commit, in entry order, run by the workers at most a
// window ahead of the commit.
class CEntryPipeline {
  public:
    // jobs: the sources and flags of the compressed entries, in entry order.
    CEntryPipeline(std::vector<std::pair<std::string, u8>> jobs, u32 workers);
    ~CEntryPipeline();
    CEntryPipeline(const CEntryPipeline&) = delete;
    CEntryPipeline& operator=(const CEntryPipeline&) = delete;

    // Whether any worker runs (a system may refuse threads).
    bool IsRunning() const { return !workers.empty(); }
    // Waits for job i (taken in order); the commit owns it until Release.
    CEntryJob& Take(size_t i);
    void Release(size_t i);

  private:
    void Work();

    std::vector<std::pair<std::string, u8>> specs;
    std::vector<std::unique_ptr<CEntryJob>> slots; // job i in slot i % size
    std::vector<bool> finished;                    // per slot: its job is done
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work, ready;
    size_t started = 0, released = 0;
    bool stop = false;
    u32 budget;
};
