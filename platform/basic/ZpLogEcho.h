#pragma once

// Whether the log echoes every line to stderr: one switch for the whole process. It starts
// as HALVORN_LOG_STDERR was at start-up (set and not "0"); the environment is read once,
// so that posting threads never read it while another thread changes it.
class ZpLogEcho {
public:
    static bool isOn();
    // Turns the echo on or off for every thread (tests capture the log this way) and
    // answers the previous setting.
    static bool set(bool on);
    // Reads HALVORN_LOG_STDERR again and answers the new setting; only while no other
    // thread posts.
    static bool reload();
};
