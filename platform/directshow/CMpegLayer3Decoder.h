#pragma once
// The layer-3 sound decoder filter: takes compressed MPEG layer-3 audio and passes on 16-bit
// PCM of at most two channels, on the streaming thread that delivers to it.
#include <memory>

#include "CBaseFilter.h"
#include "CMediaType.h"

class CBaseInputPin;
class CBaseOutputPin;
struct AVCodecContext;

class CMpegLayer3Decoder : public CBaseFilter {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    ~CMpegLayer3Decoder() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    HRESULT CheckInputType(const CMediaType* type);
    HRESULT OpenDecoder(const CMediaType* type);
    void CloseDecoder();
    HRESULT Decode(IMediaSample* sample);
    HRESULT Drain();
    // The PCM type the output offers for the connected input; false before one is agreed.
    bool OutputType(CMediaType* type);

    class Impl;

private:
    CMpegLayer3Decoder();

    CCritSec filterLock_;
    std::unique_ptr<Impl> impl_;
};
