/*
 * Registers the two renderer filters and hands out their class factories. One table pairs each
 * class id with a creator and a setup record, and the exported functions walk it: registering
 * writes a COM server entry, then creates the filter and has its IAMovieSetup write the filter
 * entry. Removal goes the other way round, filter entry first and server entry after. The module
 * object is shared by the exports and the filters, and the address of its accessor also tells
 * which library file to register.
 */
#include "ZmAMFilterSetup.h"

#include <string>

#include "CClassFactory.h"
#include "ZcCom.h"
#include "ZcModule.h"
#include "ZcRegistrar.h"
#include "ZcText.h"
#include "ZmAMAudio.h"
#include "ZmAMVideo.h"
#include "ZsRegistryBatch.h"

namespace {

// A null subtype in a setup record stands for any subtype; the narrowing to what can be rendered
// happens in each filter's CheckMediaType.
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_PIN kAudioPin = {u"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, kAudioTypes};
const AMOVIESETUP_PIN kVideoPin = {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, kVideoTypes};

std::string braced(REFCLSID clsid) {
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return ZcText::narrow(text);
}

// The library's own file, as it was loaded.
std::string ownPath() { return ZcModule::fileOf(reinterpret_cast<const void*>(&ZmAMModule)); }

// Adds or removes one class's server keys from the same rows, so that both directions name the
// same keys. Only adding needs the path, which takes the place of %MODULE%; removal passes an
// empty one. The CLSID root is marked noRemove because other classes keep their keys under it.
HRESULT serverEntry(const CFactoryTemplate& entry, bool add, const std::string& path) {
    std::string key = "CLSID\\" + braced(*entry.m_ClsID);
    std::string server = key + "\\InprocServer32";
    std::string name = ZcText::narrow(entry.m_Name);
    const ZcRegistrarRow rows[] = {
        {"CLSID", nullptr, nullptr, ZcKeyMode::noRemove},
        {key.c_str(), nullptr, name.c_str(), ZcKeyMode::forceRemove},
        {server.c_str(), nullptr, "%MODULE%"},
        {server.c_str(), "ThreadingModel", "Both"},
    };
    return add ? ZcRegistrar::registerScript(rows, path) : ZcRegistrar::unregisterScript(rows);
}

}  // namespace

const AMOVIESETUP_FILTER g_AudioSetup = {&CLSID_ZmAMAudio, u"Halvorn AudioRenderer5", MERIT_DO_NOT_USE, 1, &kAudioPin};
const AMOVIESETUP_FILTER g_VideoSetup = {&CLSID_ZmAMVideo, u"Halvorn VideoRenderer5", MERIT_DO_NOT_USE, 1, &kVideoPin};

const CFactoryTemplate g_Templates[] = {
    {u"ZantheMedia AudioRenderer5", &CLSID_ZmAMAudio, &ZmAMAudio::CreateInstance, nullptr, &g_AudioSetup},
    {u"ZantheMedia VideoRenderer5", &CLSID_ZmAMVideo, &ZmAMVideo::CreateInstance, nullptr, &g_VideoSetup},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// Built on first use, so it is ready however early a filter or an export asks for it.
ZcModule& ZmAMModule() {
    static ZcModule module;
    return module;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return CClassFactory::GetClassObject(g_Templates, g_cTemplates, &ZmAMModule(), clsid, iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ZmAMModule().canUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    std::string path = ownPath();
    // Refused before anything is written, as a server entry without a file could not be loaded.
    if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Players starting their first sound together register at once: each takes the filter
    // entries away and writes them again, which others must see whole.
    ZsRegistryBatch batch(HKEY_CLASSES_ROOT);
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& entry = g_Templates[i];
        HRESULT hr = serverEntry(entry, true, path);
        if (FAILED(hr)) return hr;
        if (!entry.m_lpfnNew) continue;
        HRESULT made = S_OK;
        IUnknown* object = entry.m_lpfnNew(nullptr, &made);
        if (!object) {
            if (made == E_NOINTERFACE || made == zcResult(0x80040202u)) continue;
            return FAILED(made) ? made : E_OUTOFMEMORY;
        }
        // The creator returns an object on which no reference has been taken yet. This one keeps
        // it alive through the calls below, and the matching Release destroys it.
        object->AddRef();
        void* setup = nullptr;
        hr = object->QueryInterface(IID_IAMovieSetup, &setup);
        if (SUCCEEDED(hr)) {
            auto* movieSetup = static_cast<IAMovieSetup*>(setup);
            hr = movieSetup->Unregister();
            if (SUCCEEDED(hr)) hr = movieSetup->Register();
            movieSetup->Release();
        } else if (hr == E_NOINTERFACE) {
            // An object without IAMovieSetup has no filter entry to write; its server entry is
            // enough.
            hr = S_OK;
        }
        object->Release();
        if (FAILED(hr)) return hr;
    }
    LONG const stored = batch.status() == ERROR_SUCCESS ? batch.commit() : ERROR_SUCCESS;
    return stored == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(stored));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    HRESULT result = S_OK;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& entry = g_Templates[i];
        HRESULT made = S_OK;
        if (IUnknown* object = entry.m_lpfnNew(nullptr, &made)) {
            object->AddRef();
            void* setup = nullptr;
            if (SUCCEEDED(object->QueryInterface(IID_IAMovieSetup, &setup))) {
                static_cast<IAMovieSetup*>(setup)->Unregister();
                static_cast<IAMovieSetup*>(setup)->Release();
            }
            object->Release();
        }
        HRESULT hr = serverEntry(entry, false, std::string());
        // The first failure is the one reported, but the loop goes on, so one filter's trouble
        // does not leave the other registered.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}
