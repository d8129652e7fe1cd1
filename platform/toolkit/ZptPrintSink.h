#pragma once
// Receiver of formatted text pieces (see ZptSystemInfo::describe).

class ZptPrintSink {
public:
    virtual ~ZptPrintSink() = default;
    // One piece of text in printf form.
    virtual void print(const char* format, ...) = 0;
};
