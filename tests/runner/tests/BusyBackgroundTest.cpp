// The busy background behind a test: its children spin, and none outlives its owner, its
// end or its bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusyBackground.h"

namespace {

using Clock = std::chrono::steady_clock;

// Processor time a process has used, in clock ticks; -1 once it is gone or a zombie.
long long ticksOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The name in parentheses may hold spaces: the fields start after its last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") return -1;
    std::string skip;
    for (int i = 0; i < 10; ++i) fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// Waits, at most limit, for done().
template <typename Done>
bool within(std::chrono::seconds limit, Done done) {
    auto const deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether the child has ended (left for its owner to reap: it is not reaped here).
bool ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

TEST(BusyBackground, ItsWorkersSpinUntilItEnds) {
    halvorn::BusyBackground busy(2);
    std::vector<pid_t> const workers = busy.workers();
    ASSERT_EQ(workers.size(), 2u);
    for (pid_t worker : workers) {
        long long const first = ticksOf(worker);
        ASSERT_GE(first, 0) << worker;
        EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return ticksOf(worker) > first + 5; })) << worker;
    }
    busy.end();
    EXPECT_TRUE(busy.workers().empty());
    for (pid_t worker : workers) EXPECT_EQ(::kill(worker, 0), -1) << worker << " is still there";
}

TEST(BusyBackground, AWorkerEndsItselfAfterItsBound) {
    halvorn::BusyBackground busy(1, std::chrono::seconds(1));
    ASSERT_EQ(busy.workers().size(), 1u);
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return ended(busy.workers()[0]); }));
}

// The test killed in the middle: its workers go with it.
TEST(BusyBackground, NoWorkerOutlivesItsOwner) {
    // Orphans come to this process, which can then tell when they end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t const owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        ::close(pipe[0]);
        halvorn::BusyBackground busy(3);
        for (pid_t worker : busy.workers()) (void)!::write(pipe[1], &worker, sizeof worker);
        ::close(pipe[1]);
        for (;;) ::pause();  // until killed
    }
    ::close(pipe[1]);
    std::vector<pid_t> workers;
    pid_t worker = 0;
    while (::read(pipe[0], &worker, sizeof worker) == static_cast<ssize_t>(sizeof worker)) workers.push_back(worker);
    ::close(pipe[0]);
    ASSERT_EQ(workers.size(), 3u);
    ::kill(owner, SIGKILL);
    ASSERT_EQ(::waitpid(owner, nullptr, 0), owner);
    for (pid_t orphan : workers) {
        EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return ended(orphan); })) << orphan << " outlived its owner";
        ::waitpid(orphan, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
