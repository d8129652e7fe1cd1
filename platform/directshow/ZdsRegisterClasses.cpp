/*
 * Makes the layer's five creatable classes known to COM, so that CoCreateInstance can find them by
 * class id. Each row of a constant table is turned into a class factory, which is then registered
 * for in-process use. A mutex and a flag, shared by all callers, let a complete pass run once per
 * process.
 */
#include <mutex>

#include "CBaseReferenceClock.h"
#include "CClassFactory.h"
#include "CFilterGraph.h"
#include "CFilterMapper.h"
#include "CMediaDecoder.h"
#include "CMpegLayer3Decoder.h"

namespace {

IUnknown* newSystemClock(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    // With nothrow, memory running out gives a null clock and E_OUTOFMEMORY instead of an
    // exception.
    auto* clock = new (std::nothrow) CSystemClock();
    *result = clock ? S_OK : E_OUTOFMEMORY;
    return clock;
}

const CFactoryTemplate kClasses[] = {
    {u"Filter Graph", &CLSID_FilterGraph, &CFilterGraph::CreateInstance, nullptr, nullptr},
    {u"Filter Mapper", &CLSID_FilterMapper, &CFilterMapper::CreateInstance, nullptr, nullptr},
    {u"System Clock", &CLSID_SystemClock, &newSystemClock, nullptr, nullptr},
    {u"Media Decoder", &CLSID_ZdsMediaDecoder, &CMediaDecoder::CreateInstance, nullptr, nullptr},
    {u"MPEG Layer-3 Decoder", &CLSID_MPEGLayer3Decoder, &CMpegLayer3Decoder::CreateInstance, nullptr, nullptr},
};

}  // namespace

HRESULT ZdsRegisterClasses() {
    static std::mutex m;
    static bool done = false;
    std::lock_guard<std::mutex> guard(m);
    if (done) return S_OK;
    for (const CFactoryTemplate& entry : kClasses) {
        void* factory = nullptr;
        HRESULT hr = CClassFactory::GetClassObject(&entry, 1, nullptr, *entry.m_ClsID, IID_IClassFactory, &factory);
        if (FAILED(hr)) return hr;
        DWORD cookie = 0;
        hr = CoRegisterClassObject(*entry.m_ClsID, static_cast<IUnknown*>(factory), CLSCTX_INPROC_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie);
        // COM holds its own reference to a registered factory, so this one is given back whether
        // or not registration worked.
        static_cast<IUnknown*>(factory)->Release();
        if (FAILED(hr)) return hr;
    }
    done = true;
    return S_OK;
}
