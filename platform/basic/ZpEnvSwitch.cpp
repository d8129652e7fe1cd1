/*
 * Settles a switch from its variable at the first question and answers from one atomic afterwards.
 */
#include "ZpEnvSwitch.h"

#include <cstdlib>

bool ZpEnvSwitch::variable() const
{
    const char* value = std::getenv(mName);
    // Set but empty is off; "00" is on.
    return value && *value && !(value[0] == '0' && !value[1]);
}

bool ZpEnvSwitch::isOn()
{
    int state = mState.load(std::memory_order_acquire);
    if (state < 0) {
        int unread = -1;
        state = variable() ? 1 : 0;
        // When another thread settled it first, unread now holds that thread's answer.
        if (!mState.compare_exchange_strong(unread, state, std::memory_order_acq_rel))
            state = unread;
    }
    return state == 1;
}

bool ZpEnvSwitch::set(bool on)
{
    isOn();  // read first, so the exchange answers 0 or 1
    return mState.exchange(on ? 1 : 0, std::memory_order_acq_rel) == 1;
}

bool ZpEnvSwitch::reload()
{
    mState.store(variable() ? 1 : 0, std::memory_order_release);
    return isOn();
}
