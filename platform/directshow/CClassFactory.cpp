/*
 * Finds a class in a factory table and creates its objects through the entry's function.
 * GetClassObject returns a factory holding one reference for the caller; the factory points into
 * the table, which must outlive it.
 */
#include "CClassFactory.h"

#include <new>

#include "ZcModule.h"

CClassFactory::CClassFactory(const CFactoryTemplate* entry, ZcModule* module) : entry_(entry), module_(module) {
    if (module_) module_->lock();
}

CClassFactory::~CClassFactory() {
    if (module_) module_->unlock();
}

HRESULT CClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return ++refs_; }

ULONG CClassFactory::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM lets an aggregating outer object ask for IUnknown only.
    if (outer && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    IUnknown* object = entry_->m_lpfnNew(outer, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        // The object arrives without a counted reference; going from 0 to 1 and back makes it free
        // itself.
        object->AddRef();
        object->Release();
        return hr;
    }
    // Held across QueryInterface: if that fails, the Release below frees the object, otherwise the
    // caller's reference keeps it.
    object->AddRef();
    hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
    if (module_) lock ? module_->lock() : module_->unlock();
    return S_OK;
}

HRESULT CClassFactory::GetClassObject(const CFactoryTemplate* table, int count, ZcModule* module, REFCLSID clsid,
                                      REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        // An entry without a creating function is passed over as if it were not in the table.
        if (!(*table[i].m_ClsID == clsid) || !table[i].m_lpfnNew) continue;
        auto* factory = new (std::nothrow) CClassFactory(&table[i], module);
        if (!factory) return E_OUTOFMEMORY;
        factory->AddRef();
        *out = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
