#pragma once
// The machine's monotonic clock: a device's pace unless its owner installs another.
#include "ZdsDirectSound.h"

class ZdsSteadyClock final : public ZdsDeviceClock {
public:
    double seconds() override;
    bool followsRealTime() override;
};
