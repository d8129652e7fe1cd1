// The NoRender back-end's entry under the renderer key: its path only, so the subkey name
// is what the user sees.
#include "KelNoRenderFactory.h"
#include "KelRendererEntries.h"
#include "KelRendererRegistration.h"

namespace {

constexpr const char* kRenderer = "NoRender";
const HMODULE gModule = KelRendererRegistration::moduleOf(&StaticKelFactory);

}  // namespace

extern "C" HRESULT DllRegisterServer() { return KelRendererRegistration::registerRenderer(gModule, kRenderer, nullptr); }

extern "C" HRESULT DllUnregisterServer() { return KelRendererRegistration::unregisterRenderer(kRenderer); }
