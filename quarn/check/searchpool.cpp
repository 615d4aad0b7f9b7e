// The search pool's threads: the walk fills batches and queues them, the
// workers search them in any order, and the walk enters those at the head of
// the queue that are done, so that the strings keep the order of the walk.
#include "searchpool.h"

#include "platform.h"

CScanPool::CScanPool(CFoundStore* store) : store(store) {
    u32 cores = PlatformProcessorCount();
    workers = cores > 1 ? (cores < kScanMaxWorkers ? cores : kScanMaxWorkers) : 0;
    for (u32 i = 0; i < workers; ++i) {
        try {
            threads[i] = std::thread(&CScanPool::Work, this);
        } catch (...) { // fewer workers, or none: the files are scanned all the same
            workers = i;
            break;
        }
    }
}

CScanPool::~CScanPool() {
    Finish();
    while (spare) {
        CBatch* b = spare;
        spare = b->next;
        delete b;
    }
}

void CScanPool::Add(const CSharedString& path, int quoted) {
    if (!workers) {
        ScanHere(path, quoted);
        return;
    }
    if (!filling) {
        filling = NewBatch();
        if (!filling) { // no memory for a batch: this file is scanned here, in turn
            std::unique_lock<std::mutex> lock(mutex);
            EnterDone(lock, true);
            lock.unlock();
            ScanHere(path, quoted);
            return;
        }
    }
    CBatch& b = *filling;
    b.paths[b.count] = path; // the workers only read its text
    b.quoted[b.count] = quoted;
    if (++b.count == kScanBatchFiles) Submit();
}

void CScanPool::Finish() {
    if (!workers) return;
    Submit();
    std::unique_lock<std::mutex> lock(mutex);
    closing = true;
    wake.notify_all();
    EnterDone(lock, true);
    lock.unlock();
    for (u32 i = 0; i < workers; ++i)
        threads[i].join();
    workers = 0;
}

void CScanPool::ScanHere(const CSharedString& path, int quoted) {
    if (IsExcluded(path)) return;
    hits.Clear();
    hits.SetFile(path);
    ReadHits(path, quoted, buffer, hits);
    EnterHits(hits);
}

CScanPool::CBatch* CScanPool::NewBatch() {
    if (CBatch* b = spare) {
        spare = b->next;
        return b;
    }
    try {
        return new CBatch;
    } catch (...) {
        return nullptr;
    }
}

// The batch being filled goes to the workers.
void CScanPool::Submit() {
    if (!filling) return;
    CBatch* b = filling;
    filling = nullptr;
    std::unique_lock<std::mutex> lock(mutex);
    try {
        queue.push_back(b);
    } catch (...) { // no room in the queue: this batch is scanned here, in turn
        EnterDone(lock, true);
        lock.unlock();
        Scan(*b, buffer);
        EnterHits(b->hits);
        Recycle(b);
        return;
    }
    wake.notify_one();
    EnterDone(lock, false);
    // A walk that outruns the workers waits for them: each batch in
    // flight holds its paths and its strings, so there are never more
    // than a few a worker.
    while (queue.size() > kScanQueuedPerWorker * workers) {
        waiting = true;
        done.wait(lock);
        waiting = false;
        EnterDone(lock, false);
    }
}

void CScanPool::Recycle(CBatch* b) {
    // Its paths go when they are replaced, the strings the map did not
    // take when a worker clears the hits.
    b->count = 0;
    b->done = false;
    b->next = spare;
    spare = b;
}

// Enters the batches done at the head of the queue; with all, waits for
// every one. Called with the lock held.
void CScanPool::EnterDone(std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
        if (queue.empty()) return;
        if (!queue.front()->done) {
            if (!all) return;
            waiting = true;
            done.wait(lock);
            waiting = false;
            continue;
        }
        CBatch* b = queue.front();
        queue.pop_front();
        --next;
        lock.unlock(); // no worker touches a batch that is done
        EnterHits(b->hits);
        Recycle(b);
        lock.lock();
    }
}

void CScanPool::Scan(CBatch& b, CScanBuffer& buffer) {
    b.hits.Clear();
    for (int i = 0; i < b.count; ++i) {
        if (IsExcluded(b.paths[i])) continue;
        b.hits.SetFile(b.paths[i]);
        ReadHits(b.paths[i], b.quoted[i], buffer, b.hits);
    }
}

void CScanPool::Work() {
    CScanBuffer own;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return next < queue.size() || closing; });
        if (next >= queue.size()) return;
        CBatch* b = queue[next++];
        lock.unlock();
        Scan(*b, own);
        lock.lock();
        b->done = true;
        if (waiting && b == queue.front()) done.notify_one();
    }
}
