// The library's exported entry points, found by name.
#include <new>

#include "ZdsDirectSound.h"
#include "ZdsMachine.h"
#include "ZdsOutputChoice.h"
#include "ZdsSoundObject.h"

// *out stays null on every failure after the first check; it is set only once open has succeeded.
extern "C" HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* out, IUnknown* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    HRESULT result = ZdsMachine::forcedResult("DirectSoundCreate", 0);
    if (result != DS_OK) return result;
    // With nothrow, failing to get memory for the object becomes a result code instead of an
    // exception leaving the C entry point.
    auto* sound = new (std::nothrow) ZdsSoundObject();
    if (!sound) return DSERR_OUTOFMEMORY;
    result = sound->open(device);
    if (result != DS_OK) {
        sound->Release();
        return result;
    }
    *out = sound;
    return DS_OK;
}

extern "C" HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback) return DSERR_INVALIDPARAM;
    HRESULT result = ZdsMachine::forcedResult("DirectSoundEnumerateA", 0);
    if (result != DS_OK) return result;
    if (ZdsMachine::deviceAbsent()) return DS_OK;
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    ZdsOutputChoice choice = ZdsOutputChoice::current(false);
    // The callback takes a non-const GUID pointer, so it gets a copy of the constant; this copy
    // and the name last only until the function returns.
    GUID device = ZDS_OUTPUT_DEVICE;
    std::string name = choice.deviceName();
    callback(&device, name.c_str(), choice.moduleName(), context);
    return DS_OK;
}
