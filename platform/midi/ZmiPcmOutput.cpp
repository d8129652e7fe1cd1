/*
 * Keeps one process-wide maker of sound outputs, and falls back to an output that drops its frames
 * when no maker is installed or the maker returns null.
 */
#include "ZmiPcmOutput.h"

#include <mutex>

namespace {

class DroppingOutput final : public ZmiPcmOutput {
public:
    void write(const int16_t*, size_t) override {}
};

std::mutex makerMutex;
ZmiPcmOutputMaker& installedMaker() {
    // Allocated once and never destroyed, so calls during process exit still find it.
    static ZmiPcmOutputMaker* maker = new ZmiPcmOutputMaker();
    return *maker;
}

}  // namespace

ZmiPcmOutput::~ZmiPcmOutput() = default;

void ZmiPcmOutput::begin(double) {}

void ZmiSetPcmOutputMaker(ZmiPcmOutputMaker maker) {
    std::lock_guard<std::mutex> guard(makerMutex);
    installedMaker() = std::move(maker);
}

std::unique_ptr<ZmiPcmOutput> ZmiMakePcmOutput() {
    ZmiPcmOutputMaker maker;
    {
        std::lock_guard<std::mutex> guard(makerMutex);
        maker = installedMaker();
    }
    // Runs outside the lock, so a maker may itself install another.
    std::unique_ptr<ZmiPcmOutput> output = maker ? maker() : nullptr;
    if (!output) {
        output = std::make_unique<DroppingOutput>();
    }
    return output;
}
