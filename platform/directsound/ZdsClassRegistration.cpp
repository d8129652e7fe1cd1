// CLSID_DirectSound in the process's class table while the library is loaded, so that
// CoCreateInstance makes an unopened DirectSound object for Initialize to open.
#include <new>

#include "ZcClassTable.h"
#include "ZdsDirectSound.h"
#include "ZdsSoundObject.h"

namespace {

class DirectSoundFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Lives as long as the library.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* sound = new (std::nothrow) ZdsSoundObject();
        if (!sound) return E_OUTOFMEMORY;
        HRESULT result = sound->QueryInterface(iid, out);
        sound->Release();
        return result;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

class Registration {
public:
    Registration() : cookie_(ZcClassTable::add(CLSID_DirectSound, &factory_)) {}
    ~Registration() { ZcClassTable::remove(cookie_); }

private:
    DirectSoundFactory factory_;
    DWORD cookie_;
};

Registration registration;

}  // namespace
