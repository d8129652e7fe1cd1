/*
 * Decodes one stream of the decoder's file on a thread of its own and delivers it downstream, lap
 * after lap when the clip loops. The constructor lists the media types on offer, and the one
 * agreed at connection settles how each reader is opened and how large the buffers are. Active and
 * Restart start the thread; Inactive, Restart and the destructor end it by raising stop_ and
 * joining. On the thread, stream takes units from a reader and send cuts them into timed samples.
 */
#include "CDecoderOutputPin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CMediaDecoder.h"
#include "ZpLog.h"

namespace {

// Builds the MP3 type as well as the PCM one, depending on tag. PCM is always 16-bit: stereo at
// 44,100 Hz gives blocks of 4 bytes and 176,400 bytes a second. If the format buffer cannot be
// had, the type is returned without its fields filled in.
CMediaType pcmType(const ZdsMediaReader::StreamInfo& stream, WORD tag) {
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(tag == WAVE_FORMAT_PCM ? &MEDIASUBTYPE_PCM : &MEDIASUBTYPE_MP3);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // Layer-3 formats carry 12 more bytes after the common header.
    ULONG size = tag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + 12;
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(size));
    if (wave) {
        wave->wFormatTag = tag;
        wave->nChannels = static_cast<WORD>(stream.channels);
        wave->nSamplesPerSec = static_cast<DWORD>(stream.sampleRate);
        wave->wBitsPerSample = tag == WAVE_FORMAT_PCM ? 16 : 0;
        wave->nBlockAlign = tag == WAVE_FORMAT_PCM ? static_cast<WORD>(stream.channels * 2) : 1;
        wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
        wave->cbSize = static_cast<WORD>(size - sizeof(WAVEFORMATEX));
    }
    type.SetSampleSize(tag == WAVE_FORMAT_PCM ? stream.channels * 2 : 0);
    return type;
}

// Pictures of width x height (the stream's own size, or a smaller one they are scaled to).
CMediaType rgbType(const ZdsMediaReader::StreamInfo& stream, int width, int height) {
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB24);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // Computed as in DecideBufferSize, so that the size stated in the type and the size of the
    // buffers agree.
    DWORD imageSize = static_cast<DWORD>(zdsDibRowBytes(width, 24) * height);
    if (info) {
        info->rcSource = {0, 0, width, height};
        info->rcTarget = info->rcSource;
        // In 100-ns units: 25 frames a second give 400,000. An unknown rate gives 0.
        info->AvgTimePerFrame = stream.frameRate > 0 ? static_cast<REFERENCE_TIME>(1e7 / stream.frameRate) : 0;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 24;
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biSizeImage = imageSize;
    }
    type.SetSampleSize(imageSize);
    return type;
}

}  // namespace

CDecoderOutputPin::CDecoderOutputPin(CMediaDecoder* decoder, CCritSec* lock, const ZdsMediaReader::StreamInfo& stream,
                                     const char16_t* name)
    : CBaseOutputPin("Decoder output", decoder, lock, nullptr, name), decoder_(decoder), stream_(stream) {
    if (stream.kind == ZdsMediaReader::Kind::video) {
        // The stream's own size first, then halves of it (down to a few pixels), for a
        // renderer that takes no pictures that large: they are scaled as they are converted.
        int width = stream.width;
        int height = stream.height;
        types_.push_back(rgbType(stream, width, height));
        // A 1920 x 1080 stream also offers 960 x 540, then 480 x 270, for as long as kSmallerSizes
        // allows. Stopping at 1 x 1 keeps the same size from being listed twice.
        for (int halved = 0; halved < kSmallerSizes && (width > 1 || height > 1); ++halved) {
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
            types_.push_back(rgbType(stream, width, height));
        }
    } else {
        // MP3 is listed ahead of PCM, so a receiver that goes through the types in order meets the
        // undecoded sound first.
        if (stream.mp3) types_.push_back(pcmType(stream, WAVE_FORMAT_MPEGLAYER3));
        types_.push_back(pcmType(stream, WAVE_FORMAT_PCM));
    }
}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the process.
CDecoderOutputPin::~CDecoderOutputPin() { stopThread(); }

HRESULT CDecoderOutputPin::CheckMediaType(const CMediaType* type) {
    for (const CMediaType& own : types_)
        if (own == *type) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDecoderOutputPin::GetMediaType(int position, CMediaType* type) {
    // VFW_S_NO_MORE_ITEMS is a success code: a caller testing only FAILED would take the untouched
    // type for a valid one.
    if (position < 0 || position >= static_cast<int>(types_.size())) return VFW_S_NO_MORE_ITEMS;
    *type = types_[position];
    return S_OK;
}

bool CDecoderOutputPin::compressed() const { return mt_.subtype == MEDIASUBTYPE_MP3; }

void CDecoderOutputPin::pictureSize(int* width, int* height) const {
    *width = stream_.width;
    *height = stream_.height;
    // The agreed type overrides the stream's size, since a halved size may have been chosen. A
    // negative height marks rows stored top-down, so only its magnitude counts.
    if (mt_.formattype == FORMAT_VideoInfo && mt_.pbFormat && mt_.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(mt_.pbFormat)->bmiHeader;
        *width = header.biWidth;
        *height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    }
}

HRESULT CDecoderOutputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    if (FAILED(hr) || stream_.kind != ZdsMediaReader::Kind::video) return hr;
    int width = 0;
    int height = 0;
    pictureSize(&width, &height);
    if (width != stream_.width || height != stream_.height)
        ZpLog::postWarn(0, "'%s' is %d x %d pixels, more than its pictures may have; they are shown at %d x %d",
                        decoder_->Path().c_str(), stream_.width, stream_.height, width, height);
    return hr;
}

HRESULT CDecoderOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES wanted{};
    if (stream_.kind == ZdsMediaReader::Kind::video) {
        int width = 0;
        int height = 0;
        pictureSize(&width, &height);
        wanted.cBuffers = 2;
        // One buffer takes a whole picture: 640 x 480 needs 1,920 * 480 = 921,600 bytes.
        wanted.cbBuffer = static_cast<long>(zdsDibRowBytes(width, 24) * height);
    } else {
        wanted.cBuffers = 4;
        wanted.cbBuffer = kAudioBufferBytes;
    }
    wanted.cBuffers = std::max(wanted.cBuffers, request->cBuffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, request->cbBuffer);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant less than was asked. Buffers that are too small fail the call; a
    // smaller number of them is accepted.
    return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CDecoderOutputPin::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    startThread(decoder_->StartPosition(), decoder_->Rate());
    return S_OK;
}

HRESULT CDecoderOutputPin::Inactive() {
    // Raised before the base class call: the thread whose buffer request then fails sees stop_ and
    // leaves without sending an end of stream. Joining first could wait for ever on a thread stuck
    // in that request.
    stop_ = true;
    HRESULT hr = CBaseOutputPin::Inactive();  // wakes a thread waiting for a buffer
    stopThread();
    return hr;
}

void CDecoderOutputPin::Restart(REFERENCE_TIME position, double rate) {
    // A thread that has run to its end is still joinable, so a restart after the end of the stream
    // works. After Inactive it is not, and the call does nothing; the next Active asks the decoder
    // for its position.
    if (!thread_.joinable() || !IsConnected()) return;
    stop_ = true;
    // The flush makes a receiver holding a sample let go of it, so the join can finish. It ends
    // only once the old thread is gone, so no sample from the old position can follow it.
    DeliverBeginFlush();
    stopThread();
    DeliverEndFlush();
    startThread(position, rate);
}

void CDecoderOutputPin::startThread(REFERENCE_TIME position, double rate) {
    // Assigning to a joinable std::thread would end the process, so the old one is joined first.
    // That raises stop_, which is why it is lowered only afterwards.
    stopThread();
    stop_ = false;
    thread_ = std::thread([this, position, rate] { stream(position, rate); });
}

void CDecoderOutputPin::stopThread() {
    stop_ = true;
    // A thread cannot join itself, so a call from the streaming thread only raises the flag.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::unique_ptr<ZdsMediaReader> CDecoderOutputPin::openReader() {
    auto reader = std::make_unique<ZdsMediaReader>(decoder_->Path(), stream_, compressed());
    if (stream_.kind == ZdsMediaReader::Kind::video) {
        int width = 0;
        int height = 0;
        pictureSize(&width, &height);
        reader->setPictureSize(width, height);
    }
    if (!reader->open()) return nullptr;
    return reader;
}

bool CDecoderOutputPin::prepareLap(Lap& lap) {
    lap.reader = openReader();
    if (!lap.reader) return false;
    // Its first units are decoded now: when the lap comes it starts with a copy.
    lap.ended = !lap.reader->next([&](const ZdsMediaReader::Unit& unit) {
        // The unit only points to its bytes, so they are copied to last until the lap is played.
        // When next reports no more, ended sends stream straight from the held units to drain.
        lap.held.push_back({std::vector<uint8_t>(unit.data, unit.data + unit.size), unit.start, unit.duration});
        return true;
    });
    return true;
}

REFERENCE_TIME CDecoderOutputPin::nextLapStart(REFERENCE_TIME end, REFERENCE_TIME length, REFERENCE_TIME position,
                                               double rate) {
    // A clock that has passed the whole of the next lap (a busy machine, a clock moved by
    // hand) is met in its own lap: the laps between would be decoded only to be dropped.
    REFERENCE_TIME now = 0;
    if (!decoder_->StreamTime(&now)) return end;
    // Turns the clock's time back into media time, the reverse of the sum in send. With laps of 10
    // s, position 0 and rate 1, a clock at 47 s lies in the lap starting at 40 s; if the next lap
    // was due at 20 s, 40 s is returned. At 25 s the result stays 20 s. The caller ensures that
    // length is above 0.
    const double media = static_cast<double>(position) + static_cast<double>(now - position) * rate;
    const double clockLap = std::floor(media / static_cast<double>(length)) * static_cast<double>(length);
    // The bound of 9e18 lies just under the largest 64-bit value, so the conversion back cannot
    // overflow.
    return clockLap > static_cast<double>(end) && clockLap < 9e18 ? static_cast<REFERENCE_TIME>(clockLap) : end;
}

void CDecoderOutputPin::stream(REFERENCE_TIME position, double rate) {
    DeliverNewSegment(position, -1, rate);
    Lap lap;
    lap.reader = openReader();
    if (!lap.reader) {
        // Even with nothing to play the end is sent, or a renderer downstream would never report
        // completion.
        if (!stop_) DeliverEndOfStream();
        return;
    }
    // Only the first lap starts at the position; later ones play from the start of the clip.
    if (position > 0) lap.reader->seek(position);
    // The media time of the laps played before the one under way.
    REFERENCE_TIME before = 0;
    Lap next;
    for (;;) {
        // The first sample of each lap is marked as a break; send clears the flag once it has been
        // used.
        bool discontinuity = true;
        bool delivered = false;
        bool refused = false;
        bool prepared = false;
        auto deliver = [&](const ZdsMediaReader::Unit& unit) {
            delivered = true;
            if (send(unit, before, position, rate, discontinuity)) return true;
            // Tells a receiver that turned a sample down from a send cut short by stop_: the first
            // still ends in an end of stream, the second in silence.
            refused = !stop_;
            return false;
        };
        bool more = !lap.ended;
        for (const Lap::Held& held : lap.held)
            if (!deliver({held.bytes.data(), held.bytes.size(), held.start, held.duration})) {
                more = false;
                break;
            }
        lap.held.clear();
        while (!stop_ && more) {
            more = lap.reader->next(deliver);
            // A looping stream makes its next lap ready while this one plays, once its first
            // unit is in.
            if (!prepared && delivered && !stop_ && decoder_->LapLength() > 0) {
                // The result can be ignored: if this fails, next.reader stays null and the opening
                // is tried once more after the lap.
                prepareLap(next);
                prepared = true;
            }
        }
        if (stop_) return;
        // Draining can deliver further units, so stop_ and refused are both tested again after it.
        if (!refused) lap.reader->drain(deliver);
        if (stop_) return;
        // Asked afresh after each lap, so looping switched off during play ends the stream with
        // the lap under way.
        const REFERENCE_TIME length = decoder_->LapLength();
        // A lap that gave nothing, or samples refused, would loop for ever.
        if (length <= 0 || !delivered || refused) break;
        if (!next.reader && !prepareLap(next)) break;
        before = nextLapStart(before + length, length, position, rate);
        lap = std::move(next);
        next = Lap{};
    }
    if (!stop_) DeliverEndOfStream();
}

bool CDecoderOutputPin::send(const ZdsMediaReader::Unit& unit, REFERENCE_TIME before, REFERENCE_TIME position,
                             double rate, bool& discontinuity) {
    size_t offset = 0;
    while (offset < unit.size && !stop_) {
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return false;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        size_t length = std::min(unit.size - offset, static_cast<size_t>(sample->GetSize()));
        // Decoded sound goes out in whole sample frames: a frame split between two samples
        // would shift the channels of everything after it.
        const size_t block = stream_.kind == ZdsMediaReader::Kind::video || compressed() ? 1 : size_t(stream_.channels) * 2;
        // With stereo blocks of 4 bytes, a 4,098-byte buffer takes 4,096 bytes of a longer unit.
        // Requiring more than one block keeps the length from being rounded to 0, which would
        // repeat the loop without end.
        if (length > block && length < unit.size - offset) length -= length % block;
        std::memcpy(data, unit.data + offset, length);
        sample->SetActualDataLength(static_cast<long>(length));
        // Times of a part of a sound unit follow its share of the bytes.
        REFERENCE_TIME partStart = unit.start + static_cast<REFERENCE_TIME>(unit.duration * (double(offset) / unit.size));
        // A 10,000-byte unit lasting 1,000,000 units of time, cut at 4,096 bytes, ends its first
        // part 409,600 after its start. The next part begins with the same sum, so no gap opens
        // between them.
        REFERENCE_TIME partEnd = unit.start + static_cast<REFERENCE_TIME>(unit.duration * (double(offset + length) / unit.size));
        // Stream times run on through the laps; media times are those within the clip.
        REFERENCE_TIME start = position + static_cast<REFERENCE_TIME>((before + partStart - position) / rate);
        // From position 10 s at rate 2, a part ending at 14 s in the first lap gets the stream
        // time 10 + 4 / 2 = 12 s.
        REFERENCE_TIME end = position + static_cast<REFERENCE_TIME>((before + partEnd - position) / rate);
        sample->SetTime(&start, &end);
        // Media times count 100-microsecond units.
        LONGLONG mediaStart = partStart / 1000;
        LONGLONG mediaEnd = partEnd / 1000;
        sample->SetMediaTime(&mediaStart, &mediaEnd);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(discontinuity);
        discontinuity = false;
        HRESULT hr = Deliver(sample);
        sample->Release();
        // FAILED would not do here: S_FALSE, which CBaseRenderer::Receive returns when stopped or
        // flushed, is a success code but must end the sending too.
        if (hr != S_OK) return false;
        offset += length;
    }
    return !stop_;
}
