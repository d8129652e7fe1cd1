// Renders the input as a movie file and plays it to its end.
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
        return type->cbFormat >= sizeof(WAVEFORMATEX) &&
                       reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)->wFormatTag == WAVE_FORMAT_PCM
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

std::string inputFile() {
    static std::string path = "/tmp/halvorn-movie-fuzz-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(inputFile().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CoInitialize(nullptr);
    ZdsRegisterClasses();
    void* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made))) {
        auto* graph = static_cast<IGraphBuilder*>(made);
        auto* filter = query<IMediaFilter>(graph, IID_IMediaFilter);
        filter->SetSyncSource(nullptr);
        filter->Release();
        auto* pictures = new Sink(MEDIATYPE_Video);
        auto* sound = new Sink(MEDIATYPE_Audio);
        pictures->AddRef();
        sound->AddRef();
        graph->AddFilter(pictures, u"Pictures");
        graph->AddFilter(sound, u"Sound");
        std::u16string name = ZcText::widen(inputFile().c_str());
        IBaseFilter* source = nullptr;
        if (SUCCEEDED(graph->AddSourceFilter(name.c_str(), u"Source", &source))) {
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
            source->Release();
        }
        pictures->Release();
        sound->Release();
        graph->Release();
    }
    CoUninitialize();
    return 0;
}
