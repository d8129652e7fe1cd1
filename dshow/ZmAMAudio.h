#pragma once
// The audio renderer filter: takes 8- or 16-bit PCM of one or two channels and fills the
// frames its output connectable's consumer hands out, each whole before it goes down (the
// last one at the end of the stream), splitting samples larger than a frame's room. It draws
// at once whenever a frame is free: the consumer sets the pace.
#include <mutex>

#include "CBaseRenderer.h"
#include "CRendererInputPin.h"
#include "ZmRendererFilter.h"

class ZcModule;
class ZmAudioFrame;
class ZmAudioOutputConnectable;

class ZmAMAudio : public CBaseRenderer {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    ZmAMAudio(HRESULT* result, ZcModule* module);
    ~ZmAMAudio() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Also gives the frame being filled back to the consumer.
    HRESULT Stop() override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType*) override { return S_OK; }
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    // Empties the frame being filled: what comes after a seek starts a frame of its own.
    HRESULT BeginFlush() override;
    void OnWaitStart() override;

    HRESULT GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out);
    ZmAudioOutputConnectable* Connectable() const { return connectable_; }

    // How long a free frame is waited for.
    static constexpr double kFrameWaitSeconds = 3.0;

private:
    class Private : public IZmRendererFilter {
    public:
        explicit Private(ZmAMAudio* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out) override {
            return owner_->GetOutputConnectable(player, name, out);
        }

    private:
        ZmAMAudio* owner_;
    };

    ZmAudioFrame* fetchFrame();
    // The frame being filled, or a new one (waited for); null when none came.
    ZmAudioFrame* currentFrame();
    // Queues the frame being filled (an empty one goes back); under the frame lock.
    void handOn();

    Private private_{this};

protected:
    ZmAudioOutputConnectable* connectable_ = nullptr;
    // Guards frame_ between the streaming thread and a flush from the graph's control.
    std::mutex frameLock_;
    ZmAudioFrame* frame_ = nullptr;
    long bytesPerSampleFrame_ = 0;
};
