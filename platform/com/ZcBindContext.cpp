/*
 * Implements a reference-counted bind context holding anonymous bound objects, objects stored
 * under string keys, and one set of options. Each stored pointer carries a reference taken on
 * registration and given up on revocation, replacement or destruction. One mutex guards both lists
 * and the options. Stored objects are released only after it is unlocked, because a release can
 * run foreign code that calls back into this context.
 */
#include "ZcBindContext.h"

#include <algorithm>
#include <cstring>

ZcBindContext::~ZcBindContext() {
    ReleaseBoundObjects();
    for (auto& [key, object] : mParams) object->Release();
}

HRESULT ZcBindContext::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_IBindCtx)) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IBindCtx*>(this);
    AddRef();
    return S_OK;
}

ULONG ZcBindContext::AddRef() { return ++mRefs; }

ULONG ZcBindContext::Release() {
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZcBindContext::RegisterObjectBound(IUnknown* object) {
    if (!object) return E_INVALIDARG;
    // Registering an object twice makes two entries with a reference each; a revoke removes one of
    // them.
    object->AddRef();
    std::lock_guard<std::mutex> lock(mMutex);
    mBound.push_back(object);
    return S_OK;
}

HRESULT ZcBindContext::RevokeObjectBound(IUnknown* object) {
    IUnknown* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::find(mBound.begin(), mBound.end(), object);
        if (it == mBound.end()) return E_INVALIDARG;
        gone = *it;
        mBound.erase(it);
    }
    gone->Release();
    return S_OK;
}

HRESULT ZcBindContext::ReleaseBoundObjects() {
    std::vector<IUnknown*> bound;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Swapping empties the member list in one step, so an object registered during the
        // releases below lands in the fresh list.
        bound.swap(mBound);
    }
    for (IUnknown* object : bound) object->Release();
    return S_OK;
}

HRESULT ZcBindContext::SetBindOptions(BIND_OPTS* options) {
    if (!options || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mMutex);
    mOptions = *options;
    // A larger caller structure is accepted, but only the BIND_OPTS part is kept, so the stored
    // size must say so.
    mOptions.cbStruct = sizeof(BIND_OPTS);
    return S_OK;
}

HRESULT ZcBindContext::GetBindOptions(BIND_OPTS* options) {
    if (!options || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mMutex);
    // The assignment below overwrites cbStruct, so the caller's own size is saved and put back.
    DWORD size = options->cbStruct;
    *options = mOptions;
    options->cbStruct = size;
    return S_OK;
}

HRESULT ZcBindContext::GetRunningObjectTable(IRunningObjectTable** table) {
    if (table) *table = nullptr;
    return E_NOTIMPL;
}

HRESULT ZcBindContext::RegisterObjectParam(LPOLESTR key, IUnknown* object) {
    if (!key || !object) return E_INVALIDARG;
    // Taken before the old object is released, so replacing an object with itself cannot drop its
    // count to zero.
    object->AddRef();
    IUnknown* replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::u16string name(key);
        auto it = std::find_if(mParams.begin(), mParams.end(), [&](const auto& p) { return p.first == name; });
        if (it != mParams.end()) {
            replaced = it->second;
            it->second = object;
        } else {
            mParams.emplace_back(std::move(name), object);
        }
    }
    if (replaced) replaced->Release();
    return S_OK;
}

HRESULT ZcBindContext::GetObjectParam(LPOLESTR key, IUnknown** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!key) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mMutex);
    std::u16string name(key);
    for (auto& [k, o] : mParams)
        if (k == name) {
            // Referenced under the lock; otherwise another thread could revoke the key and release
            // the last reference first.
            o->AddRef();
            *object = o;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT ZcBindContext::EnumObjectParam(IEnumString** keys) {
    if (keys) *keys = nullptr;
    return E_NOTIMPL;
}

HRESULT ZcBindContext::RevokeObjectParam(LPOLESTR key) {
    if (!key) return E_INVALIDARG;
    IUnknown* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::u16string name(key);
        auto it = std::find_if(mParams.begin(), mParams.end(), [&](const auto& p) { return p.first == name; });
        // An unknown key is a mild S_FALSE here, while RevokeObjectBound answers E_INVALIDARG for
        // an unknown object.
        if (it == mParams.end()) return S_FALSE;
        gone = it->second;
        mParams.erase(it);
    }
    gone->Release();
    return S_OK;
}

HRESULT CreateBindCtx(DWORD, IBindCtx** out) {
    if (!out) return E_INVALIDARG;
    *out = new ZcBindContext();
    return S_OK;
}
