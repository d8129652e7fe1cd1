/*
 * Shares out task indices from one counter among the caller and the worker threads. run publishes
 * a batch and raises the generation, drain takes indices until none are left, and workers report
 * back through busy_. The fields hold a single batch, so calls to run must not overlap.
 */
#include "ZxTileWorkers.h"

ZxTileWorkers::ZxTileWorkers(int threads)
{
    for (int i = 1; i < threads; ++i)
        workers_.emplace_back([this, i] { work(i); });
}

ZxTileWorkers::~ZxTileWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void ZxTileWorkers::drain(int thread)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
        size_t index = next_++;
        // The lock covers only the taking of an index, so tasks run in parallel.
        lock.unlock();
        (*task_)(index, thread);
        lock.lock();
    }
}

void ZxTileWorkers::run(size_t count, const std::function<void(size_t, int)>& task)
{
    if (workers_.empty()) {
        for (size_t i = 0; i < count; ++i)
            task(i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        busy_ = int(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // task_ points at the caller's function, so run waits until the workers have left drain, not
    // merely until the indices are used up.
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void ZxTileWorkers::work(int thread)
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // seen keeps a worker from joining the same batch twice.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
        }
        drain(thread);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0)
            done_.notify_one();
    }
}
