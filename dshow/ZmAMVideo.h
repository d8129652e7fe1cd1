#pragma once
// The video renderer filter: takes bottom-up RGB24 pictures and copies each, row by row,
// into a frame of its output connectable's consumer, which it queues with the picture's
// times.
#include <mutex>

#include "CBaseVideoRenderer.h"
#include "CMediaType.h"
#include "ZmRendererFilter.h"

class ZcModule;
class ZmVideoFrame;
class ZmVideoOutputConnectable;

class ZmAMVideo : public CBaseVideoRenderer {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    ZmAMVideo(HRESULT* result, ZcModule* module);
    ~ZmAMVideo() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT SendEndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT Stop() override;
    void OnWaitStart() override;

    HRESULT GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out);
    ZmVideoOutputConnectable* Connectable() const { return connectable_; }

    static constexpr double kFrameWaitSeconds = 0.2;
    static constexpr long kLargestPictureSide = 2048;

private:
    class Private : public IZmRendererFilter {
    public:
        explicit Private(ZmAMVideo* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out) override {
            return owner_->GetOutputConnectable(player, name, out);
        }

    private:
        ZmAMVideo* owner_;
    };

    Private private_{this};

protected:
    CMediaType agreed_;
    long width_ = 0;
    long height_ = 0;
    ZmVideoOutputConnectable* connectable_ = nullptr;
    ZmVideoFrame* frame_ = nullptr;

private:
    // The newest picture dropped for being late while none after it was drawn: the last
    // picture of a stream is shown at its end even when it came late.
    void keepLate(IMediaSample* sample);
    IMediaSample* takeLate();
    std::mutex lateLock_;
    IMediaSample* late_ = nullptr;
};
