/*
 * Helpers that get authoring objects in two ways: from the library's class factory, without a
 * control, or from a running control. References handed back belong to the caller.
 */
#include "VrmlExTestSupport.h"

#include "ZcCom.h"
#include "ZsWin32.h"

namespace vxtest {

std::string taken(BSTR text) {
    std::string out = zxText(text);
    SysFreeString(text);
    return out;
}

// Goes straight to DllGetClassObject, so nothing has to be registered. Returns null if any step
// fails.
IVrmlExNode* factoryNode() {
    HMODULE library = LoadLibraryA(VX_AUTHORING_LIBRARY);
    auto get = library ? reinterpret_cast<ZcGetClassObjectProc>(GetProcAddress(library, "DllGetClassObject")) : nullptr;
    IClassFactory* factory = nullptr;
    IVrmlExNode* node = nullptr;
    if (get && get(CLSID_VrmlExNode, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
        factory->CreateInstance(nullptr, IID_IVrmlExNode, reinterpret_cast<void**>(&node));
        factory->Release();
    }
    if (library) FreeLibrary(library);
    return node;
}

// EXPECT does not stop the test, so a caller may receive null after a reported failure.
IVrmlExBrowser* browserOf(ZxUzp& control) {
    IUnknown* unknown = nullptr;
    EXPECT_EQ(control.uzp->getVrmlExBrowser(&unknown), S_OK);
    if (!unknown) return nullptr;
    IVrmlExBrowser* browser = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IVrmlExBrowser, reinterpret_cast<void**>(&browser)), S_OK);
    unknown->Release();
    return browser;
}

}  // namespace vxtest
