#include "BusyBackground.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace halvorn {

namespace {

// The child: only calls that are safe after a fork from a program with threads.
[[noreturn]] void spin(pid_t parent, unsigned bound) {
    // Dies with the thread that made it, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    // Holds none of the test's files: a pipe a runner reads to its end is not kept open.
    ::close_range(0, ~0u, 0);
    // And ends by itself at the latest after its bound.
    ::signal(SIGALRM, SIG_DFL);
    sigset_t alarm;
    ::sigemptyset(&alarm);
    ::sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    ::alarm(bound);
    volatile unsigned long turns = 0;
    for (;;) turns = turns + 1;
}

}  // namespace

BusyBackground::BusyBackground(int workers, std::chrono::seconds bound) {
    if (workers <= 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    unsigned const seconds = static_cast<unsigned>(std::max<long long>(1, bound.count()));
    pid_t const self = ::getpid();
    for (int i = 0; i < workers; ++i) {
        pid_t const child = ::fork();
        if (child == 0) spin(self, seconds);
        if (child < 0) {
            std::fprintf(stderr, "BusyBackground: fork failed: %s\n", std::strerror(errno));
            break;
        }
        workers_.push_back(child);
    }
}

BusyBackground::~BusyBackground() { end(); }

void BusyBackground::end() {
    for (pid_t child : workers_) ::kill(child, SIGKILL);
    for (pid_t child : workers_) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    workers_.clear();
}

std::unique_ptr<BusyBackground> BusyBackground::fromEnvironment() {
    char const* asked = std::getenv("HALVORN_TEST_BUSY");
    if (asked == nullptr || *asked == 0) return nullptr;
    std::string const text = asked;
    if (text == "cores") return std::make_unique<BusyBackground>(0);
    char* end = nullptr;
    long const count = std::strtol(asked, &end, 10);
    if (end == asked || *end != 0 || count < 0 || count > 1024) {
        std::fprintf(stderr, "HALVORN_TEST_BUSY='%s' is neither a count of workers (0 to 1024) nor 'cores'\n", asked);
        std::exit(2);
    }
    return count > 0 ? std::make_unique<BusyBackground>(static_cast<int>(count)) : nullptr;
}

}  // namespace halvorn
