#pragma once
// Real sound through libasound2's "default" device, in periods of about 10 ms. Writes block
// at the card's pace; an underrun is recovered from and the write goes on.
#include <memory>
#include <string>

#include "ZdsSink.h"

struct _snd_pcm;

class ZdsAlsaSink : public ZdsSink {
public:
    // Null, with the reason, when the device cannot be opened or set up.
    static std::unique_ptr<ZdsAlsaSink> open(std::string& reason);
    ~ZdsAlsaSink() override;

    bool pacesItself() const override;
    size_t periodFrames() const override;
    void write(const int16_t* frames, size_t count) override;

private:
    ZdsAlsaSink(_snd_pcm* pcm, size_t periodFrames);

    _snd_pcm* pcm_;
    size_t periodFrames_;
    bool failed_ = false;
};
