#pragma once
// A class factory over one entry of a factory table. With a module, the factory and the
// LockServer calls hold it.
#include <atomic>

#include "ZdsSetup.h"

class ZcModule;

class CClassFactory : public IClassFactory {
public:
    CClassFactory(const CFactoryTemplate* entry, ZcModule* module);
    virtual ~CClassFactory();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT LockServer(BOOL lock) override;

    // DllGetClassObject over a table: the entry's factory, or CLASS_E_CLASSNOTAVAILABLE.
    static HRESULT GetClassObject(const CFactoryTemplate* table, int count, ZcModule* module, REFCLSID clsid,
                                  REFIID iid, void** out);

private:
    const CFactoryTemplate* entry_;
    ZcModule* module_;
    std::atomic<ULONG> refs_{0};
};
