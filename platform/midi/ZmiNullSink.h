#pragma once
// The "null" output: plays nothing and records every message and tempo with its time in
// the process's machine record, where tests read it.
#include "ZmiSink.h"

class ZmiNullSink final : public ZmiSink {
public:
    void message(double time, uint32_t message) override;
    void tempo(double time, uint32_t microsPerQuarter) override;
};
