#pragma once
// A filter that presents samples on the graph clock. For each sample ShouldDrawSampleNow
// decides: S_OK renders at once, S_FALSE drops it, E_FAIL waits until the clock reaches the
// sample's start (between OnWaitStart and OnWaitEnd). While paused a sample waits for Run;
// stop and flush release it. The end of the stream is reported to the graph as EC_COMPLETE
// once the filter runs.
#include <atomic>

#include "CAMEvent.h"
#include "CBaseFilter.h"
#include "CMediaType.h"

class CRendererInputPin;

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(const CLSID& clsid, const char* name, HRESULT* result, ZcModule* module = nullptr);
    ~CBaseRenderer() override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    virtual void OnRenderStart(IMediaSample*) {}
    virtual void OnRenderEnd(IMediaSample*) {}
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnWaitStart() {}
    virtual void OnWaitEnd() {}
    virtual void PrepareRender() {}

    // From the input pin, on the streaming thread.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT SendEndOfStream();
    HRESULT Render(IMediaSample* sample);

    // The clock's stream time now (clock time minus the run's start); false without a clock.
    bool StreamTime(REFERENCE_TIME* now);
    CCritSec* RendererLock() { return &rendererLock_; }
    bool IsEndOfStream() const { return eos_; }
    bool IsEndOfStreamDelivered() const { return eosDelivered_; }

protected:
    CCritSec interfaceLock_;
    CCritSec rendererLock_;
    CRendererInputPin* m_pInputPin = nullptr;  // owned
    IMediaSample* m_pMediaSample = nullptr;
    std::atomic<bool> eos_{false};
    bool eosDelivered_ = false;
    std::atomic<bool> abort_{false};
    std::atomic<bool> firstSampleSeen_{false};
    CAMEvent renderEvent_;
};
