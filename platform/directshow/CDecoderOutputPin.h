#pragma once
// One decoded stream of the media decoder, pushed by a streaming thread of its own from the
// moment the filter leaves the stopped state. Pictures go out as bottom-up RGB24 rows padded
// to 4 bytes, sound as 16-bit PCM; layer-3 sound may also go out compressed. While the decoder
// loops, the stream goes on from its start at its end, the next lap opened and its first units
// decoded while the one before plays.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CBaseOutputPin.h"
#include "ZdsMediaReader.h"

class CMediaDecoder;

class CDecoderOutputPin : public CBaseOutputPin {
public:
    CDecoderOutputPin(CMediaDecoder* decoder, CCritSec* lock, const ZdsMediaReader::StreamInfo& stream,
                      const char16_t* name);
    ~CDecoderOutputPin() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Flushes downstream and goes on from position at rate (the filter's seek).
    void Restart(REFERENCE_TIME position, double rate);
    const ZdsMediaReader::StreamInfo& Stream() const { return stream_; }

    // Bytes of one sound sample buffer.
    static constexpr long kAudioBufferBytes = 32768;
    // How many halvings of a picture's size are offered after its own.
    static constexpr int kSmallerSizes = 8;

private:
    // One pass through the stream: its reader and the units it decoded ahead.
    struct Lap {
        struct Held {
            std::vector<uint8_t> bytes;
            int64_t start;
            int64_t duration;
        };
        std::unique_ptr<ZdsMediaReader> reader;
        std::vector<Held> held;
        // Nothing came after the held units.
        bool ended = false;
    };

    void startThread(REFERENCE_TIME position, double rate);
    void stopThread();
    void stream(REFERENCE_TIME position, double rate);
    std::unique_ptr<ZdsMediaReader> openReader();
    // Opens a reader from the start and decodes its first units; false when it cannot open.
    bool prepareLap(Lap& lap);
    // Where in media time (laps included) the lap after one ending at end starts.
    REFERENCE_TIME nextLapStart(REFERENCE_TIME end, REFERENCE_TIME length, REFERENCE_TIME position, double rate);
    // before: the media time of the laps played before the unit's.
    bool send(const ZdsMediaReader::Unit& unit, REFERENCE_TIME before, REFERENCE_TIME position, double rate,
              bool& discontinuity);
    bool compressed() const;
    // The connection's picture size (the stream's own before one is made).
    void pictureSize(int* width, int* height) const;

    CMediaDecoder* decoder_;
    ZdsMediaReader::StreamInfo stream_;
    std::vector<CMediaType> types_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};
