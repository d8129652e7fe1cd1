#include "CMpegLayer3Decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "CBaseInputPin.h"
#include "CBaseOutputPin.h"
#include "ZdsFfmpeg.h"
#include "ZpLog.h"

namespace {

// Only once the decoder found the libraries loaded.
const ZdsFfmpeg& av() { return *ZdsFfmpeg::loaded(); }

class CMp3InputPin final : public CBaseInputPin {
public:
    CMp3InputPin(CMpegLayer3Decoder* filter, CCritSec* lock)
        : CBaseInputPin("Layer-3 input", filter, lock, nullptr, u"XForm In"), decoder_(filter) {}
    HRESULT CheckMediaType(const CMediaType* type) override { return decoder_->CheckInputType(type); }
    HRESULT CompleteConnect(IPin*) override { return decoder_->OpenDecoder(&mt_); }
    HRESULT BreakConnect() override {
        decoder_->CloseDecoder();
        return CBaseInputPin::BreakConnect();
    }
    HRESULT Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        return hr == S_OK ? decoder_->Decode(sample) : hr;
    }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CMpegLayer3Decoder* decoder_;
};

class CMp3OutputPin final : public CBaseOutputPin {
public:
    CMp3OutputPin(CMpegLayer3Decoder* filter, CCritSec* lock)
        : CBaseOutputPin("Layer-3 output", filter, lock, nullptr, u"XForm Out"), decoder_(filter) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        CMediaType own;
        return decoder_->OutputType(&own) && own == *type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        return position == 0 && decoder_->OutputType(type) ? S_OK : VFW_S_NO_MORE_ITEMS;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES wanted{std::max(4L, request->cBuffers), std::max(32768L, request->cbBuffer), 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }

private:
    CMpegLayer3Decoder* decoder_;
};

}  // namespace

class CMpegLayer3Decoder::Impl {
public:
    CMp3InputPin* input = nullptr;
    CMp3OutputPin* output = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int channels = 0;
    int rate = 0;
    std::vector<uint8_t> pcm;
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};

    ~Impl() {
        if (ZdsFfmpeg::loaded()) av().av_channel_layout_uninit(&swrLayout);
        delete input;
        delete output;
    }
};

HRESULT CMp3InputPin::EndOfStream() {
    if (flushing_) return S_FALSE;
    decoder_->Drain();
    auto* output = static_cast<CBaseOutputPin*>(decoder_->GetPin(1));
    return output->IsConnected() ? output->DeliverEndOfStream() : S_OK;
}

HRESULT CMp3InputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    auto* output = static_cast<CBaseOutputPin*>(decoder_->GetPin(1));
    return output->IsConnected() ? output->DeliverBeginFlush() : S_OK;
}

HRESULT CMp3InputPin::EndFlush() {
    auto* output = static_cast<CBaseOutputPin*>(decoder_->GetPin(1));
    HRESULT hr = output->IsConnected() ? output->DeliverEndFlush() : S_OK;
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CMp3InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    auto* output = static_cast<CBaseOutputPin*>(decoder_->GetPin(1));
    return output->IsConnected() ? output->DeliverNewSegment(start, stop, rate) : S_OK;
}

IUnknown* CMpegLayer3Decoder::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* decoder = new (std::nothrow) CMpegLayer3Decoder();
    if (!decoder || !decoder->impl_ || !decoder->impl_->input || !decoder->impl_->output) {
        delete decoder;
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = S_OK;
    return static_cast<IBaseFilter*>(decoder);
}

CMpegLayer3Decoder::CMpegLayer3Decoder()
    : CBaseFilter("MPEG layer-3 decoder", &filterLock_, CLSID_MPEGLayer3Decoder), impl_(new (std::nothrow) Impl) {
    if (impl_) {
        impl_->input = new (std::nothrow) CMp3InputPin(this, &filterLock_);
        impl_->output = new (std::nothrow) CMp3OutputPin(this, &filterLock_);
    }
}

CMpegLayer3Decoder::~CMpegLayer3Decoder() { CloseDecoder(); }

CBasePin* CMpegLayer3Decoder::GetPin(int n) {
    if (n == 0) return impl_->input;
    return n == 1 ? impl_->output : nullptr;
}

HRESULT CMpegLayer3Decoder::CheckInputType(const CMediaType* type) {
    if (!(type->majortype == MEDIATYPE_Audio) || !(type->formattype == FORMAT_WaveFormatEx) ||
        type->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    if (wave->wFormatTag != WAVE_FORMAT_MPEGLAYER3 || wave->nChannels < 1 || wave->nSamplesPerSec < 1 ||
        wave->nSamplesPerSec > 48000)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpegLayer3Decoder::OpenDecoder(const CMediaType* type) {
    CloseDecoder();
    if (!ZdsFfmpeg::get()) return E_FAIL;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    const AVCodec* codec = av().avcodec_find_decoder(AV_CODEC_ID_MP3);
    impl_->codec = codec ? av().avcodec_alloc_context3(codec) : nullptr;
    impl_->packet = av().av_packet_alloc();
    impl_->frame = av().av_frame_alloc();
    if (!impl_->codec || !impl_->packet || !impl_->frame) return E_OUTOFMEMORY;
    impl_->codec->sample_rate = static_cast<int>(wave->nSamplesPerSec);
    av().av_channel_layout_default(&impl_->codec->ch_layout, wave->nChannels);
    impl_->codec->thread_count = 1;
    if (av().avcodec_open2(impl_->codec, codec, nullptr) < 0) {
        ZpLog::postWarn(0, "Movie: the layer-3 decoder cannot start");
        return E_FAIL;
    }
    impl_->channels = std::min<int>(wave->nChannels, 2);
    impl_->rate = static_cast<int>(wave->nSamplesPerSec);
    return S_OK;
}

void CMpegLayer3Decoder::CloseDecoder() {
    // Without the libraries nothing of theirs was made.
    if (!impl_ || !ZdsFfmpeg::loaded()) return;
    av().swr_free(&impl_->swr);
    av().av_frame_free(&impl_->frame);
    av().av_packet_free(&impl_->packet);
    av().avcodec_free_context(&impl_->codec);
    impl_->channels = 0;
}

bool CMpegLayer3Decoder::OutputType(CMediaType* type) {
    if (!impl_->input->IsConnected() || impl_->channels == 0) return false;
    *type = CMediaType(MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wave) return false;
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = static_cast<WORD>(impl_->channels);
    wave->nSamplesPerSec = static_cast<DWORD>(impl_->rate);
    wave->wBitsPerSample = 16;
    wave->nBlockAlign = static_cast<WORD>(impl_->channels * 2);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    type->SetSampleSize(wave->nBlockAlign);
    return true;
}

namespace {

// Converts and delivers the frames the decoder has ready.
HRESULT deliverFrames(CMpegLayer3Decoder::Impl& impl, REFERENCE_TIME& start) {
    while (av().avcodec_receive_frame(impl.codec, impl.frame) >= 0) {
        AVFrame* frame = impl.frame;
        if (frame->nb_samples < 1 || frame->sample_rate < 1 || frame->ch_layout.nb_channels < 1) {
            av().av_frame_unref(frame);
            continue;
        }
        // Damaged layer-3 data may change the sound format midway: the converter follows.
        if (impl.swr && (frame->format != impl.swrFormat || frame->sample_rate != impl.swrRate ||
                         av().av_channel_layout_compare(&frame->ch_layout, &impl.swrLayout) != 0))
            av().swr_free(&impl.swr);
        if (!impl.swr) {
            AVChannelLayout outLayout;
            av().av_channel_layout_default(&outLayout, impl.channels);
            if (av().swr_alloc_set_opts2(&impl.swr, &outLayout, AV_SAMPLE_FMT_S16, impl.rate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                av().swr_init(impl.swr) < 0) {
                av().swr_free(&impl.swr);
                av().av_frame_unref(frame);
                return E_FAIL;
            }
            impl.swrFormat = frame->format;
            impl.swrRate = frame->sample_rate;
            av().av_channel_layout_uninit(&impl.swrLayout);
            av().av_channel_layout_copy(&impl.swrLayout, &frame->ch_layout);
        }
        int room = av().swr_get_out_samples(impl.swr, frame->nb_samples);
        impl.pcm.resize(static_cast<size_t>(std::max(room, 0)) * impl.channels * 2);
        uint8_t* target = impl.pcm.data();
        int converted = room > 0 ? av().swr_convert(impl.swr, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                               frame->nb_samples)
                                 : 0;
        REFERENCE_TIME duration = frame->nb_samples * 10000000LL / std::max(1, frame->sample_rate);
        av().av_frame_unref(frame);
        size_t bytes = static_cast<size_t>(std::max(converted, 0)) * impl.channels * 2;
        size_t offset = 0;
        while (offset < bytes) {
            IMediaSample* sample = nullptr;
            HRESULT hr = impl.output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            size_t length = std::min(bytes - offset, static_cast<size_t>(sample->GetSize()));
            std::memcpy(data, impl.pcm.data() + offset, length);
            sample->SetActualDataLength(static_cast<long>(length));
            REFERENCE_TIME partStart = start + static_cast<REFERENCE_TIME>(duration * (double(offset) / bytes));
            REFERENCE_TIME partEnd = start + static_cast<REFERENCE_TIME>(duration * (double(offset + length) / bytes));
            sample->SetTime(&partStart, &partEnd);
            LONGLONG mediaStart = partStart / 1000;
            LONGLONG mediaEnd = partEnd / 1000;
            sample->SetMediaTime(&mediaStart, &mediaEnd);
            hr = impl.output->Deliver(sample);
            sample->Release();
            if (hr != S_OK) return hr;
            offset += length;
        }
        start += duration;
    }
    return S_OK;
}

}  // namespace

HRESULT CMpegLayer3Decoder::Decode(IMediaSample* sample) {
    if (!impl_->codec || !impl_->output->IsConnected()) return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    sample->GetTime(&start, &end);
    impl_->packet->data = data;
    impl_->packet->size = static_cast<int>(length);
    int error = av().avcodec_send_packet(impl_->codec, impl_->packet);
    impl_->packet->data = nullptr;
    impl_->packet->size = 0;
    if (error < 0 && error != AVERROR(EAGAIN)) {
        ZpLog::postWarn(0, "Movie: a damaged layer-3 packet was skipped");
        return S_OK;
    }
    return deliverFrames(*impl_, start);
}

HRESULT CMpegLayer3Decoder::Drain() {
    if (!impl_->codec || !impl_->output->IsConnected()) return S_OK;
    av().avcodec_send_packet(impl_->codec, nullptr);
    REFERENCE_TIME start = 0;
    HRESULT hr = deliverFrames(*impl_, start);
    av().avcodec_flush_buffers(impl_->codec);
    return hr;
}
