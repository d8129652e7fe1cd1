/*
 * Holds one process-wide simulated machine that tests configure and the DirectDraw objects consult
 * while they work. Apart from the live count and the module switch, its state sits behind one
 * mutex, taken separately by each call, so two successive reads may see different moments. A call
 * typically asks for a forced result first, does its work, then records what it answered. The
 * mutex is not recursive: code that runs while it is held must not call back into a locking
 * method.
 */
#include "ZxMachine.h"

#include <atomic>
#include <mutex>
#include <set>

#include "ZsModules.h"
#include "ZxSurfaceObject.h"

namespace {

constexpr uint64_t kDefaultVideoMemory = 16u << 20;
constexpr const char* kModuleName = "DDRAW.DLL";

struct Failure {
    ZxForcedFailure asked;
    // Matching calls that have reached this entry, counted whether or not they were made to fail.
    int seen = 0;
};

struct SavedMode {
    uint32_t owner;
    int width;
    int height;
    int bits;
};

struct State {
    std::mutex mutex;
    bool directX3 = false;
    DWORD hardwareKeyCaps = DDCKEYCAPS_SRCBLT;
    DWORD emulationKeyCaps = DDCKEYCAPS_SRCBLT;
    uint64_t videoTotal = kDefaultVideoMemory;
    uint64_t videoUsed = 0;
    std::optional<std::vector<ZxDeviceEntry>> devices;
    std::optional<std::vector<DDSURFACEDESC>> textureFormats;
    std::vector<Failure> failures;
    int busyBlts = 0;
    std::vector<ZxLoggedCall> log;
    std::set<ZxSurfaceObject*> surfaces;
    uint32_t serial = 0;
    // Serial of the object holding exclusive mode. 0 means nobody, which fits because the first
    // serial handed out is 1.
    uint32_t exclusiveOwner = 0;
    std::optional<SavedMode> savedMode;
};

// Allocated once and never deleted, so objects destroyed during static teardown can still reach
// it.
State& state() {
    static State* s = new State();
    return *s;
}

std::atomic<int> gLive{0};

}  // namespace

// The memory in use, the surface set and the live count are left alone: they describe objects that
// may outlive the reset, and clearing them would upset the accounts when those objects go.
void ZxMachine::reset() {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.directX3 = false;
        s.hardwareKeyCaps = s.emulationKeyCaps = DDCKEYCAPS_SRCBLT;
        s.videoTotal = kDefaultVideoMemory;
        s.devices.reset();
        s.textureFormats.reset();
        s.failures.clear();
        s.busyBlts = 0;
        s.log.clear();
        s.serial = 0;
        s.exclusiveOwner = 0;
        s.savedMode.reset();
    }
    ZsModules::setAbsent(kModuleName, false);
}

void ZxMachine::setModuleAbsent(bool absent) { ZsModules::setAbsent(kModuleName, absent); }

void ZxMachine::setDirectX3(bool directX3) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().directX3 = directX3;
}

void ZxMachine::setColorKeyCaps(DWORD hardware, DWORD emulation) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().hardwareKeyCaps = hardware;
    state().emulationKeyCaps = emulation;
}

void ZxMachine::setVideoMemory(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().videoTotal = bytes;
}

void ZxMachine::setDevices(const std::vector<ZxDeviceEntry>& devices) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().devices = devices;
}

void ZxMachine::setTextureFormats(const std::vector<DDSURFACEDESC>& formats) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().textureFormats = formats;
}

void ZxMachine::forceFailure(const ZxForcedFailure& failure) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().failures.push_back(Failure{failure, 0});
}

// Holding the mutex keeps the set from changing during the loop. loseIf must therefore not call a
// locking method of this class, since one thread cannot take a std::mutex twice.
void ZxMachine::loseSurfaces(bool all) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (ZxSurfaceObject* surface : s.surfaces) surface->loseIf(all);
}

void ZxMachine::setBusyBlts(int count) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // takeBusyBlt() stops only at exactly 0, so a negative count would make it report busy on call
    // after call.
    state().busyBlts = count < 0 ? 0 : count;
}

std::vector<ZxLoggedCall> ZxMachine::callLog() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().log;
}

void ZxMachine::clearLog() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.clear();
}

int ZxMachine::liveObjects() { return gLive.load(); }

uint64_t ZxMachine::videoMemoryTotal() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().videoTotal;
}

uint64_t ZxMachine::videoMemoryFree() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The total can be lowered below what is already reserved. Answering 0 then keeps the unsigned
    // subtraction from wrapping to a huge number.
    return s.videoUsed >= s.videoTotal ? 0 : s.videoTotal - s.videoUsed;
}

bool ZxMachine::isDirectX3() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().directX3;
}

DWORD ZxMachine::colorKeyCaps(bool hardware) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return hardware ? state().hardwareKeyCaps : state().emulationKeyCaps;
}

std::optional<std::vector<ZxDeviceEntry>> ZxMachine::devices() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().devices;
}

std::optional<std::vector<DDSURFACEDESC>> ZxMachine::textureFormats() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().textureFormats;
}

// The first matching entry whose window covers this call decides the result, and entries after it
// do not count the call. With after = 2 and times = 1, indexes 0 and 1 pass, 2 fails and 3 passes
// again. An entry with caps 0 matches any caps, as the mask test is then 0 == 0.
HRESULT ZxMachine::forcedResult(const char* call, DWORD caps) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Failure& f : s.failures) {
        if (f.asked.call != call || (caps & f.asked.caps) != f.asked.caps) continue;
        int index = f.seen++;
        if (index >= f.asked.after && index < f.asked.after + f.asked.times) return f.asked.result;
    }
    return DD_OK;
}

bool ZxMachine::takeBusyBlt() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.busyBlts == 0) return false;
    --s.busyBlts;
    return true;
}

bool ZxMachine::reserveVideoMemory(uint64_t bytes) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Compares with the remainder instead of adding, so a huge request cannot overflow. With 16
    // MiB in total and 10 in use, 6 more fit and 7 do not; a refusal reserves nothing.
    if (s.videoUsed > s.videoTotal || bytes > s.videoTotal - s.videoUsed) return false;
    s.videoUsed += bytes;
    return true;
}

void ZxMachine::releaseVideoMemory(uint64_t bytes) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.videoUsed = bytes > s.videoUsed ? 0 : s.videoUsed - bytes;
}

void ZxMachine::record(ZxLoggedCall call) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().log.push_back(std::move(call));
}

uint32_t ZxMachine::nextSerial() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return ++state().serial;
}

void ZxMachine::objectMade() { ++gLive; }

void ZxMachine::objectGone() { --gLive; }

void ZxMachine::addSurface(ZxSurfaceObject* surface) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().surfaces.insert(surface);
}

void ZxMachine::removeSurface(ZxSurfaceObject* surface) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().surfaces.erase(surface);
}

bool ZxMachine::claimExclusive(uint32_t owner) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The current owner may claim again and succeeds; one releaseExclusive() then frees it, as
    // claims are not counted.
    if (s.exclusiveOwner != 0 && s.exclusiveOwner != owner) return false;
    s.exclusiveOwner = owner;
    return true;
}

void ZxMachine::releaseExclusive(uint32_t owner) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.exclusiveOwner == owner) s.exclusiveOwner = 0;
}

void ZxMachine::noteModeChange(uint32_t owner, int width, int height, int bits) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A later change only takes over ownership; the stored mode stays that of the first. If owner
    // 1 saved 800x600 and owner 2 then changes from 640x480, owner 2 gets 800x600 back and owner 1
    // gets nothing.
    if (s.savedMode)
        s.savedMode->owner = owner;
    else
        s.savedMode = SavedMode{owner, width, height, bits};
}

bool ZxMachine::takeSavedMode(uint32_t owner, int& width, int& height, int& bits) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // On false the three outputs are not written.
    if (!s.savedMode || s.savedMode->owner != owner) return false;
    width = s.savedMode->width;
    height = s.savedMode->height;
    bits = s.savedMode->bits;
    // Forgetting the mode makes restoring a one-time act and lets the next change save afresh.
    s.savedMode.reset();
    return true;
}
