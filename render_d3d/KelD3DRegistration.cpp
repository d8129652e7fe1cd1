#include "KelD3DRegistration.h"

#include "KelD3DFactory.h"
#include "KelRendererRegistration.h"

namespace {

constexpr const char* kRenderer = "D3D";

// Taken when the library is loaded, as the library entry point does: the module's own file
// is what gets registered.
const HMODULE gModule = KelRendererRegistration::moduleOf(&StaticKelFactory);

}  // namespace

extern "C" HRESULT DllRegisterServer() {
    return KelRendererRegistration::registerRenderer(gModule, kRenderer, "Software Renderer (D3D)");
}

extern "C" HRESULT DllUnregisterServer() { return KelRendererRegistration::unregisterRenderer(kRenderer); }
