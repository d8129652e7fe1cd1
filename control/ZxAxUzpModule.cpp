// The control's library as an in-process server: its entry point, its class object and
// the two registration scripts.
#include <filesystem>

#include "AXHVPLib.h"
#include "CUzp.h"
#include "CUzpProp.h"
#include "ZcClassFactory.h"
#include "ZcCom.h"
#include "ZcRegistrar.h"
#include "ZsDllMain.h"
#include "ZxAxUzpModule.h"
#include "ZxRegistration.h"

namespace {

ZcModule gModule;

constexpr ZcClassEntry kClasses[] = {
    zcClassEntry<CUzp>(CLSID_Hvp),
    zcClassEntry<CUzpProp>(CLSID_HvpProp),
};

// The library's own file, as one path whatever way it was loaded by.
std::string ownFile() {
    std::string file = ZcModule::fileOf(reinterpret_cast<const void*>(&ownFile));
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

}  // namespace

ZcModule& zxControlModule() { return gModule; }

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        CUzpProp::registerDialog(module);
        CUzp::processAttach();
    }
    if (reason == DLL_PROCESS_DETACH) {
        CUzp::processDetach();
        CUzpProp::unregisterDialog();
    }
    return TRUE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return gModule.getClassObject(kClasses, clsid, iid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return gModule.canUnloadNow(); }

extern "C" HRESULT DllRegisterServer() {
    return ZcRegistrar::registerScript(ZxRegistration::script(), ownFile());
}

extern "C" HRESULT DllUnregisterServer() { return ZcRegistrar::unregisterScript(ZxRegistration::script()); }
