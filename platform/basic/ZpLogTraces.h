#pragma once

class ZpEnvSwitch;

// Whether the user asked to see trace lines: HALVORN_TRACE set and not "0", read at
// start-up. The player's log and the dashboard's console show traces only then.
class ZpLogTraces {
public:
    static bool isOn();
    // The switch itself, for tests.
    static ZpEnvSwitch& traces();
};
