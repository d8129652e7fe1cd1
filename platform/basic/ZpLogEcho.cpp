#include "ZpLogEcho.h"

#include <atomic>
#include <cstdlib>

namespace {

// -1 until HALVORN_LOG_STDERR was read, then 0 or 1.
std::atomic<int> gEcho{-1};

int variable()
{
    const char* echo = std::getenv("HALVORN_LOG_STDERR");
    return (!echo || !*echo || (echo[0] == '0' && !echo[1])) ? 0 : 1;
}

// Read at start-up, while the process has one thread.
[[maybe_unused]] const bool gSeeded = ZpLogEcho::isOn() || true;

} // namespace

bool ZpLogEcho::isOn()
{
    int echo = gEcho.load(std::memory_order_acquire);
    if (echo < 0) {
        int unread = -1;
        echo = variable();
        if (!gEcho.compare_exchange_strong(unread, echo, std::memory_order_acq_rel))
            echo = unread;
    }
    return echo == 1;
}

bool ZpLogEcho::set(bool on)
{
    isOn();  // seeded, so the exchange answers 0 or 1
    return gEcho.exchange(on ? 1 : 0, std::memory_order_acq_rel) == 1;
}

bool ZpLogEcho::reload()
{
    gEcho.store(variable(), std::memory_order_release);
    return isOn();
}
