#pragma once
// The machine the DirectX layer pretends to run on, configured by tests in the process:
// which interfaces exist, colour-key caps, the video-memory budget, the Direct3D devices
// and texture formats, failures forced on chosen calls, surface loss and busy blits. It
// keeps the call log and the count of live objects. Shared by every thread and locked;
// display depth and modes come from the window layer (ZsTestDriver).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZxDirectXTypes.h"

class ZxSurfaceObject;

// A failure forced on a call: the first `after` matching calls pass, the next `times` fail
// with `result`, later ones pass again.
struct ZxForcedFailure {
    std::string call;  // the method's name: "CreateSurface", "Lock", "Blt", ...
    DWORD caps = 0;    // when not 0, only surfaces (or requested caps) holding all these bits
    int after = 0;
    int times = 1;
    HRESULT result = DDERR_GENERIC;
};

// What one object was asked and what it answered.
struct ZxLoggedCall {
    std::string object;  // "DirectDraw#1", "Surface#3", ... or the entry point's name
    std::string call;
    std::string arguments;
    HRESULT result;
};

struct ZxDeviceEntry {
    GUID guid;
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware;
    D3DDEVICEDESC software;
};

class ZxMachine {
public:
    // ---- set by tests ----
    // Back to the default machine: DirectX 5 present, colour keys on source blits in both
    // caps, 16 MiB of video memory, the default devices and formats, no forced failures,
    // no busy blits, an empty log.
    static void reset();
    // The library cannot be loaded by name (the window layer's module switch).
    static void setModuleAbsent(bool absent);
    // A DirectX 3 machine: surfaces do not answer IDirectDrawSurface3.
    static void setDirectX3(bool directX3);
    static void setColorKeyCaps(DWORD hardware, DWORD emulation);
    static void setVideoMemory(uint64_t bytes);
    static void setDevices(const std::vector<ZxDeviceEntry>& devices);
    static void setTextureFormats(const std::vector<DDSURFACEDESC>& formats);
    static void forceFailure(const ZxForcedFailure& failure);
    // Loses the primary surfaces and every video-memory surface, or every surface.
    static void loseSurfaces(bool all = false);
    // The next `count` Blt calls answer DDERR_SURFACEBUSY, DDBLT_WAIT or not.
    static void setBusyBlts(int count);

    // ---- read by tests ----
    static std::vector<ZxLoggedCall> callLog();
    static void clearLog();
    // DirectDraw and Direct3D objects alive, held or orphaned.
    static int liveObjects();
    static uint64_t videoMemoryTotal();
    static uint64_t videoMemoryFree();

    // ---- used by the objects ----
    static bool isDirectX3();
    static DWORD colorKeyCaps(bool hardware);
    // The configured lists; empty optionals mean the default ones.
    static std::optional<std::vector<ZxDeviceEntry>> devices();
    static std::optional<std::vector<DDSURFACEDESC>> textureFormats();
    // DD_OK, or the result a forced failure gives this call.
    static HRESULT forcedResult(const char* call, DWORD caps);
    static bool takeBusyBlt();
    static bool reserveVideoMemory(uint64_t bytes);
    static void releaseVideoMemory(uint64_t bytes);
    static void record(ZxLoggedCall call);
    static uint32_t nextSerial();
    static void objectMade();
    static void objectGone();
    static void addSurface(ZxSurfaceObject* surface);
    static void removeSurface(ZxSurfaceObject* surface);
    // Exclusive mode: one owner (an object's serial) at a time.
    static bool claimExclusive(uint32_t owner);
    static void releaseExclusive(uint32_t owner);
    // The mode to go back to, kept by the first change and given back by its owner.
    static void noteModeChange(uint32_t owner, int width, int height, int bits);
    static bool takeSavedMode(uint32_t owner, int& width, int& height, int& bits);
};
