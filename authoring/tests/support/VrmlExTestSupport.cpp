#include "VrmlExTestSupport.h"

#include "ZcCom.h"
#include "ZsWin32.h"

namespace vxtest {

std::string taken(BSTR text) {
    std::string out = zxText(text);
    SysFreeString(text);
    return out;
}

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

}  // namespace vxtest
