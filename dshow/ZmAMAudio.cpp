#include "ZmAMAudio.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZmAMFilterSetup.h"
#include "ZmAMPlayer.h"
#include "ZmAudioFrame.h"
#include "ZmAudioOutputConnectable.h"
#include "ZmInputConnectable.h"
#include "ZmLog.h"

namespace {

class ZmAudioInputPin final : public CRendererInputPin {
public:
    ZmAudioInputPin(CBaseRenderer* renderer, HRESULT* result) : CRendererInputPin(renderer, result, u"Input") {}
};

}  // namespace

IUnknown* ZmAMAudio::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* filter = new (std::nothrow) ZmAMAudio(result, &ZmAMModule());
    if (!filter) *result = E_OUTOFMEMORY;
    return filter ? static_cast<IBaseFilter*>(filter) : nullptr;
}

ZmAMAudio::ZmAMAudio(HRESULT* result, ZcModule* module)
    : CBaseRenderer(CLSID_ZmAMAudio, "ZmAMAudio", result, module),
      connectable_(new (std::nothrow) ZmAudioOutputConnectable()) {
    m_pInputPin = new (std::nothrow) ZmAudioInputPin(this, result);
    if (!m_pInputPin && result) *result = E_OUTOFMEMORY;
}

ZmAMAudio::~ZmAMAudio() {
    // The consumer that made it may be gone by now: a frame still held (given back at Stop
    // otherwise) is only deleted.
    delete frame_;
    delete connectable_;
}

HRESULT ZmAMAudio::Stop() {
    HRESULT hr = CBaseRenderer::Stop();
    std::lock_guard<std::mutex> guard(frameLock_);
    // Given back while its consumer is still there: the graph is stopped before the player
    // lets its renderers go.
    if (frame_) {
        ZmInputConnectable* input = connectable_ ? connectable_->connectedTo() : nullptr;
        if (input)
            input->putEmptyFrame(frame_);
        else
            delete frame_;
        frame_ = nullptr;
    }
    return hr;
}

HRESULT ZmAMAudio::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out && iid == IID_IZmRendererFilter) {
        *out = static_cast<IZmRendererFilter*>(&private_);
        AddRef();
        return S_OK;
    }
    return CBaseRenderer::NonDelegatingQueryInterface(iid, out);
}

CBasePin* ZmAMAudio::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

const AMOVIESETUP_FILTER* ZmAMAudio::GetSetupData() { return &g_AudioSetup; }

HRESULT ZmAMAudio::CheckMediaType(const CMediaType* type) {
    if (!(type->formattype == FORMAT_WaveFormatEx)) return E_INVALIDARG;
    if (type->cbFormat < sizeof(WAVEFORMATEX) || !type->pbFormat) return E_FAIL;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    if (wave->wFormatTag != WAVE_FORMAT_PCM) return E_FAIL;
    // Other depths or more channels would play as noise: the graph converts them instead.
    if ((wave->wBitsPerSample != 8 && wave->wBitsPerSample != 16) || wave->nChannels < 1 || wave->nChannels > 2)
        return E_FAIL;
    if (!(type->majortype == MEDIATYPE_Audio)) return E_INVALIDARG;
    return S_OK;
}

HRESULT ZmAMAudio::CompleteConnect(IPin* pin) {
    HRESULT hr = CBaseRenderer::CompleteConnect(pin);
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE type{};
    hr = pin->ConnectionMediaType(&type);
    if (FAILED(hr)) return hr;
    if (type.cbFormat >= sizeof(WAVEFORMATEX) && type.pbFormat && connectable_) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        bytesPerSampleFrame_ = wave->nChannels * wave->wBitsPerSample / 8;
        connectable_->initFormats(wave->wBitsPerSample == 16 ? ZM_SAMPLE_16BIT : ZM_SAMPLE_8BIT,
                                  wave->nChannels == 2 ? ZM_CHANNELS_STEREO : ZM_CHANNELS_MONO,
                                  static_cast<float>(wave->nSamplesPerSec), static_cast<short>(bytesPerSampleFrame_),
                                  ZmFormat::STYLE_QUEUED, 0);
    }
    FreeMediaType(type);
    return S_OK;
}

ZmAudioFrame* ZmAMAudio::fetchFrame() {
    ZmInputConnectable* input = connectable_ ? connectable_->connectedTo() : nullptr;
    if (!input) return nullptr;
    auto* frame = dynamic_cast<ZmAudioFrame*>(input->getEmptyFrame(ZmTime(kFrameWaitSeconds)));
    if (!frame) ZmLog::postTrace("ZmAMAudio:  couldn't get empty frame\n");
    return frame;
}

HRESULT ZmAMAudio::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
    if (!connectable_) return E_FAIL;
    return currentFrame() ? S_OK : E_FAIL;
}

ZmAudioFrame* ZmAMAudio::currentFrame() {
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        if (frame_) return frame_;
    }
    // Waited for without the lock: a flush meanwhile must not wait for the consumer. Only the
    // streaming thread sets the frame, so none came meanwhile.
    ZmAudioFrame* frame = fetchFrame();
    std::lock_guard<std::mutex> guard(frameLock_);
    frame_ = frame;
    return frame_;
}

void ZmAMAudio::OnWaitStart() {
    auto* player = connectable_ ? dynamic_cast<ZmAMPlayer*>(connectable_->getNode()) : nullptr;
    if (player && player->filterGateWait() != ZM_OK) ZmLog::postTrace("ZmAMAudio: OnWaitStart failed filterGateWait()\n");
}

HRESULT ZmAMAudio::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data || bytesPerSampleFrame_ <= 0) return S_OK;
    long remaining = sample->GetActualDataLength();
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    bool timed = SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaEnd));
    while (remaining > 0) {
        if (!currentFrame()) return S_OK;
        std::lock_guard<std::mutex> guard(frameLock_);
        // A frame's time is that of its first sound.
        if (timed && frame_->getFilledCount() == 0) frame_->setTimeStamp(ZmTime(mediaStart * 0.0001));
        long room = (frame_->getCapacity() - frame_->getFilledCount()) * bytesPerSampleFrame_;
        long copied = remaining > room ? room : remaining;
        std::memcpy(frame_->getBuffer() + frame_->getFilledCount() * bytesPerSampleFrame_, data, copied);
        data += copied;
        remaining -= copied;
        frame_->setFilledCount(frame_->getFilledCount() + copied / bytesPerSampleFrame_);
        // Frames go downstream whole: the consumer keeps its device ahead by whole frames,
        // however small the samples that fill them.
        if (frame_->getFilledCount() >= frame_->getCapacity()) handOn();
    }
    return S_OK;
}

void ZmAMAudio::handOn() {
    if (!frame_) return;
    if (frame_->getFilledCount() > 0) {
        connectable_->queueFrame(frame_);
    } else if (ZmInputConnectable* input = connectable_->connectedTo()) {
        input->putEmptyFrame(frame_);
    }
    frame_ = nullptr;
}

HRESULT ZmAMAudio::BeginFlush() {
    {
        // What was filled before a seek is not part of what comes after it.
        std::lock_guard<std::mutex> guard(frameLock_);
        if (frame_) frame_->setFilledCount(0);
    }
    return CBaseRenderer::BeginFlush();
}

HRESULT ZmAMAudio::EndOfStream() {
    {
        CAutoLock guard(interfaceLock_);
        if (state_ == State_Stopped) return S_OK;
    }
    {
        // The last part of the stream goes down before its end is told.
        std::lock_guard<std::mutex> guard(frameLock_);
        if (connectable_) handOn();
    }
    if (state_ == State_Running && connectable_ && connectable_->connectedTo())
        connectable_->connectedTo()->notifyEndOfMedia();
    return CBaseRenderer::EndOfStream();
}

HRESULT ZmAMAudio::GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out) {
    if (!connectable_) return E_OUTOFMEMORY;
    if (!name || !out) return E_POINTER;
    connectable_->initConnectable(player);
    *name = strdup("Audio");
    *out = connectable_;
    return S_OK;
}
