#pragma once
// The one thread that moves every download's bytes: http and https through one libcurl
// multi handle, file: by reading in blocks. A transfer whose reader lags kMostUnread bytes
// behind is paused until a read resumes it.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ZuTransfer;
struct ZuCurlLibrary;

class ZuTransferWorker {
public:
    static ZuTransferWorker& instance();
    ~ZuTransferWorker();
    ZuTransferWorker(const ZuTransferWorker&) = delete;
    ZuTransferWorker& operator=(const ZuTransferWorker&) = delete;

    // Any thread; the work happens in order on the worker.
    void start(std::shared_ptr<ZuTransfer> transfer);
    // Drops the transfer wherever it is; its end is the canceller's to report.
    void cancel(std::shared_ptr<ZuTransfer> transfer);
    void resume(std::shared_ptr<ZuTransfer> transfer);
    // Transfers the worker still moves (tests: nothing is left behind).
    size_t runningCount() const;

private:
    enum class Command { Start, Cancel, Resume };
    struct Running;

    ZuTransferWorker();
    void push(Command command, std::shared_ptr<ZuTransfer> transfer);
    void run();
    void begin(const std::shared_ptr<ZuTransfer>& transfer);
    void beginHttp(Running& running);
    void beginFile(Running& running);
    Running* find(const std::shared_ptr<ZuTransfer>& transfer);
    void drop(Running* running);
    // Reads a block of each file transfer that may go on; true when one may read more now.
    bool stepFiles();
    // silent: the transfer was ended for its silence (checkSilence), not by libcurl.
    void finishHttp(Running& running, int code, bool silent = false);
    // Ends the http transfers silent for their timeout; true when any http transfer runs.
    bool checkSilence();
    // Wakes the worker's wait; the wait ends at a wake-up, a transfer's bytes or the time.
    void wake();
    void wait(int milliseconds);

    mutable std::mutex mMutex;
    std::deque<std::pair<Command, std::shared_ptr<ZuTransfer>>> mCommands;
    bool mQuit = false;
    size_t mRunningCount = 0;
    // Null without libcurl: then only files move, and the worker waits on mWake.
    const ZuCurlLibrary* mCurl = nullptr;
    void* mMulti = nullptr;
    std::condition_variable mWake;
    bool mWoken = false;
    // Worker thread only.
    std::vector<std::unique_ptr<Running>> mRunning;
    std::thread mThread;
};
