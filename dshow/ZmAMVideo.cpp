/*
 * Checks, paces and copies decoded RGB24 pictures into frames that belong to a downstream
 * consumer. A connection settles the type first: SetMediaType stores it and CompleteConnect turns
 * it into the size and format the connectable announces. For each picture, ShouldDrawSampleNow
 * then secures an empty frame and DoRenderSample fills, stamps and queues it, after which the
 * filter no longer holds it. A picture judged late is kept aside under its own lock and drawn by
 * SendEndOfStream if nothing newer replaced it; flushing and stopping discard it.
 */
#include "ZmAMVideo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CRendererInputPin.h"
#include "ZmAMFilterSetup.h"
#include "ZmAMPlayer.h"
#include "ZmInputConnectable.h"
#include "ZmLog.h"
#include "ZmVideoFrame.h"
#include "ZmVideoOutputConnectable.h"

namespace {

class ZmVideoInputPin final : public CRendererInputPin {
public:
    ZmVideoInputPin(CBaseRenderer* renderer, HRESULT* result) : CRendererInputPin(renderer, result, u"Input") {}
};

// Wider than what is finally accepted: an RGB32 type passes here and fails later on its bit count.
// The difference shows in the code returned, E_INVALIDARG for a foreign subtype and E_FAIL for a
// wrong depth.
bool isRgbSubtype(const GUID& subtype) {
    for (const GUID* known : {&MEDIASUBTYPE_RGB1, &MEDIASUBTYPE_RGB4, &MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_RGB555,
                              &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32})
        if (*known == subtype) return true;
    return false;
}

}  // namespace

IUnknown* ZmAMVideo::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* filter = new (std::nothrow) ZmAMVideo(result, &ZmAMModule());
    if (!filter) *result = E_OUTOFMEMORY;
    // The pointer is the IUnknown reached through IBaseFilter, so a caller that wants the class
    // back has to cast through IBaseFilter too. No reference is taken for the caller.
    return filter ? static_cast<IBaseFilter*>(filter) : nullptr;
}

ZmAMVideo::ZmAMVideo(HRESULT* result, ZcModule* module)
    : CBaseVideoRenderer(CLSID_ZmAMVideo, "ZmAMVideo", result, module),
      connectable_(new (std::nothrow) ZmVideoOutputConnectable()) {
    m_pInputPin = new (std::nothrow) ZmVideoInputPin(this, result);
    // The result pointer may be null. A connectable that could not be allocated is not reported
    // here but by GetOutputConnectable, and the other methods check for it.
    if (!m_pInputPin && result) *result = E_OUTOFMEMORY;
}

ZmAMVideo::~ZmAMVideo() {
    if (IMediaSample* late = takeLate()) late->Release();
    ZmLog::postTrace("ZmAMVideo: frames drawn %ld, dropped %ld, average render time %lld\n", m_cFramesDrawn,
                     m_cFramesDropped, static_cast<long long>(AverageRenderTime()));
    if (frame_ && connectable_ && connectable_->connectedTo()) connectable_->connectedTo()->putEmptyFrame(frame_);
    delete connectable_;
}

HRESULT ZmAMVideo::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out && iid == IID_IZmRendererFilter) {
        *out = static_cast<IZmRendererFilter*>(&private_);
        // The reference is counted on the filter itself: private_ is a member and forwards AddRef
        // and Release to its owner.
        AddRef();
        return S_OK;
    }
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid, out);
}

CBasePin* ZmAMVideo::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

const AMOVIESETUP_FILTER* ZmAMVideo::GetSetupData() { return &g_VideoSetup; }

HRESULT ZmAMVideo::CheckMediaType(const CMediaType* type) {
    if (!(type->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
    if (type->cbFormat < sizeof(VIDEOINFOHEADER) || !type->pbFormat) return E_FAIL;
    if (!(type->majortype == MEDIATYPE_Video)) return E_INVALIDARG;
    if (!isRgbSubtype(type->subtype)) return E_INVALIDARG;
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    long height = header.biHeight < 0 ? -static_cast<long>(header.biHeight) : header.biHeight;
    // Rows are padded to 4 bytes: 99 pixels take 297 bytes, padded to 300, so a 99 x 75 picture
    // must state 22500 bytes, or 0 for unstated.
    DWORD computed = static_cast<DWORD>(zdsDibRowBytes(header.biWidth, header.biBitCount) * height);
    if (header.biWidth < 1 || height < 1 || header.biCompression != BI_RGB || header.biBitCount != 24 ||
        header.biPlanes != 1 || (header.biSizeImage != 0 && header.biSizeImage != computed) ||
        header.biSize != sizeof(BITMAPINFOHEADER))
        return E_FAIL;
    // Pictures end as textures, and no back-end keeps a side longer: larger ones are taken
    // scaled down by the decoder, not copied whole at every stage and scaled at the end.
    if (header.biWidth > kLargestPictureSide || height > kLargestPictureSide) return E_FAIL;
    return S_OK;
}

HRESULT ZmAMVideo::SetMediaType(const CMediaType* type) {
    // The type is kept because CompleteConnect reads the picture size from it.
    CAutoLock guard(interfaceLock_);
    agreed_ = *type;
    return S_OK;
}

HRESULT ZmAMVideo::CompleteConnect(IPin* pin) {
    CAutoLock guard(interfaceLock_);
    HRESULT hr = CBaseVideoRenderer::CompleteConnect(pin);
    if (FAILED(hr)) return hr;
    // Relies on SetMediaType having stored a type that CheckMediaType passed; that check is what
    // guarantees a format block long enough for this header.
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(agreed_.pbFormat)->bmiHeader;
    width_ = header.biWidth;
    height_ = header.biHeight < 0 ? -static_cast<long>(header.biHeight) : header.biHeight;
    if (connectable_)
        connectable_->initFormats(static_cast<short>(width_), static_cast<short>(height_), ZM_PIXEL_FORMAT_RGB24,
                                  ZmFormat::STYLE_DIRECT);
    ZmLog::postTrace("ZmAMVideo: agreed upon format\n");
    return S_OK;
}

// Takes the base class's decision and makes sure a frame is at hand before the picture is due.
// S_FALSE is treated as late, and the sample is kept; any other answer lets go of the one kept
// before. Failing to get a frame turns the decision into E_FAIL.
HRESULT ZmAMVideo::ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!connectable_) return E_FAIL;
    HRESULT decision = CBaseVideoRenderer::ShouldDrawSampleNow(sample, start, end);
    if (decision == S_FALSE) {
        keepLate(sample);
    } else if (IMediaSample* late = takeLate()) {
        // This one is drawn now or at its time.
        late->Release();
    }
    if (decision == E_FAIL) return decision;
    ZmInputConnectable* input = connectable_->connectedTo();
    if (!frame_ && input) {
        // Waits up to 0.2 s. If the consumer has nothing free by then, the connectable is told to
        // drop a frame and the second request does not wait at all.
        frame_ = dynamic_cast<ZmVideoFrame*>(input->getEmptyFrame(ZmTime(kFrameWaitSeconds)));
        if (!frame_) {
            ZmLog::postTrace("ZmAMVideo:  dropping frame to make empty\n");
            connectable_->dropFrame();
            frame_ = dynamic_cast<ZmVideoFrame*>(input->getEmptyFrame(ZmTime::zero()));
        }
        if (!frame_) {
            ZmLog::postTrace("ZmAMVideo: ShouldDrawSampleNow, couldn't get a frame\n");
            return E_FAIL;
        }
    }
    return decision;
}

// The first picture goes down without passing ShouldDrawSampleNow, so DoRenderSample has to be
// able to fetch a frame by itself.
void ZmAMVideo::OnReceiveFirstSample(IMediaSample* sample) { DoRenderSample(sample); }

void ZmAMVideo::OnWaitStart() {
    auto* player = connectable_ ? dynamic_cast<ZmAMPlayer*>(connectable_->getNode()) : nullptr;
    if (player && player->filterGateWait() != ZM_OK) ZmLog::postTrace("ZmAMVideo: OnWaitStart failed filterGateWait()\n");
}

// Each early exit returns S_OK, so a picture that cannot be copied is skipped without stopping the
// stream; a frame already fetched stays in frame_ for the next one.
HRESULT ZmAMVideo::DoRenderSample(IMediaSample* sample) {
    ZmInputConnectable* input = connectable_ ? connectable_->connectedTo() : nullptr;
    if (!input) return S_OK;
    if (!frame_ && !(frame_ = dynamic_cast<ZmVideoFrame*>(input->getEmptyFrame(ZmTime(kFrameWaitSeconds)))))
        return S_OK;
    BYTE* data = nullptr;
    long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length <= 0) return S_OK;
    frame_->lock();
    unsigned char* pixels = frame_->getPixelData();
    if (!pixels) {
        frame_->unlock();
        return S_OK;
    }
    // The sample's rows are padded to 4 bytes, the frame's are not: copy row by row, never
    // past the end of either.
    long frameRow = static_cast<long>(frame_->getWidth()) * 3;
    long sampleRow = zdsDibRowBytes(width_, 24);
    long rows = std::min<long>(height_, frame_->getHeight());
    long rowBytes = std::min(frameRow, width_ * 3);
    // With 99 x 75 pictures a frame row is 297 bytes and a sample row 300. A sample of 12000 bytes
    // gives 40 rows: row 39 ends at 11997, row 40 would end at 12297 and is not copied.
    for (long r = 0; r < rows && r * sampleRow + rowBytes <= length; ++r)
        std::memcpy(pixels + r * frameRow, data + r * sampleRow, rowBytes);
    frame_->unlock();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    if (FAILED(sample->GetTime(&start, &end))) start = end = 0;
    // A looping stream's times run on through its laps: the frame carries the time within
    // the clip, in 100-microsecond units on the sample.
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    // Media times count 0.0001 s and stream times 0.0000001 s, so 25000 of the first and 25000000
    // of the second both mean 2.5 s.
    const bool inClip = SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaEnd));
    frame_->setMediaStartTime(inClip ? ZmTime(mediaStart * 1e-4) : ZmTime(start * 1e-7));
    frame_->setMediaEndTime(inClip ? ZmTime(mediaEnd * 1e-4) : end ? ZmTime(end * 1e-7) : ZmTime::zero());
    frame_->setMediaTimeIsValid(1);
    frame_->setPresentationTime(inClip ? ZmTime(mediaStart * 1e-4) : ZmTime(start * 1e-7));
    // Compared with S_OK because the answer for no is S_FALSE, which is a success code as well.
    frame_->setFlag(sample->IsDiscontinuity() == S_OK);
    connectable_->queueFrame(frame_);
    // The queued frame is no longer this filter's; keeping the pointer would let the next picture
    // overwrite it.
    frame_ = nullptr;
    return S_OK;
}

HRESULT ZmAMVideo::SendEndOfStream() {
    CAutoLock guard(interfaceLock_);
    if (IsEndOfStream() && !IsEndOfStreamDelivered()) {
        // Drawn before the consumer is told of the end, and straight through DoRenderSample, since
        // a second timing decision would only find it late again. The condition around it keeps
        // this from happening twice for one end of stream.
        if (IMediaSample* late = takeLate()) {
            DoRenderSample(late);
            late->Release();
        }
        if (connectable_ && connectable_->connectedTo()) connectable_->connectedTo()->notifyEndOfMedia();
    }
    return CBaseVideoRenderer::SendEndOfStream();
}

HRESULT ZmAMVideo::BeginFlush() {
    // A picture from before a seek must not turn up at the end of what follows it.
    if (IMediaSample* late = takeLate()) late->Release();
    return CBaseVideoRenderer::BeginFlush();
}

HRESULT ZmAMVideo::Stop() {
    if (IMediaSample* late = takeLate()) late->Release();
    return CBaseVideoRenderer::Stop();
}

void ZmAMVideo::keepLate(IMediaSample* sample) {
    // The caller releases its sample after delivery, so a reference of our own is needed.
    sample->AddRef();
    IMediaSample* previous;
    {
        std::lock_guard<std::mutex> guard(lateLock_);
        previous = late_;
        late_ = sample;
    }
    // Released outside the lock, which then covers nothing but the exchange of pointers.
    if (previous) previous->Release();
}

// Hands the reference over with the pointer: whoever gets a non-null sample must release it.
// Clearing late_ under the same lock means two callers cannot both get it.
IMediaSample* ZmAMVideo::takeLate() {
    std::lock_guard<std::mutex> guard(lateLock_);
    IMediaSample* late = late_;
    late_ = nullptr;
    return late;
}

HRESULT ZmAMVideo::GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out) {
    if (!connectable_) return E_OUTOFMEMORY;
    if (!name || !out) return E_POINTER;
    // The checks above leave the outputs untouched on failure. On success the name is a malloc
    // copy for the caller to free, while the connectable stays the filter's.
    connectable_->initConnectable(player);
    *name = strdup("Video");
    *out = connectable_;
    return S_OK;
}
