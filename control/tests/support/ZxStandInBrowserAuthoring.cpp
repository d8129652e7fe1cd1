// Stands in for the authoring library with its browser: every browser it makes is counted,
// and so is every detachment the control asks for before its scene goes.
#include <atomic>
#include <cstdint>

#include "ZcUnknown.h"

class ZpSceneAPI;

namespace {

std::atomic<int> gLive{0};
std::atomic<int> gDetached{0};

class Browser final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (!left) {
            --gLive;
            delete this;
        }
        return left;
    }

private:
    std::atomic<ULONG> mRefs{1};
};

}  // namespace

#define ZX_EXPORT extern "C" __attribute__((visibility("default")))

ZX_EXPORT IUnknown* CreateVrmlExBrowser(ZpSceneAPI* scene) {
    if (!scene) return nullptr;
    ++gLive;
    return new Browser();
}

ZX_EXPORT HRESULT DetachVrmlExBrowser(IUnknown* browser) {
    if (browser) ++gDetached;
    return S_OK;
}

ZX_EXPORT int zxStandInLiveBrowsers() { return gLive.load(); }
ZX_EXPORT int zxStandInDetached() { return gDetached.load(); }
