// The commit's deflate workers (see entryjobs.h): the jobs are shaped into
// runs, a window of runs ahead of the commit is handed out under one mutex,
// and the commit takes the jobs back in entry order. A system that refuses
// threads leaves every job to the commit itself.
#include "entryjobs.h"

#include "platform.h"

#include <algorithm>
#include <atomic>
#include <system_error>

u32 g_CommitWorkers = 0;
u32 g_CommitJobBudget = 4u << 20;

namespace {
// More threads than this gain nothing on one file's worth of writes, and
// each holds up to kRunsAhead jobs' budgets.
constexpr u32 kMaxWorkers = 16;
constexpr size_t kRunsAhead = 4;
// Small entries go to the workers in runs of about this many bytes of
// source, and at most this many: enough that a hand-off is rare next to the
// deflating, few enough that the runs still spread over the workers.
constexpr uint64_t kRunBytes = 64 * 1024;
constexpr size_t kRunEntries = 64;

// The first job of each run, then the end: consecutive jobs join a run
// while their sizes fit in it together; a larger one is a run of its own.
std::vector<size_t> ShapeRuns(const std::vector<CJobSpec>& specs) {
    std::vector<size_t> runs;
    uint64_t bytes = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        bool fits =
            !runs.empty() && i - runs.back() < kRunEntries && bytes + specs[i].size <= kRunBytes;
        if (fits) {
            bytes += specs[i].size;
            continue;
        }
        runs.push_back(i);
        bytes = specs[i].size;
    }
    runs.push_back(specs.size());
    return runs;
}
} // namespace

u32 CommitWorkerCount() {
    u32 n = g_CommitWorkers ? g_CommitWorkers : PlatformProcessorCount();
    return std::clamp<u32>(n, 1, kMaxWorkers);
}

std::vector<u32> CheckSources(std::vector<CZVEntry>& entries,
                              const std::vector<PlatformFileId>& own,
                              std::vector<std::string>* whys) {
    // The checks are taken this many at a time, and a thread is started for
    // no fewer.
    constexpr size_t kCheckRun = 32;
    std::vector<u32> codes(entries.size());
    if (whys) whys->assign(entries.size(), std::string());
    std::atomic<size_t> next{0};
    auto check = [&] {
        for (size_t at; (at = next.fetch_add(kCheckRun)) < entries.size();)
            for (size_t i = at; i < std::min(at + kCheckRun, entries.size()); ++i)
                codes[i] = CheckSource(entries[i], own, &entries[i].sourceSize,
                                       whys ? &(*whys)[i] : nullptr);
    };
    std::vector<std::thread> threads;
    u32 count = std::min<size_t>(CommitWorkerCount(), entries.size() / kCheckRun);
    // A thread refused leaves its share to the others (to this one at least).
    try {
        for (u32 i = 1; i < count; ++i)
            threads.emplace_back(check);
    } catch (const std::system_error&) {
    }
    check();
    for (std::thread& t : threads)
        t.join();
    return codes;
}

void CEntryJob::Run(const CJobSpec& spec, CDeflater& deflater, u8* piece, u8* out, u32 budget) {
    ran = true;
    opened = OpenEntrySource(spec.source.c_str(), spec.flags, src, header, &snapshot);
    if (!opened) {
        code = kSourceUnreadable;
        why = src.GetFailureReason();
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
        if (code == kSourceUnreadable) why = src.GetFailureReason();
    }
    // What was read must be the whole of the file that was opened.
    if (code == 1 && !SourceUnchanged(spec.source.c_str(), src, snapshot, why))
        code = kSourceUnreadable;
    // A source read to its end is closed here, off the commit's thread; a
    // paused one stays open for the commit to go on with.
    if (code != kBlobPaused) {
        reader.reset();
        src.Close();
    }
}

void CEntryJob::Reset() {
    src.Close();
    reader.reset();
    blob.clear();
    header = CSourceHeader();
    snapshot = CSourceSnapshot();
    why.clear();
    ran = false;
    opened = false;
    code = 1;
    unpacked = 0;
    z = nullptr;
}

CEntryPipeline::CEntryPipeline(std::vector<CJobSpec> jobs, u32 count)
    : specs(std::move(jobs)), runs(ShapeRuns(specs)), budget(g_CommitJobBudget) {
    // Four runs a worker: one being made, the others made and waiting to be
    // written, so that the workers go on while the commit streams a blob
    // longer than a job holds.
    size_t window = std::min<size_t>(kRunsAhead * size_t(count), runs.size() - 1);
    for (size_t i = 0; i < window; ++i)
        slots.push_back(std::make_unique<CRunSlot>());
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
    const size_t count = runs.size() - 1;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The next run, once its slot is free (the commit wrote the run before).
        work.wait(lock,
                  [&] { return stop || started >= count || started < released + slots.size(); });
        if (stop || started >= count) return;
        size_t r = started++;
        CRunSlot& slot = *slots[r % slots.size()];
        lock.unlock();
        RunJobs(r, slot, piece.data(), out.data());
        lock.lock();
        slot.finished = true;
        // Only the commit waits for runs.
        ready.notify_one();
    }
}

// The run's jobs in order, within one budget together. The first that
// fails or pauses ends the run: the commit fails at it, or finishes it on
// the slot's deflate state, and stores what follows it itself.
void CEntryPipeline::RunJobs(size_t run, CRunSlot& slot, u8* piece, u8* out) {
    const size_t first = runs[run], end = runs[run + 1];
    while (slot.jobs.size() < end - first)
        slot.jobs.push_back(std::make_unique<CEntryJob>());
    uint64_t held = 0;
    for (size_t i = first; i < end && held < budget; ++i) {
        CEntryJob& job = *slot.jobs[i - first];
        job.Run(specs[i], slot.deflater, piece, out, static_cast<u32>(budget - held));
        if (job.code != 1) return;
        held += job.blob.size();
    }
}

CEntryJob& CEntryPipeline::Take(size_t i) {
    while (runs[taking + 1] <= i)
        ++taking;
    CRunSlot& slot = *slots[taking % slots.size()];
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return slot.finished; });
    return *slot.jobs[i - runs[taking]];
}

void CEntryPipeline::Release(size_t i) {
    CRunSlot& slot = *slots[taking % slots.size()];
    // The job is made new for a later run: its stream closed, its blob's
    // memory kept for the next blob. The slot's deflate state stays.
    slot.jobs[i - runs[taking]]->Reset();
    if (i + 1 < runs[taking + 1]) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        slot.finished = false;
        released = taking + 1;
    }
    // One more run may start.
    work.notify_one();
}
