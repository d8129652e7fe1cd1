#pragma once
// What a render back-end exports: it makes every render object by type id.
#include <cstdint>

class KelObject;

class KelFactory {
public:
    // A new object with one reference, or null for an unknown id or when memory runs out.
    virtual KelObject* create(int typeId) = 0;
    virtual bool isSupported(int typeId) = 0;
    virtual uint32_t getVersion() = 0;
    virtual bool isCompatible(uint32_t playerVersion) = 0;
    // Whether the back-end can run on this machine.
    virtual bool isWorkable() = 0;
    virtual const char* getName() = 0;
    virtual const char* getDescription() = 0;
    virtual int reserved(int value) = 0;

protected:
    // Factories are static objects of their library, never deleted through this interface.
    ~KelFactory() = default;
};
