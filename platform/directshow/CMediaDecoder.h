#pragma once
// The demultiplexing decoder Render puts behind a file source: reads the file through
// FFmpeg and offers one output pin per stream it can decode. It answers the seeking calls
// for the graph: positions in media time, and in frames when the file has pictures at a
// known rate.
#include <atomic>
#include <string>
#include <vector>

#include "CBaseFilter.h"
#include "ZdsMediaReader.h"

class CBasePin;
class CDecoderOutputPin;

class CMediaDecoder : public CBaseFilter, public IMediaSeeking, public IZdsLooping {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    ~CMediaDecoder() override;

    HRESULT QueryInterface(REFIID iid, void** out) override { return NonDelegatingQueryInterface(iid, out); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Reads the file behind the upstream source; false when it holds nothing decodable.
    HRESULT OpenFrom(IPin* sourcePin);
    void Close();
    const std::string& Path() const { return path_; }

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    HRESULT SetLooping(BOOL loop) override;

    // Where streaming starts and how fast, in media time.
    REFERENCE_TIME StartPosition();
    double Rate();
    // The media's length while its streams loop, 0 while they end.
    REFERENCE_TIME LapLength() const;
    // The clock's stream time while the filter runs; false otherwise.
    bool StreamTime(REFERENCE_TIME* now);

private:
    CMediaDecoder();
    double frameRate() const;
    // Into media time; false for an unknown format.
    bool toMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) const;
    bool fromMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) const;

    CCritSec filterLock_;
    CBasePin* input_ = nullptr;
    std::vector<CDecoderOutputPin*> outputs_;
    std::vector<CDecoderOutputPin*> retired_;
    std::string path_;
    ZdsMediaReader::FileInfo info_;
    GUID timeFormat_ = TIME_FORMAT_MEDIA_TIME;
    REFERENCE_TIME position_ = 0;
    double rate_ = 1.0;
    std::atomic<bool> looping_{false};
};
