/*
 * Holds one state for the whole process, built on first use and reached under its mutex by each
 * call. Tests set the device's absence and the failures; the stream calls consult them, and the
 * null output appends its records for tests to read back.
 */
#include "ZmiMachine.h"

#include <mutex>

namespace {

struct Machine {
    std::mutex mutex;
    bool deviceAbsent = false;
    struct Failure {
        ZmiForcedFailure failure;
        int seen = 0;
    };
    std::vector<Failure> failures;
    std::vector<ZmiRecord> records;
    int openStreams = 0;
};

// Never freed, so threads still running at exit can use it.
Machine& machine() {
    static Machine* instance = new Machine();
    return *instance;
}

}  // namespace

// openStreams is kept: streams still open will count themselves down on closing, and a zeroed
// count would go negative.
void ZmiMachine::reset() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    m.deviceAbsent = false;
    m.failures.clear();
    m.records.clear();
}

void ZmiMachine::setDeviceAbsent(bool absent) {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    m.deviceAbsent = absent;
}

void ZmiMachine::forceFailure(const ZmiForcedFailure& failure) {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    m.failures.push_back({failure, 0});
}

std::vector<ZmiRecord> ZmiMachine::recorded() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    return m.records;
}

void ZmiMachine::clearRecorded() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    m.records.clear();
}

int ZmiMachine::openStreams() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    return m.openStreams;
}

bool ZmiMachine::deviceAbsent() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    return m.deviceAbsent;
}

MMRESULT ZmiMachine::forcedResult(const char* call) {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    for (auto& entry : m.failures) {
        if (entry.failure.call != call) {
            continue;
        }
        // With after 2 and times 1, calls with index 0 and 1 pass, 2 fails and 3 passes again.
        // When two entries name the same call, one that fails it ends the search, so later entries
        // do not count that call.
        int index = entry.seen++;
        if (index >= entry.failure.after && index < entry.failure.after + entry.failure.times) {
            return entry.failure.result;
        }
    }
    return MMSYSERR_NOERROR;
}

void ZmiMachine::record(const ZmiRecord& record) {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    m.records.push_back(record);
}

void ZmiMachine::streamOpened() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    ++m.openStreams;
}

void ZmiMachine::streamClosed() {
    Machine& m = machine();
    std::lock_guard<std::mutex> guard(m.mutex);
    --m.openStreams;
}
