#include "ZmManualTimeSource.h"

ZmManualTimeSource::ZmManualTimeSource(double start) : now_(start) {}

ZmManualTimeSource::~ZmManualTimeSource() = default;

double ZmManualTimeSource::now() const {
    return now_.load();
}

void ZmManualTimeSource::set(double seconds) {
    if (seconds > now_.load()) notifyObserversMoving(seconds);
    now_.store(seconds);
    notifyObservers();
}

void ZmManualTimeSource::advance(double seconds) {
    double current = now_.load();
    // The time that passes is played out before anyone sees the time after it.
    if (seconds > 0) notifyObserversMoving(current + seconds);
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
    notifyObservers();
}
