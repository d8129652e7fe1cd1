/*
 * Turns layer-3 packets into timed 16-bit PCM through the FFmpeg libraries. Connecting the input
 * pin opens the decoder, which gives the output pin a type to offer; breaking that connection
 * closes it. A received sample goes through Decode, which works out its place in media time, then
 * through deliverFrames, which converts, trims, splits and passes on the sound. Both pins and the
 * codec state live in Impl, owned by the filter. End of stream, flushes and new segments are
 * handed on through the output pin while it is connected.
 */
#include "CMpegLayer3Decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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

// Ties the connection's life to the decoder's: CompleteConnect opens it with the agreed type, and
// a failure there is returned as the result of the connection step. BreakConnect closes it before
// the base class lets the connection go.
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
    // The base class judges the sample first. A result other than S_OK goes straight back to the
    // caller and the data does not reach the codec.
    HRESULT Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        return hr == S_OK ? decoder_->Decode(sample) : hr;
    }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    // Not owned. The filter owns this pin through Impl, so the pointer holds for as long as the
    // pin exists.
    CMpegLayer3Decoder* decoder_;
};

// Offers exactly one type, the one OutputType builds from the open decoder, and accepts only a
// type equal to it. Without an open decoder there is nothing to offer and every proposal is
// refused.
class CMp3OutputPin final : public CBaseOutputPin {
public:
    CMp3OutputPin(CMpegLayer3Decoder* filter, CCritSec* lock)
        : CBaseOutputPin("Layer-3 output", filter, lock, nullptr, u"XForm Out"), decoder_(filter) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        CMediaType own;
        return decoder_->OutputType(&own) && own == *type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        // VFW_S_NO_MORE_ITEMS is a success code, so a caller must compare with S_OK before using
        // type. Position 0 also answers this way while no input is agreed.
        return position == 0 && decoder_->OutputType(type) ? S_OK : VFW_S_NO_MORE_ITEMS;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // The request may raise the numbers but not lower them: at least 4 buffers of 32768 bytes.
        // A 1152-sample stereo frame needs 1152 * 4 = 4608 bytes and so fits in one buffer.
        ALLOCATOR_PROPERTIES wanted{std::max(4L, request->cBuffers), std::max(32768L, request->cbBuffer), 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }

private:
    CMpegLayer3Decoder* decoder_;
};

}  // namespace

// State shared by the filter, its pins and deliverFrames. The codec objects are released by
// CloseDecoder, which the filter's destructor runs before this object is destroyed; the pins and
// swrLayout are released here.
class CMpegLayer3Decoder::Impl {
public:
    CMp3InputPin* input = nullptr;
    CMp3OutputPin* output = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Output channels, 1 or 2 once the decoder is open. Zero means not ready, and OutputType
    // relies on that.
    int channels = 0;
    int rate = 0;
    // Scratch space for one converted frame, kept between frames so that its memory is reused.
    std::vector<uint8_t> pcm;
    // The input format, rate and layout swr was built for. They mean something only while swr is
    // set.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};

    ~Impl() {
        // swrLayout can hold something only if the libraries were loaded, and av() may not be
        // called otherwise.
        if (ZdsFfmpeg::loaded()) av().av_channel_layout_uninit(&swrLayout);
        delete input;
        delete output;
    }
};

HRESULT CMp3InputPin::EndOfStream() {
    if (flushing_) return S_FALSE;
    // The codec may still hold frames. They have to go out before the end of stream is announced,
    // or the tail of the sound would arrive after it.
    decoder_->Drain();
    auto* output = static_cast<CBaseOutputPin*>(decoder_->GetPin(1));
    return output->IsConnected() ? output->DeliverEndOfStream() : S_OK;
}

HRESULT CMp3InputPin::BeginFlush() {
    // The flush begins on this pin before it is passed on, and EndFlush runs the other way round,
    // so this pin's flush encloses the one downstream.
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
    // The base class is told first because Decode later asks this pin for the segment's start and
    // rate.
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
    // The constructor cannot report failure, so each nothrow allocation is checked here. Deleting
    // a half-made filter works: CloseDecoder accepts a null impl_, and the pins are deleted
    // whether set or null.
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

// Pin 0 is the input and pin 1 the output. The input pin's stream calls count on 1 being the
// output when they cast the result.
CBasePin* CMpegLayer3Decoder::GetPin(int n) {
    if (n == 0) return impl_->input;
    return n == 1 ? impl_->output : nullptr;
}

HRESULT CMpegLayer3Decoder::CheckInputType(const CMediaType* type) {
    // The size is tested before pbFormat is read as a WAVEFORMATEX. OpenDecoder makes the same
    // cast without testing again, so it must be given a type that passed here.
    if (!(type->majortype == MEDIATYPE_Audio) || !(type->formattype == FORMAT_WaveFormatEx) ||
        type->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    // The format tag decides, not the subtype. More than two channels are let through, since
    // OpenDecoder limits the output to two.
    if (wave->wFormatTag != WAVE_FORMAT_MPEGLAYER3 || wave->nChannels < 1 || wave->nSamplesPerSec < 1 ||
        wave->nSamplesPerSec > 48000)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMpegLayer3Decoder::OpenDecoder(const CMediaType* type) {
    // Releases what an earlier connection or a failed opening left, as the pointers below are
    // simply overwritten.
    CloseDecoder();
    if (!ZdsFfmpeg::get()) return E_FAIL;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    const AVCodec* codec = av().avcodec_find_decoder(AV_CODEC_ID_MP3);
    impl_->codec = codec ? av().avcodec_alloc_context3(codec) : nullptr;
    impl_->packet = av().av_packet_alloc();
    impl_->frame = av().av_frame_alloc();
    // Whatever was made stays in impl_ for the next CloseDecoder, so the error returns free
    // nothing themselves.
    if (!impl_->codec || !impl_->packet || !impl_->frame) return E_OUTOFMEMORY;
    impl_->codec->sample_rate = static_cast<int>(wave->nSamplesPerSec);
    av().av_channel_layout_default(&impl_->codec->ch_layout, wave->nChannels);
    // One thread keeps the decoding on the thread that calls it.
    impl_->codec->thread_count = 1;
    if (av().avcodec_open2(impl_->codec, codec, nullptr) < 0) {
        ZpLog::postWarn(0, "the MP3 sound decoder cannot start");
        return E_FAIL;
    }
    // Set last, after the codec has opened, because a non-zero channel count is what lets
    // OutputType offer a type.
    impl_->channels = std::min<int>(wave->nChannels, 2);
    impl_->rate = static_cast<int>(wave->nSamplesPerSec);
    return S_OK;
}

void CMpegLayer3Decoder::CloseDecoder() {
    // Without the libraries nothing of theirs was made.
    if (!impl_ || !ZdsFfmpeg::loaded()) return;
    // The free functions accept null and set the pointers to null, so closing twice does no harm.
    // OpenDecoder, BreakConnect and the destructor can each call this without asking whether a
    // decoder is open.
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
    // Two bytes for each channel's sample: stereo at 44100 gives a block of 4 bytes and 176400
    // bytes a second.
    wave->nBlockAlign = static_cast<WORD>(impl_->channels * 2);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    type->SetSampleSize(wave->nBlockAlign);
    return true;
}

namespace {

// Where a packet's decoded sound lies and which of it is kept, in media time (100-ns units,
// before the rate): the packet's time begins at its first sample; what lies before the
// segment's start (the encoder's delay, a seek's lead-in) or after the packet's end (the
// encoder's padding) is no sound of the clip.
struct Span {
    // Moves on by each frame's length, so several frames from one packet follow one another.
    REFERENCE_TIME at = 0;
    // The two extreme values mean no limit: samplesBefore answers 0 for the lowest and the full
    // count for the highest, so a default Span keeps everything.
    REFERENCE_TIME keepFrom = INT64_MIN;
    REFERENCE_TIME keepTo = INT64_MAX;
    double rate = 1.0;  // times of the samples sent on are media times divided by it
    REFERENCE_TIME segmentStart = 0;
};

// The samples of count at rate from at whose time lies before limit.
int samplesBefore(REFERENCE_TIME limit, REFERENCE_TIME at, int count, int rate) {
    // The extreme limits are answered before the subtraction below, which could overflow with
    // them.
    if (limit == INT64_MIN || limit <= at) return 0;
    if (limit == INT64_MAX) return count;
    // Rounds to the nearest sample because times are cut to 100 ns. 1152 samples at 44100 last
    // 261224 units, which come back as 1151.998 samples; cutting that down would lose one.
    const long long samples = std::llround(static_cast<double>(limit - at) * rate / 1e7);
    return static_cast<int>(std::clamp<long long>(samples, 0, count));
}

// Converts and delivers the frames the decoder has ready.
HRESULT deliverFrames(CMpegLayer3Decoder::Impl& impl, Span& span) {
    while (av().avcodec_receive_frame(impl.codec, impl.frame) >= 0) {
        AVFrame* frame = impl.frame;
        // An empty frame has nothing to send, and a zero rate would be divided by further down.
        if (frame->nb_samples < 1 || frame->sample_rate < 1 || frame->ch_layout.nb_channels < 1) {
            av().av_frame_unref(frame);
            continue;
        }
        // Damaged layer-3 data may change the sound format midway: the converter follows.
        if (impl.swr && (frame->format != impl.swrFormat || frame->sample_rate != impl.swrRate ||
                         av().av_channel_layout_compare(&frame->ch_layout, &impl.swrLayout) != 0))
            av().swr_free(&impl.swr);
        // Built from a decoded frame, not from the connection type, since the frame tells the real
        // sample format, rate and layout. The output side stays as agreed with the connected pin.
        if (!impl.swr) {
            AVChannelLayout outLayout;
            av().av_channel_layout_default(&outLayout, impl.channels);
            if (av().swr_alloc_set_opts2(&impl.swr, &outLayout, AV_SAMPLE_FMT_S16, impl.rate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                av().swr_init(impl.swr) < 0) {
                // A converter that failed to start must not stay in impl.swr, where the next frame
                // would take it for a ready one.
                av().swr_free(&impl.swr);
                av().av_frame_unref(frame);
                return E_FAIL;
            }
            impl.swrFormat = frame->format;
            impl.swrRate = frame->sample_rate;
            av().av_channel_layout_uninit(&impl.swrLayout);
            av().av_channel_layout_copy(&impl.swrLayout, &frame->ch_layout);
        }
        // Copied out because av_frame_unref below resets the frame's fields while these values are
        // still needed.
        const int count = frame->nb_samples;
        const int frameRate = frame->sample_rate;
        const REFERENCE_TIME at = span.at;
        const REFERENCE_TIME duration = count * 10000000LL / frameRate;
        span.at += duration;
        // The frame's samples kept, counted from its first.
        const int first = samplesBefore(span.keepFrom, at, count, frameRate);
        // Not below first, so a frame wholly outside the kept span gives an empty range instead of
        // a negative one. A frame starting 100000 units before keepFrom at 44100 loses its first
        // 441 samples.
        const int last = std::max(first, samplesBefore(span.keepTo, at, count, frameRate));
        // An upper bound for the output, counting what the converter still holds. The buffer is
        // sized by it, and swr_convert returns the true number.
        int room = av().swr_get_out_samples(impl.swr, count);
        impl.pcm.resize(static_cast<size_t>(std::max(room, 0)) * impl.channels * 2);
        uint8_t* target = impl.pcm.data();
        // The whole frame is converted, trimmed parts included, so the converter sees unbroken
        // sound. The trimming is done on its output.
        int converted = room > 0 ? av().swr_convert(impl.swr, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                               count)
                                 : 0;
        av().av_frame_unref(frame);
        // The converter keeps the rate: its samples are the frame's.
        const int keptFirst = std::min(std::max(converted, 0), static_cast<int>(int64_t(first) * impl.rate / frameRate));
        // Positions in the frame are scaled to the output rate and held within what was converted:
        // at 22050 in and 44100 out, sample 576 becomes 1152. A conversion error counts as no
        // samples.
        const int keptLast = std::min(std::max(converted, 0), static_cast<int>(int64_t(last) * impl.rate / frameRate));
        const size_t frameBytes = static_cast<size_t>(impl.channels) * 2;
        const size_t begin = static_cast<size_t>(keptFirst) * frameBytes;
        const size_t bytes = static_cast<size_t>(std::max(0, keptLast - keptFirst)) * frameBytes;
        const REFERENCE_TIME keptAt = at + int64_t(keptFirst) * 10000000LL / impl.rate;
        const REFERENCE_TIME keptLength = int64_t(keptLast - keptFirst) * 10000000LL / impl.rate;
        size_t offset = 0;
        // One frame may need several delivery buffers. When nothing is kept, bytes is 0 and no
        // sample is asked for.
        while (offset < bytes) {
            IMediaSample* sample = nullptr;
            HRESULT hr = impl.output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            size_t length = std::min(bytes - offset, static_cast<size_t>(sample->GetSize()));
            // Cuts the part to whole PCM frames, so that a left and right pair is not split
            // between two samples.
            length -= length % frameBytes;
            if (length == 0) length = std::min(bytes - offset, frameBytes);
            std::memcpy(data, impl.pcm.data() + begin + offset, length);
            sample->SetActualDataLength(static_cast<long>(length));
            // A part's times follow from its share of the bytes. With 4608 bytes lasting 261224
            // units, a first part of 4096 bytes ends at 232199, and the next starts at the same
            // value because both use the same formula.
            REFERENCE_TIME partStart = keptAt + static_cast<REFERENCE_TIME>(keptLength * (double(offset) / bytes));
            REFERENCE_TIME partEnd = keptAt + static_cast<REFERENCE_TIME>(keptLength * (double(offset + length) / bytes));
            // Turns media time into sample time, the reverse of what Decode does. With the segment
            // at 10000000 and rate 2, media time 30000000 is sent as 20000000.
            REFERENCE_TIME timeStart = span.segmentStart + static_cast<REFERENCE_TIME>((partStart - span.segmentStart) / span.rate);
            REFERENCE_TIME timeEnd = span.segmentStart + static_cast<REFERENCE_TIME>((partEnd - span.segmentStart) / span.rate);
            sample->SetTime(&timeStart, &timeEnd);
            // Media times are not divided by the rate and count in steps of 1000 units, or 100
            // microseconds.
            LONGLONG mediaStart = partStart / 1000;
            LONGLONG mediaEnd = partEnd / 1000;
            sample->SetMediaTime(&mediaStart, &mediaEnd);
            hr = impl.output->Deliver(sample);
            sample->Release();
            // S_FALSE stops the loop as well as an error does, and it travels back through Decode
            // to whoever delivered the packet. The decoded frame was already released above.
            if (hr != S_OK) return hr;
            offset += length;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT CMpegLayer3Decoder::Decode(IMediaSample* sample) {
    // Without a codec or a connected output the sound is dropped, and S_OK lets the upstream
    // filter carry on.
    if (!impl_->codec || !impl_->output->IsConnected()) return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    Span span;
    span.segmentStart = impl_->input->CurrentStartTime();
    // deliverFrames divides by this rate, so zero or a negative rate is replaced by 1.
    span.rate = impl_->input->CurrentRate() > 0 ? impl_->input->CurrentRate() : 1.0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    if (SUCCEEDED(sample->GetTime(&start, &end))) {
        // The sample's times are media times divided by the rate, from the segment's start.
        span.at = span.segmentStart + static_cast<REFERENCE_TIME>((start - span.segmentStart) * span.rate);
        // Sound before the segment's start or after the packet's end is cut. A sample without
        // times leaves the limits open, and all of its sound is kept.
        span.keepFrom = span.segmentStart;
        span.keepTo = span.segmentStart + static_cast<REFERENCE_TIME>((end - span.segmentStart) * span.rate);
    }
    impl_->packet->data = data;
    impl_->packet->size = static_cast<int>(length);
    int error = av().avcodec_send_packet(impl_->codec, impl_->packet);
    // The packet only borrowed the sample's buffer. The pointer is cleared because that buffer
    // belongs to the sample and may be reused once the caller lets it go.
    impl_->packet->data = nullptr;
    impl_->packet->size = 0;
    if (error < 0 && error != AVERROR(EAGAIN)) {
        ZpLog::postWarn(0, "a damaged MP3 sound packet was skipped");
        // One bad packet costs its own sound but does not stop the stream.
        return S_OK;
    }
    return deliverFrames(*impl_, span);
}

HRESULT CMpegLayer3Decoder::Drain() {
    if (!impl_->codec || !impl_->output->IsConnected()) return S_OK;
    // A null packet tells the codec that no more data follows, so it gives out what it still
    // holds.
    av().avcodec_send_packet(impl_->codec, nullptr);
    Span span;
    HRESULT hr = deliverFrames(*impl_, span);
    // After the null packet the codec refuses new data until it is flushed. Without this call
    // nothing could be decoded after an end of stream.
    av().avcodec_flush_buffers(impl_->codec);
    return hr;
}
