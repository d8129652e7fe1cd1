/*
 * Turns the file behind a connected source into output pins and answers seeking for them.
 * Connecting the input pin calls OpenFrom, which probes the file and makes one output per stream
 * reported; disconnecting calls Close, which retires those outputs. Seeking works on info_ from
 * the probe and on a position and rate guarded by filterLock_, converting through media time
 * whenever another format is in use. SetPositions hands the new position and rate to each output,
 * while StartPosition, Rate, LapLength and StreamTime let other code ask for the streaming state.
 */
#include "CMediaDecoder.h"

#include <cmath>
#include <new>

#include "CDecoderOutputPin.h"
#include "CFileSource.h"
#include "ZpLog.h"

namespace {

// The input carries no samples of its own here: its connection serves to find the source filter,
// and making or breaking it opens or closes the file. decoder_ is a plain pointer, since the
// decoder owns this pin.
class CDecoderInputPin final : public CBasePin {
public:
    CDecoderInputPin(CMediaDecoder* decoder, CCritSec* lock)
        : CBasePin("Decoder input", decoder, lock, nullptr, u"Input", PINDIR_INPUT), decoder_(decoder) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CompleteConnect(IPin* receivePin) override { return decoder_->OpenFrom(receivePin); }
    HRESULT BreakConnect() override {
        decoder_->Close();
        return S_OK;
    }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

private:
    CMediaDecoder* decoder_;
};

}  // namespace

IUnknown* CMediaDecoder::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* decoder = new (std::nothrow) CMediaDecoder();
    // Asking for pin 0 creates the input pin, so a null answer means memory ran out. Deleting a
    // null decoder is harmless.
    if (!decoder || !decoder->GetPin(0)) {
        delete decoder;
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = S_OK;
    // IUnknown is reachable through several bases, so the cast names the one to use.
    return static_cast<IBaseFilter*>(decoder);
}

CMediaDecoder::CMediaDecoder() : CBaseFilter("Media decoder", &filterLock_, CLSID_ZdsMediaDecoder) {}

// Close moves the current outputs into retired_, so the loop after it deletes the pins of every
// file opened in the filter's life.
CMediaDecoder::~CMediaDecoder() {
    Close();
    for (CDecoderOutputPin* output : retired_) delete output;
    delete input_;
}

HRESULT CMediaDecoder::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out && iid == IID_IMediaSeeking) {
        *out = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    if (out && iid == IID_IZdsLooping) {
        *out = static_cast<IZdsLooping*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

int CMediaDecoder::GetPinCount() { return 1 + static_cast<int>(outputs_.size()); }

// Pin 0 is the input, made on first request; output n sits at outputs_[n - 1]. Any other number
// gives null.
CBasePin* CMediaDecoder::GetPin(int n) {
    if (n == 0) {
        if (!input_) input_ = new (std::nothrow) CDecoderInputPin(this, &filterLock_);
        return input_;
    }
    return n > 0 && n <= static_cast<int>(outputs_.size()) ? outputs_[n - 1] : nullptr;
}

// The source must offer IZdsFileSource, because the file is opened by its name and not read
// through the pin.
HRESULT CMediaDecoder::OpenFrom(IPin* sourcePin) {
    PIN_INFO pin{};
    if (FAILED(sourcePin->QueryPinInfo(&pin)) || !pin.pFilter) return E_UNEXPECTED;
    void* source = nullptr;
    HRESULT hr = pin.pFilter->QueryInterface(IID_IZdsFileSource, &source);
    // QueryPinInfo returns the filter with a reference, which is given back as soon as the
    // interface query has its own.
    pin.pFilter->Release();
    if (FAILED(hr)) return VFW_E_TYPE_NOT_ACCEPTED;
    path_ = static_cast<IZdsFileSource*>(source)->FileName();
    static_cast<IZdsFileSource*>(source)->Release();
    // Outputs of an earlier file are retired before the probe, so a file that fails it leaves the
    // decoder without outputs.
    Close();
    if (!ZdsMediaReader::probe(path_, &info_)) return VFW_E_UNSUPPORTED_STREAM;
    int videos = 0;
    int sounds = 0;
    for (const ZdsMediaReader::StreamInfo& stream : info_.streams) {
        bool video = stream.kind == ZdsMediaReader::Kind::video;
        // Each kind is counted separately and the first of a kind has no number: two videos and
        // one sound give Video, Video 2 and Audio.
        int number = video ? ++videos : ++sounds;
        std::u16string name = video ? u"Video" : u"Audio";
        if (number > 1) name += u" " + ZdsWiden(std::to_string(number).c_str());
        auto* output = new (std::nothrow) CDecoderOutputPin(this, &filterLock_, stream, name.c_str());
        if (!output) {
            Close();
            return E_OUTOFMEMORY;
        }
        outputs_.push_back(output);
    }
    position_ = 0;
    rate_ = 1.0;
    return S_OK;
}

// Disconnects both ends of each connected output, the peer first. Calling it again with no outputs
// does nothing more, which lets OpenFrom, BreakConnect and the destructor all use it.
void CMediaDecoder::Close() {
    for (CDecoderOutputPin* output : outputs_) {
        if (IPin* peer = output->GetConnected()) {
            peer->Disconnect();
            output->Disconnect();
        }
        // Pins may still be referenced by a caller walking them: they go with the filter.
        retired_.push_back(output);
    }
    outputs_.clear();
    info_ = {};
}

REFERENCE_TIME CMediaDecoder::StartPosition() {
    CAutoLock guard(filterLock_);
    return position_;
}

double CMediaDecoder::Rate() {
    CAutoLock guard(filterLock_);
    return rate_;
}

HRESULT CMediaDecoder::SetLooping(BOOL loop) {
    // Looping needs a known length, since that length is the lap.
    if (loop && info_.duration <= 0) return E_FAIL;
    looping_ = loop != FALSE;
    return S_OK;
}

// The duration is tested again because looping_ outlives Close, which resets info_.
REFERENCE_TIME CMediaDecoder::LapLength() const { return looping_ && info_.duration > 0 ? info_.duration : 0; }

// Clock time less start_, in 100 ns units: a clock at 5,000,000 with start_ at 3,000,000 gives
// 2,000,000, or 0.2 s. When it returns false, now is not written.
bool CMediaDecoder::StreamTime(REFERENCE_TIME* now) {
    // Without the filter's lock: its thread may be stopping this streaming thread. The clock
    // changes only while the filter is stopped, when no streaming thread runs.
    REFERENCE_TIME time = 0;
    if (state_ != State_Running || !clock_ || FAILED(clock_->GetTime(&time))) return false;
    *now = time - start_;
    return true;
}

// The rate of the first video stream that has one. 0 means there is none, and the callers then
// refuse the frame format.
double CMediaDecoder::frameRate() const {
    for (const ZdsMediaReader::StreamInfo& stream : info_.streams)
        if (stream.kind == ZdsMediaReader::Kind::video && stream.frameRate > 0) return stream.frameRate;
    return 0;
}

// Frames become 100 ns units, rounded to the nearest: at 25 frames per second frame 50 is
// 20,000,000, and at 30 frame 2 is 666,667.
bool CMediaDecoder::toMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) const {
    if (format == TIME_FORMAT_MEDIA_TIME) {
        *out = value;
        return true;
    }
    if (format == TIME_FORMAT_FRAME && frameRate() > 0) {
        *out = static_cast<LONGLONG>(std::llround(value * 1e7 / frameRate()));
        return true;
    }
    return false;
}

// The fraction is cut off, so a time inside a frame yields that frame: at 25 frames per second
// 20,200,000 is 50.5 and gives 50.
bool CMediaDecoder::fromMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) const {
    if (format == TIME_FORMAT_MEDIA_TIME) {
        *out = value;
        return true;
    }
    if (format == TIME_FORMAT_FRAME && frameRate() > 0) {
        *out = static_cast<LONGLONG>(value * 1e-7 * frameRate());
        return true;
    }
    return false;
}

HRESULT CMediaDecoder::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    return S_OK;
}

// Reduces the caller's mask to what is supported: S_OK if nothing was lost, S_FALSE if part
// remains, E_FAIL if nothing does. Asking for absolute and backward seeking leaves absolute and
// returns S_FALSE.
HRESULT CMediaDecoder::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    DWORD own = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    DWORD asked = *capabilities;
    *capabilities &= own;
    return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
}

HRESULT CMediaDecoder::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    if (*format == TIME_FORMAT_MEDIA_TIME) return S_OK;
    return *format == TIME_FORMAT_FRAME && frameRate() > 0 ? S_OK : S_FALSE;
}

HRESULT CMediaDecoder::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CMediaDecoder::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = timeFormat_;
    return S_OK;
}

HRESULT CMediaDecoder::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    return *format == timeFormat_ ? S_OK : S_FALSE;
}

HRESULT CMediaDecoder::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    // An unsupported format is reported as S_FALSE, which is a success code, so FAILED would let
    // it through.
    if (IsFormatSupported(format) != S_OK) return E_INVALIDARG;
    timeFormat_ = *format;
    return S_OK;
}

// Answers in the current format. Frames come from the first video stream with a positive count; a
// negative duration counts as unknown and gives E_NOTIMPL.
HRESULT CMediaDecoder::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    if (timeFormat_ == TIME_FORMAT_FRAME) {
        for (const ZdsMediaReader::StreamInfo& stream : info_.streams)
            if (stream.kind == ZdsMediaReader::Kind::video && stream.frameCount > 0) {
                *duration = stream.frameCount;
                return S_OK;
            }
        return E_NOTIMPL;
    }
    if (info_.duration < 0) return E_NOTIMPL;
    *duration = info_.duration;
    return S_OK;
}

HRESULT CMediaDecoder::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

// This is the position last set, or 0 after opening; it does not advance while streaming.
HRESULT CMediaDecoder::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    return fromMediaTime(StartPosition(), timeFormat_, current) ? S_OK : E_FAIL;
}

// Goes through media time, and a null format stands for the current one. At 25 frames per second,
// frame 50 converts to 20,000,000.
HRESULT CMediaDecoder::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                         const GUID* sourceFormat) {
    if (!target) return E_POINTER;
    LONGLONG media = 0;
    if (!toMediaTime(source, sourceFormat ? *sourceFormat : timeFormat_, &media)) return E_INVALIDARG;
    return fromMediaTime(media, targetFormat ? *targetFormat : timeFormat_, target) ? S_OK : E_INVALIDARG;
}

// Only absolute positions are taken, and the stop arguments are ignored. NoPositioning is answered
// first, so current may be null in that case.
HRESULT CMediaDecoder::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) return S_OK;
    if (!current) return E_POINTER;
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning) return E_INVALIDARG;
    LONGLONG media = 0;
    if (!toMediaTime(*current, timeFormat_, &media)) return E_INVALIDARG;
    double rate;
    {
        CAutoLock guard(filterLock_);
        // Negative positions become 0; there is no upper limit here.
        position_ = media < 0 ? 0 : media;
        rate = rate_;
        media = position_;
    }
    // Works on the copies taken under the lock and no longer holds it, so a streaming thread
    // asking for StartPosition or Rate is not held up by this call.
    for (CDecoderOutputPin* output : outputs_) output->Restart(media, rate);
    return S_OK;
}

HRESULT CMediaDecoder::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) GetCurrentPosition(current);
    if (stop) GetStopPosition(stop);
    return S_OK;
}

HRESULT CMediaDecoder::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) *earliest = 0;
    if (latest) GetDuration(latest);
    return S_OK;
}

HRESULT CMediaDecoder::SetRate(double rate) {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0)) return E_INVALIDARG;
    CAutoLock guard(filterLock_);
    // Only stored here; outputs are handed it by the next SetPositions or read it through Rate.
    rate_ = rate;
    return S_OK;
}

HRESULT CMediaDecoder::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    *rate = Rate();
    return S_OK;
}

HRESULT CMediaDecoder::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}
