#pragma once
// A fixed set of threads that run numbered tasks together with the calling thread. Which
// thread runs which task varies; callers make tasks independent of each other.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ZxTileWorkers {
public:
    // threads counts the calling thread: 1 starts no thread at all.
    explicit ZxTileWorkers(int threads);
    ~ZxTileWorkers();
    ZxTileWorkers(const ZxTileWorkers&) = delete;
    ZxTileWorkers& operator=(const ZxTileWorkers&) = delete;

    int threads() const { return int(workers_.size()) + 1; }
    // Runs task(index, thread) for every index below count; thread is 0 .. threads() - 1.
    void run(size_t count, const std::function<void(size_t, int)>& task);

private:
    void work(int thread);
    void drain(int thread);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t, int)>* task_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    int busy_ = 0;
    unsigned generation_ = 0;
    bool stopping_ = false;
};
