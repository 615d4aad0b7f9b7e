#include "entryjobs.h"

#include <algorithm>
#include <system_error>

u32 g_CommitWorkers = 0;
u32 g_CommitJobBudget = 4u << 20;

namespace {
// More threads than this gain nothing on one file's worth of writes, and
// each holds up to two jobs' budgets.
constexpr u32 kMaxWorkers = 16;
} // namespace

u32 CommitWorkerCount() {
    u32 n = g_CommitWorkers ? g_CommitWorkers : std::thread::hardware_concurrency();
    return std::clamp<u32>(n, 1, kMaxWorkers);
}

void CEntryJob::Run(u8* piece, u8* out, u32 budget) {
    opened = OpenEntrySource(source.c_str(), flags, src, header);
    if (!opened) {
        code = kSourceUnreadable;
        return;
    }
    // A link stores nothing.
    if (!(header.flags & eEntryLink)) {
        z = deflater.Start();
        if (!z) {
            code = eErrInternal;
            return;
        }
        reader.emplace(src);
        CMemorySink sink(blob);
        CBlobWriter writer(sink, z, out);
        code = CopySource(*reader, writer, &unpacked, piece, budget);
    }
    // A source read to its end is closed here, off the commit's thread; a
    // paused one stays open for the commit to go on with.
    if (code != kBlobPaused) {
        reader.reset();
        src.Close();
    }
}

CEntryPipeline::CEntryPipeline(std::vector<std::pair<std::string, u8>> jobs, u32 count)
    : specs(std::move(jobs)), budget(g_CommitJobBudget) {
    // Two jobs a worker: one being made, one made and waiting to be written.
    size_t window = std::min<size_t>(2 * size_t(count), specs.size());
    for (size_t i = 0; i < window; ++i)
        slots.push_back(std::make_unique<CEntryJob>());
    finished.assign(window, false);
    // A system that gives fewer threads gets the jobs run on fewer (on none,
    // the commit runs them itself).
    try {
        for (u32 i = 0; i < count; ++i)
            workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

CEntryPipeline::~CEntryPipeline() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    work.notify_all();
    for (std::thread& t : workers)
        t.join();
}

void CEntryPipeline::Work() {
    std::vector<u8> piece(kCopyPiece), out(kCopyPiece);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The next job, once its slot is free (the commit wrote the job before).
        work.wait(lock, [this] {
            return stop || started >= specs.size() || started < released + slots.size();
        });
        if (stop || started >= specs.size()) return;
        size_t i = started++;
        CEntryJob& job = *slots[i % slots.size()];
        lock.unlock();
        job.source = specs[i].first;
        job.flags = specs[i].second;
        job.Run(piece.data(), out.data(), budget);
        lock.lock();
        finished[i % slots.size()] = true;
        // Only the commit waits for jobs.
        ready.notify_one();
    }
}

CEntryJob& CEntryPipeline::Take(size_t i) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return finished[i % slots.size()]; });
    return *slots[i % slots.size()];
}

void CEntryPipeline::Release(size_t i) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t s = i % slots.size();
        finished[s] = false;
        // The slot is made new for the job after next: its stream closed, its
        // deflate state kept, its blob's memory kept for the next blob.
        CEntryJob& job = *slots[s];
        job.src.Close();
        job.reader.reset();
        job.blob.clear();
        job.header = CSourceHeader();
        job.opened = false;
        job.code = 1;
        job.unpacked = 0;
        job.z = nullptr;
        released = i + 1;
    }
    // One more job may start.
    work.notify_one();
}
