// Stands in for the authoring library: its observer hook writes down each call.
#include <cstdint>

struct ZxStandInObserver {
    int calls;
    void* eventOut;
    void* userData;
};

extern "C" __attribute__((visibility("default"))) int32_t ZPComFireThread(void* observer, void* eventOut,
                                                                          void* userData) {
    auto* record = static_cast<ZxStandInObserver*>(observer);
    ++record->calls;
    record->eventOut = eventOut;
    record->userData = userData;
    return 0;
}
