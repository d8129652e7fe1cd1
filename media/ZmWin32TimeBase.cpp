#include "ZmWin32TimeBase.h"

#include "ZmSystemTimeSource.h"

ZmWin32TimeBase::ZmWin32TimeBase(ZmManager* manager, ZmTimeSource* source)
    : ZmTimeBase(manager), source_(source) {
    if (!source_) {
        ownedSource_ = new ZmSystemTimeSource();
        source_ = ownedSource_;
    }
    source_->addObserver(this);
}

ZmWin32TimeBase::~ZmWin32TimeBase() {
    // The timer thread reads the time of day through this class: stop it while we still are one.
    shutdownThread();
    source_->removeObserver(this);
    delete ownedSource_;
}

double ZmWin32TimeBase::getTimeOfDay() {
    return source_->now();
}

void ZmWin32TimeBase::timeSourceChanged() {
    // The time jumped: a sleeping timer thread recomputes how long to wait. One left with
    // only fired timers waits for none, and a clock moved by hand moves at every step.
    lock();
    if (hasPendingTimer()) notifyAll();
    unlock();
}
