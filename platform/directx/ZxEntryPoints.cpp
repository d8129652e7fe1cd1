// The library's exported entry points, found by name.
#include "ZxClipperObject.h"
#include "ZxDirectDraw.h"
#include "ZxDirectDrawObject.h"
#include "ZxMachine.h"

namespace {

// A forced failure answers before the body runs, and the caller's out pointer is then left as it
// was. Either way the outcome is logged, with the name used for both object and call, since these
// free functions have no object label.
template <class Body>
HRESULT entry(const char* name, Body body) {
    HRESULT result = ZxMachine::forcedResult(name, 0);
    if (result == DD_OK) result = body();
    ZxMachine::record(ZxLoggedCall{name, name, "", result});
    return result;
}

}  // namespace

extern "C" HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** out, IUnknown* outer) {
    return entry("DirectDrawCreate", [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // Refusals from here on leave null in the out pointer, because it was cleared first.
        if (outer) return CLASS_E_NOAGGREGATION;
        if (driver) return DDERR_INVALIDDIRECTDRAWGUID;
        *out = new ZxDirectDrawObject();
        return DD_OK;
    });
}

extern "C" HRESULT DirectDrawCreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) {
    return entry("DirectDrawCreateClipper", [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        *out = new ZxClipperObject(nullptr);
        return DD_OK;
    });
}
