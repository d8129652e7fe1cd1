#include "ZpLogTraces.h"

#include "ZpEnvSwitch.h"

namespace {

// Read at start-up, while the process has one thread.
[[maybe_unused]] const bool gSeeded = ZpLogTraces::isOn() || true;

} // namespace

ZpEnvSwitch& ZpLogTraces::traces()
{
    static ZpEnvSwitch theSwitch("HALVORN_TRACE");
    return theSwitch;
}

bool ZpLogTraces::isOn() { return traces().isOn(); }
