#pragma once

#include <atomic>

// A yes-or-no setting of the environment: on when the variable is set and not "0". It is
// read once, at the first question, so that threads asking never read the environment
// while another thread changes it; tests turn it over with set or read it again.
class ZpEnvSwitch {
public:
    explicit constexpr ZpEnvSwitch(const char* name) : mName(name) {}
    ZpEnvSwitch(const ZpEnvSwitch&) = delete;
    ZpEnvSwitch& operator=(const ZpEnvSwitch&) = delete;

    bool isOn();
    // Turns the switch for every thread and answers the previous setting.
    bool set(bool on);
    // Reads the variable again and answers the new setting; only while no other thread asks.
    bool reload();

private:
    bool variable() const;

    const char* mName;
    // -1 until the variable was read, then 0 or 1.
    std::atomic<int> mState{-1};
};
