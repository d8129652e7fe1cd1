#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <vector>

namespace halvorn {

// A machine kept busy behind a test: child processes that do nothing but spin, so that a
// test's threads compete for every core as on a loaded machine. Each child is killed when
// its owner ends it, when the thread that started it dies (whatever killed the test), and by
// itself once its bound has passed; it holds none of the test's files, so nothing waits on it.
// Made and ended on the test program's main thread.
class BusyBackground {
public:
    // workers <= 0: one per online core.
    explicit BusyBackground(int workers = 0, std::chrono::seconds bound = std::chrono::seconds(900));
    ~BusyBackground();
    BusyBackground(BusyBackground const&) = delete;
    BusyBackground& operator=(BusyBackground const&) = delete;

    // The children still running; each is the id of a process.
    std::vector<pid_t> const& workers() const { return workers_; }
    // Kills and reaps every child now.
    void end();

    // The background HALVORN_TEST_BUSY asks for: that many spinning children ("cores": one
    // per core), or none when it is unset or 0.
    static std::unique_ptr<BusyBackground> fromEnvironment();

private:
    std::vector<pid_t> workers_;
};

}  // namespace halvorn
