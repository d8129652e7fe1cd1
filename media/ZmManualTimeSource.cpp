#include "ZmManualTimeSource.h"

ZmManualTimeSource::ZmManualTimeSource(double start) : now_(start) {}

ZmManualTimeSource::~ZmManualTimeSource() = default;

double ZmManualTimeSource::now() const {
    return now_.load();
}

void ZmManualTimeSource::set(double seconds) {
    now_.store(seconds);
    notifyObservers();
}

void ZmManualTimeSource::advance(double seconds) {
    double current = now_.load();
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
    notifyObservers();
}
