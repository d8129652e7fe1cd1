#pragma once
// One server library's lock count: its live objects, its class factories and the locks
// clients take on them. The library may unload only at zero. Each server has its own.
#include <atomic>
#include <span>
#include <string>

#include "ZcUnknown.h"

class ZcModule;

// A class a server hands out through DllGetClassObject.
struct ZcClassEntry {
    const CLSID* clsid;
    IClassFactory* (*makeFactory)(ZcModule& module);
};

class ZcModule {
public:
    ZcModule() = default;
    ZcModule(const ZcModule&) = delete;
    ZcModule& operator=(const ZcModule&) = delete;

    void lock() { ++mLocks; }
    void unlock() { --mLocks; }
    long lockCount() const { return mLocks.load(); }
    // DllCanUnloadNow's answer.
    HRESULT canUnloadNow() const { return mLocks.load() == 0 ? S_OK : S_FALSE; }
    // DllGetClassObject's answer for the classes of the server.
    HRESULT getClassObject(std::span<const ZcClassEntry> classes, REFCLSID clsid, REFIID iid, void** out);

    // Full path of the library that holds address ("" when unknown), for %MODULE%.
    static std::string fileOf(const void* address);

private:
    std::atomic<long> mLocks{0};
};

// Holds one lock on a module for as long as it lives.
class ZcModuleLock {
public:
    explicit ZcModuleLock(ZcModule& module) : mModule(module) { module.lock(); }
    ~ZcModuleLock() { mModule.unlock(); }
    ZcModuleLock(const ZcModuleLock&) = delete;
    ZcModuleLock& operator=(const ZcModuleLock&) = delete;
    ZcModule& module() const { return mModule; }

private:
    ZcModule& mModule;
};
