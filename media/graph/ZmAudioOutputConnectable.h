#pragma once
// A player's sound output, fed by the audio renderer filter. In the queued style filled
// frames wait in the connectable's own queue until the consumer takes them; otherwise each
// goes straight to the connected input.
#include "ZmAudioFormat.h"
#include "ZmOutputConnectable.h"

class ZmAudioFrame;
class ZmQueue;

class ZmAudioOutputConnectable : public ZmOutputConnectable {
public:
    ZmAudioOutputConnectable();
    ZmAudioOutputConnectable(const ZmAudioOutputConnectable&) = delete;
    ZmAudioOutputConnectable& operator=(const ZmAudioOutputConnectable&) = delete;
    // Queued frames go back to the connected input, which made them; without an input
    // they are deleted.
    ~ZmAudioOutputConnectable() override;

    ZmResult initFormats(ZmSampleFormat_s sampleFormat, ZmAudioChannels_s channels, float rate,
                         short bytesPerSampleFrame, ZmFormat::StreamStyle style, char streaming);
    // Records the owner and makes the own format from the values initFormats recorded.
    void initConnectable(ZmNode* node);

    // 1 when format is audio and equals the own format in sample format, channels, rate and
    // style (the format is then agreed); 833 otherwise.
    ZmResult setFormat(ZmFormat* format) override;
    // The own format once agreed, otherwise null.
    ZmFormat* getFormat() override;
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override;
    // Queued style: every queued frame goes back to the connected input.
    void flush() override;

    // 513, keeping the first input, when one is already connected.
    ZmResult connectTo(ZmInputConnectable* input) override;
    ZmInputConnectable* connectedTo() override;
    // 513: not supported.
    ZmResult setSuggestedFrameRate(float rate) override;
    void setActive(char active) override;
    char isActive() override;
    // Null.
    ZmFrame* getFrameForTime(ZmTime start, ZmTime end, ZmTime timeout) override;
    // Queued style: the oldest queued frame, taken without waiting; time and timeout are not
    // used. Otherwise null.
    ZmFrame* getFrameForTime(ZmTime time, ZmTime timeout) override;

    // 513 when the frame has nowhere to go (no input connected in the direct style).
    ZmResult queueFrame(ZmAudioFrame* frame);
    short getBytesPerSample() const { return bytesPerSampleFrame_; }

private:
    ZmFrame* takeQueued();

    ZmNode* node_ = nullptr;
    char active_ = 0;
    ZmSampleFormat_s sampleFormat_ = ZM_SAMPLE_16BIT;
    ZmAudioChannels_s channels_ = ZM_CHANNELS_STEREO;
    float samplingRate_ = ZmAudioFormat::kDefaultRate;
    short bytesPerSampleFrame_ = 0;
    ZmFormat::StreamStyle streamStyle_ = ZmFormat::STYLE_DIRECT;
    char streaming_ = 0;
    ZmQueue* frames_;
    char formatAgreed_ = 0;
    ZmAudioFormat* ownFormat_ = nullptr;
    ZmInputConnectable* input_ = nullptr;
};
