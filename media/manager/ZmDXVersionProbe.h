#pragma once
// What the installed system software offers the media core: the DirectX level (DirectSound
// 3D needs 0x300 or more), the Windows platform (1 the 95 family, 2 the NT family, 0 not
// supported) and whether a DirectShow filter graph can be made. Worked out once per probe
// object; GetDXAndWin32Version answers from the process's one.
#include <cstdint>
#include <mutex>

class ZmDXVersionProbe {
public:
    struct Answer {
        unsigned long dxVersion = 0;
        unsigned long platform = 0;
        unsigned long directShow = 0;
    };

    // The first caller probes while the others wait; all get the cached answer.
    Answer get();
    // How many times the system was examined (0 or 1).
    int probeCount() const;

private:
    static Answer probe();

    mutable std::mutex lock_;
    bool probed_ = false;
    int probeCount_ = 0;
    Answer answer_;
};

extern "C" __attribute__((visibility("default"))) void GetDXAndWin32Version(
    unsigned long* dxVersion, unsigned long* platform, unsigned long* directShow);
