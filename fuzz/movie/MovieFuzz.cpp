// Renders the input as a movie file through the graph the player builds and plays it to
// its end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "CBaseRenderer.h"
#include "ZcCom.h"
#include "ZcText.h"

namespace {

class Sink final : public CBaseRenderer {
public:
    explicit Sink(const GUID& major) : CBaseRenderer(CLSID_NULL, "Sink", nullptr), major_(major) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        if (!(type->majortype == major_)) return E_FAIL;
        if (major_ == MEDIATYPE_Video) return type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
        // What the player's sound renderer takes: PCM of 8 or 16 bits, one or two channels.
        if (type->cbFormat < sizeof(WAVEFORMATEX) || !type->pbFormat) return E_FAIL;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16) &&
                       wave->nChannels >= 1 && wave->nChannels <= 2
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        long length = sample->GetActualDataLength();
        // Every byte handed over is read, so that a short buffer shows.
        for (long i = 0; i < length; ++i) sum_ += data[i];
        return S_OK;
    }

private:
    GUID major_;
    unsigned sum_ = 0;
};

template <class T>
T* query(IUnknown* object, REFIID iid) {
    void* out = nullptr;
    return SUCCEEDED(object->QueryInterface(iid, &out)) ? static_cast<T*>(out) : nullptr;
}

// The input lives in memory, in a file of no folder: nothing is left behind, however the
// process ends. Readers open it by its /proc name, each with a position of its own.
struct Input {
    int descriptor = memfd_create("movie_fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(descriptor);

    bool write(const uint8_t* data, size_t size) const {
        if (descriptor < 0 || ftruncate(descriptor, 0) != 0) return false;
        for (size_t done = 0; done < size;) {
            ssize_t wrote = pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
            if (wrote <= 0) return false;
            done += static_cast<size_t>(wrote);
        }
        return true;
    }
};

// The player is told audio/mpeg for a file named .mp3 or a reply of that type, and adds
// the layer-3 decoder then; here the bytes stand for the name: a bare MPEG audio stream
// starts with an ID3 tag or a frame header.
bool looksLikeMpegAudio(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') return true;
    return size >= 2 && data[0] == 0xff && (data[1] & 0xe0) == 0xe0;
}

}  // namespace
// The decoding library is not instrumented, but its allocations go through AddressSanitizer's
// allocator, whose quarantine of freed memory (256 MB) made each of them touch fresh pages:
// ten times the work of a probe without it, half of each run. A use soon after a free is
// still caught in a quarantine of 1 MB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Input* const input = new Input;
    if (!input->write(data, size)) return 0;

    CoInitialize(nullptr);
    ZdsRegisterClasses();
    void* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made))) {
        auto* graph = static_cast<IGraphBuilder*>(made);
        auto* filter = query<IMediaFilter>(graph, IID_IMediaFilter);
        filter->SetSyncSource(nullptr);
        filter->Release();
        // The player's graph, in its order: source, sound, the layer-3 decoder for
        // audio/mpeg, pictures; then the source's pin is rendered.
        std::u16string name = ZcText::widen(input->path.c_str());
        IBaseFilter* source = nullptr;
        if (SUCCEEDED(graph->AddSourceFilter(name.c_str(), u"Source", &source))) {
            auto* sound = new Sink(MEDIATYPE_Audio);
            auto* pictures = new Sink(MEDIATYPE_Video);
            sound->AddRef();
            pictures->AddRef();
            graph->AddFilter(sound, u"Sound");
            IBaseFilter* layer3 = nullptr;
            made = nullptr;
            if (looksLikeMpegAudio(data, size) &&
                SUCCEEDED(CoCreateInstance(CLSID_MPEGLayer3Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                           &made))) {
                layer3 = static_cast<IBaseFilter*>(made);
                graph->AddFilter(layer3, u"MPEG Layer-3 Decoder");
            }
            graph->AddFilter(pictures, u"Pictures");
            IEnumPins* pins = nullptr;
            source->EnumPins(&pins);
            IPin* pin = nullptr;
            pins->Next(1, &pin, nullptr);
            pins->Release();
            auto* control = query<IMediaControl>(graph, IID_IMediaControl);
            auto* events = query<IMediaEvent>(graph, IID_IMediaEvent);
            long code = 0;
            if (SUCCEEDED(graph->Render(pin)) && SUCCEEDED(control->Run())) events->WaitForCompletion(-1, &code);
            control->Stop();
            pin->Release();
            events->Release();
            control->Release();
            if (layer3) layer3->Release();
            pictures->Release();
            sound->Release();
            source->Release();
        }
        graph->Release();
    }
    CoUninitialize();
    return 0;
}
