// moviedecode_driver FILE: decodes FILE's pictures through a filter graph without a clock,
// into a renderer that takes each RGB24 picture at once, and prints the picture count. Exit
// status 0 when the graph reached its end with at least one picture.
#include <cstdio>
#include <string>

#include "CBaseRenderer.h"
#include "ZcCom.h"
#include "ZcText.h"

namespace {

class TakingRenderer final : public CBaseRenderer {
public:
    // Built with a null HRESULT pointer, so a construction error is not reported through it. The
    // reference main takes right after creation keeps the object alive.
    TakingRenderer() : CBaseRenderer(CLSID_NULL, "Taking renderer", nullptr) {}
    // Both the major type and the subtype must match. Audio, or video in another pixel format, is
    // refused, so what gets counted is RGB24 video.
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Only the first byte of each picture is added: pictures starting with 10, 20 and 30 give
        // 60. The sum is unsigned and may wrap.
        checksum += data[0];
        ++pictures;
        return S_OK;
    }
    long pictures = 0;
    unsigned checksum = 0;
};

// QueryInterface adds a reference, so the caller must release a non-null result. A refused
// interface comes back as null.
template <class T>
T* query(IUnknown* object, REFIID iid) {
    void* out = nullptr;
    return SUCCEEDED(object->QueryInterface(iid, &out)) ? static_cast<T*>(out) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: moviedecode_driver FILE\n");
        return 2;
    }
    CoInitialize(nullptr);
    ZdsRegisterClasses();
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made))) return 1;
    auto* graph = static_cast<IGraphBuilder*>(made);
    auto* filter = query<IMediaFilter>(graph, IID_IMediaFilter);
    // A null sync source leaves the graph without a clock, so samples are not held back until
    // their presentation time. It has to be set before Run.
    filter->SetSyncSource(nullptr);
    filter->Release();
    auto* renderer = new TakingRenderer();
    // This reference is main's own. It keeps the renderer readable for the final counts and is
    // paired with the Release near the end.
    renderer->AddRef();
    graph->AddFilter(renderer, u"Renderer");
    std::u16string file = ZcText::widen(argv[1]);
    IBaseFilter* source = nullptr;
    int status = 1;
    if (SUCCEEDED(graph->AddSourceFilter(file.c_str(), u"Source", &source))) {
        IEnumPins* pins = nullptr;
        source->EnumPins(&pins);
        IPin* pin = nullptr;
        pins->Next(1, &pin, nullptr);
        pins->Release();
        auto* control = query<IMediaControl>(graph, IID_IMediaControl);
        auto* events = query<IMediaEvent>(graph, IID_IMediaEvent);
        long code = 0;
        // The steps short-circuit, so a graph that cannot be built is never run. The timeout of -1
        // waits without limit, and only S_OK clears the failure status.
        if (SUCCEEDED(graph->Render(pin)) && SUCCEEDED(control->Run()) &&
            events->WaitForCompletion(-1, &code) == S_OK)
            status = 0;
        control->Stop();
        pin->Release();
        events->Release();
        control->Release();
        source->Release();
    }
    std::printf("%ld pictures (checksum %u)\n", renderer->pictures, renderer->checksum);
    // Reaching the end is not enough: a run that delivered no picture still exits 1.
    if (renderer->pictures == 0) {
        std::fprintf(stderr, "moviedecode_driver: no picture of %s was decoded\n", argv[1]);
        status = 1;
    }
    renderer->Release();
    graph->Release();
    CoUninitialize();
    return status;
}
