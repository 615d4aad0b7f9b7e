// The commit's deflate workers (see entryjobs.h): a fixed set of jobs, handed
// out in order under one mutex and taken back by the commit in the same
// order. A system that refuses threads leaves every job to the commit itself.
#include "entryjobs.h"

#include "platform.h"
#include "report.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <system_error>

u32 g_CommitWorkers = 0;
u32 g_CommitPieceSize = kDefaultPieceSize;

u32 CommitWorkerCount() {
    u32 n = g_CommitWorkers ? g_CommitWorkers : PlatformProcessorCount();
    return std::clamp<u32>(n, 1, kMaxWorkers);
}

size_t CommitJobsInFlight(u32 workers) {
    return std::clamp<size_t>(kJobsPerWorker * workers, 2, kMaxJobs);
}

uint64_t CommitJobBytes(u32 pieceSize) {
    // The history, the piece and one byte to tell its end, then the most
    // that deflate makes of it.
    return uint64_t(kPieceDictionary) + pieceSize + 1 + deflateBound(nullptr, pieceSize) + 64;
}

namespace {
// The threads that check the sources of a listing beside the run's own:
// started at the first listing that needs them and kept for the next ones,
// so that a walk of many directories starts no thread per directory.
class CCheckThreads {
  public:
    ~CCheckThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    // Runs work on this thread and on up to helpers more, and returns when
    // every one of them is done with it. work shares itself out.
    void Run(u32 helpers, const std::function<void()>& work) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A thread refused leaves its share to the others (to this one
            // at least).
            try {
                while (threads.size() < helpers)
                    threads.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
            }
            job = &work;
            slots = std::min<size_t>(helpers, threads.size());
            ++round;
        }
        wake.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex);
        // What is left is none: a helper that has not started is not needed.
        slots = 0;
        done.wait(lock, [&] { return running == 0; });
        job = nullptr;
    }

  private:
    void Serve() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || (round != seen && slots > 0); });
            if (stop) return;
            seen = round;
            --slots;
            ++running;
            const std::function<void()>* work = job;
            lock.unlock();
            (*work)();
            lock.lock();
            if (--running == 0) done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    const std::function<void()>* job = nullptr;
    size_t slots = 0, running = 0;
    uint64_t round = 0;
    bool stop = false;
};
} // namespace

std::vector<u32> CheckSources(std::vector<CZVEntry>& entries,
                              const std::vector<PlatformFileId>& own,
                              std::vector<std::string>* whys) {
    // The checks are taken this many at a time, and a thread is asked for no
    // fewer.
    constexpr size_t kCheckRun = 32;
    std::vector<u32> codes(entries.size());
    if (whys) whys->assign(entries.size(), std::string());
    std::atomic<size_t> next{0};
    // What is kept of a compressed source is deflated here, on these
    // threads, while the walk goes on: the commit then only writes it.
    const std::function<void()> check = [&] {
        CDeflater deflater;
        for (size_t at; (at = next.fetch_add(kCheckRun)) < entries.size();)
            for (size_t i = at; i < std::min(at + kCheckRun, entries.size()); ++i)
                codes[i] = CheckSource(entries[i], own, &entries[i].sourceSize,
                                       whys ? &(*whys)[i] : nullptr, &entries[i].held, &deflater);
    };
    u32 count = std::min<size_t>(CommitWorkerCount(), entries.size() / kCheckRun);
    RunOnCheckThreads(count > 1 ? count - 1 : 0, check);
    return codes;
}

void RunOnCheckThreads(u32 helpers, const std::function<void()>& work) {
    if (helpers == 0) {
        work();
        return;
    }
    static CCheckThreads threads;
    threads.Run(helpers, work);
}

void CDeflateJob::Clear() {
    parts.clear();
    out.clear();
    outSizes.clear();
    piece = last = done = false;
    dict = 0;
    adler = 1;
    code = 1;
}

CJobDeflaters::~CJobDeflaters() {
    if (rawReady) deflateEnd(&raw);
}

void CJobDeflaters::Run(CDeflateJob& job) {
    if (job.code != 1) return;
    try {
        if (!job.piece) {
            // Each entry its own zlib stream, made in one call into room
            // that deflate says is enough.
            for (const CDeflateJob::CPart& p : job.parts) {
                z_stream* z = whole.Start();
                if (!z) {
                    job.code = eErrInternal;
                    return;
                }
                size_t at = job.out.size();
                uLong bound = deflateBound(z, p.size);
                job.out.resize(at + bound);
                z->next_in = const_cast<Bytef*>(p.data);
                z->avail_in = p.size;
                z->next_out = job.out.data() + at;
                z->avail_out = static_cast<uInt>(bound);
                if (deflate(z, Z_FINISH) != Z_STREAM_END) {
                    job.code = eErrInternal;
                    return;
                }
                job.out.resize(at + (bound - z->avail_out));
                job.outSizes.push_back(static_cast<u32>(bound - z->avail_out));
            }
            return;
        }
        // A piece: raw deflate data that goes on from the history before
        // it, ended on a byte boundary so that the next piece's data can
        // follow it; the last one ends the stream.
        if (!rawReady) {
            memset(&raw, 0, sizeof raw);
            rawReady =
                deflateInit2(&raw, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        } else if (deflateReset(&raw) != Z_OK) {
            rawReady = false;
            deflateEnd(&raw);
        }
        if (!rawReady) {
            job.code = eErrInternal;
            return;
        }
        const CDeflateJob::CPart& p = job.parts.at(0);
        if (job.dict && deflateSetDictionary(&raw, job.in.data(), job.dict) != Z_OK) {
            job.code = eErrInternal;
            return;
        }
        // A sync flush adds at most an empty stored block to what deflate
        // bounds a whole stream by.
        uLong bound = deflateBound(&raw, p.size) + 16;
        job.out.resize(bound);
        raw.next_in = const_cast<Bytef*>(p.data);
        raw.avail_in = p.size;
        raw.next_out = job.out.data();
        raw.avail_out = static_cast<uInt>(bound);
        int r = deflate(&raw, job.last ? Z_FINISH : Z_SYNC_FLUSH);
        if ((job.last ? r != Z_STREAM_END : r != Z_OK) || raw.avail_in != 0 || raw.avail_out == 0) {
            job.code = eErrInternal;
            return;
        }
        job.out.resize(bound - raw.avail_out);
        job.outSizes.push_back(static_cast<u32>(job.out.size()));
        job.adler = adler32(adler32(0, nullptr, 0), p.data, p.size);
    } catch (const std::bad_alloc&) {
        job.code = eErrInternal;
    }
}

CDeflatePool::CDeflatePool(u32 count, u32 pieceSize) {
    size_t n = CommitJobsInFlight(count);
    for (size_t i = 0; i < n; ++i) {
        jobs.push_back(std::make_unique<CDeflateJob>());
        // The input's room is made once: a piece never grows it.
        jobs.back()->in.reserve(size_t(kPieceDictionary) + pieceSize + 1);
        free.push_back(jobs.back().get());
    }
    std::reverse(free.begin(), free.end());
    // One worker is no gain over the commit's own thread.
    if (count < 2) return;
    // A system that gives fewer threads gets the jobs run on fewer (on none,
    // the commit runs them itself).
    try {
        for (u32 i = 0; i < count; ++i)
            workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

CDeflatePool::~CDeflatePool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    work.notify_all();
    for (std::thread& t : workers)
        t.join();
}

CDeflateJob* CDeflatePool::Free() {
    if (free.empty()) return nullptr;
    CDeflateJob* job = free.back();
    free.pop_back();
    job->Clear();
    return job;
}

void CDeflatePool::Submit(CDeflateJob* job) {
    if (workers.empty()) {
        own.Run(*job);
        job->done = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued.push_back(job);
    }
    work.notify_one();
}

void CDeflatePool::Wait(CDeflateJob* job) {
    if (workers.empty()) return;
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return job->done; });
}

void CDeflatePool::Recycle(CDeflateJob* job) {
    free.push_back(job);
}

void CDeflatePool::Work() {
    CJobDeflaters mine;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        work.wait(lock, [&] { return stop || !queued.empty(); });
        if (stop) return;
        CDeflateJob* job = queued.front();
        queued.pop_front();
        lock.unlock();
        mine.Run(*job);
        lock.lock();
        job->done = true;
        ready.notify_all();
    }
}

u32 DeflateInPieces(CDeflatePool& pool, u32 wholeSize, u32 pieceSize, const u8* data, uint64_t size,
                    CBlobSink& sink) {
    if (size <= wholeSize) {
        CDeflateJob* job = pool.Free();
        if (!job) return eErrInternal;
        job->parts.push_back({data, static_cast<u32>(size)});
        pool.Submit(job);
        pool.Wait(job);
        u32 code = job->code == 1 ? sink.Emit(job->out.data(), job->outSizes.at(0)) : job->code;
        pool.Recycle(job);
        return code;
    }
    // The zlib header, the pieces as they come back in order, and the
    // Adler-32 of them all.
    u32 code = sink.Emit(kZlibHeader.data(), 2);
    uLong adler = adler32(0, nullptr, 0);
    std::deque<CDeflateJob*> flight;
    uint64_t fed = 0;
    while (code == 1 && (fed < size || !flight.empty())) {
        // As many pieces ahead as there are free jobs: the last one takes
        // what is left, from one byte to a whole piece.
        while (fed < size) {
            CDeflateJob* job = pool.Free();
            if (!job) break;
            const u32 n = static_cast<u32>(std::min<uint64_t>(pieceSize, size - fed));
            const u32 dict = static_cast<u32>(std::min<uint64_t>(kPieceDictionary, fed));
            try {
                job->in.assign(data + fed - dict, data + fed);
            } catch (const std::bad_alloc&) {
                job->code = eErrInternal;
            }
            job->piece = true;
            job->dict = dict;
            job->last = fed + n == size;
            job->parts.push_back({data + fed, n});
            fed += n;
            pool.Submit(job);
            flight.push_back(job);
        }
        CDeflateJob* job = flight.front();
        flight.pop_front();
        pool.Wait(job);
        code = job->code;
        if (code == 1) code = sink.Emit(job->out.data(), static_cast<u32>(job->out.size()));
        adler = adler32_combine(adler, job->adler, static_cast<z_off_t>(job->parts[0].size));
        pool.Recycle(job);
    }
    // What is still in flight is the workers' until it is done.
    for (CDeflateJob* job : flight) {
        pool.Wait(job);
        pool.Recycle(job);
    }
    if (code != 1) return code;
    u8 trailer[4] = {u8(adler >> 24), u8(adler >> 16), u8(adler >> 8), u8(adler)};
    return sink.Emit(trailer, 4);
}
