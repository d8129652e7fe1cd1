// The server's library: its module, its class objects, its registration and its exports.
#include "VrmlExModule.h"

#include <filesystem>
#include <type_traits>

#include "HVPRORARALib.h"
#include "VrmlExBrowser.h"
#include "VrmlExNode.h"
#include "VrmlExRegistration.h"
#include "ZcClassFactory.h"
#include "ZcCom.h"
#include "ZsWin32.h"

namespace {

// Objects made here have no scene and answer E_FAIL; the event classes join as they are
// built.
constexpr ZcClassEntry kFactories[] = {
    zcClassEntry<VrmlExBrowser>(CLSID_VrmlExBrowser),
    zcClassEntry<VrmlExNode>(CLSID_VrmlExNode),
};

// The library's own file, as one path whatever way it was loaded by.
std::string ownFile() {
    std::string file = ZcModule::fileOf(reinterpret_cast<const void*>(&ownFile));
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

}  // namespace

ZcModule& vrmlExModule() {
    // Goes with the library when it is unloaded.
    static ZcModule module;
    return module;
}

bool vrmlExPumpMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | (kVrmlExWaitKinds << 16))) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT HRESULT DllCanUnloadNow() { return vrmlExModule().canUnloadNow(); }

VX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return vrmlExModule().getClassObject(kFactories, clsid, iid, out);
}

VX_EXPORT HRESULT DllRegisterServer() { return ZcRegistrar::registerScript(VrmlExRegistration::script(), ownFile()); }

VX_EXPORT HRESULT DllUnregisterServer() { return ZcRegistrar::unregisterScript(VrmlExRegistration::script()); }

VX_EXPORT HRESULT ZPComFireThread(IVrmlExEventOutObserver* observer, IVrmlExEventOut* eventOut, void* userData) {
    if (!observer) return E_FAIL;
    return observer->Callback(eventOut, 0.0, userData);
}

VX_EXPORT IVrmlExBrowser* CreateVrmlExBrowser(ZpSceneAPI* scene) { return VrmlExBrowser::create(scene); }

VX_EXPORT HRESULT DetachVrmlExBrowser(IVrmlExBrowser* browser) { return VrmlExBrowser::detach(browser); }

// Callers bind these by name through the types the type library's header declares.
static_assert(std::is_same_v<decltype(&CreateVrmlExBrowser), VrmlExCreateBrowserProc>);
static_assert(std::is_same_v<decltype(&DetachVrmlExBrowser), VrmlExDetachBrowserProc>);
static_assert(std::is_same_v<decltype(&ZPComFireThread), VrmlExFireThreadProc>);
