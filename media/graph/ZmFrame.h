#pragma once
// Decoded media passed from a producer to the consumer that made the frame.
class ZmFrame {
public:
    ZmFrame() = default;
    virtual ~ZmFrame();

    char getFlag() const { return flag_; }
    void setFlag(char flag) { flag_ = flag; }

protected:
    char flag_ = 0;
};
