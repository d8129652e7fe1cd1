#include "ZpLogEcho.h"

#include "ZpEnvSwitch.h"

namespace {

ZpEnvSwitch& echo()
{
    static ZpEnvSwitch theSwitch("HALVORN_LOG_STDERR");
    return theSwitch;
}

// Read at start-up, while the process has one thread.
[[maybe_unused]] const bool gSeeded = ZpLogEcho::isOn() || true;

} // namespace

bool ZpLogEcho::isOn() { return echo().isOn(); }

bool ZpLogEcho::set(bool on) { return echo().set(on); }

bool ZpLogEcho::reload() { return echo().reload(); }
