#pragma once
// Files are read and searched on every core while the walk goes on, handed
// over in batches so that the threads meet once for many files; what they
// hold is entered in the order the files were listed, so the first
// occurrence of a string is the one a scan file by file would find. With one
// core the files are scanned as they come.
#include "foundstore.h"
#include "quarn_limits.h"
#include "search.h"
#include "sharedstring.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

class CScanPool {
  public:
    // The strings go to store, when given, else to g_FoundStrings.
    explicit CScanPool(CFoundStore* store = nullptr);
    CScanPool(const CScanPool&) = delete;
    CScanPool& operator=(const CScanPool&) = delete;
    ~CScanPool();

    // Searches the file at path (unless it is excluded), quoted as ReadHits takes it.
    void Add(const CSharedString& path, int quoted);
    // Every file added is entered; the workers end.
    void Finish();

  private:
    struct CBatch {
        CSharedString paths[kScanBatchFiles];
        int quoted[kScanBatchFiles] = {};
        int count = 0;
        bool done = false;
        CHits hits;
        CBatch* next = nullptr; // in the list of spare batches
    };

    void ScanHere(const CSharedString& path, int quoted);
    CBatch* NewBatch();
    void Submit();
    void Recycle(CBatch* b);
    void EnterDone(std::unique_lock<std::mutex>& lock, bool all);
    static void Scan(CBatch& b, CScanBuffer& buffer);
    void Work();
    void EnterHits(CHits& h) {
        if (store)
            h.Enter(*store);
        else
            h.Enter();
    }

    u32 workers = 0;
    std::thread threads[kScanMaxWorkers];
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<CBatch*> queue; // in the order of the walk, up to the first not entered
    size_t next = 0;           // the first batch no worker has taken
    bool closing = false;
    bool waiting = false;      // the walk waits for the batch at the head
    CBatch* filling = nullptr; // the batch the walk fills, not yet queued
    CBatch* spare = nullptr;   // batches entered, for reuse
    CScanBuffer buffer;        // for the files that the walk scans itself
    CHits hits;
    CFoundStore* store;
};
