#pragma once
// The graph clock of movies: the media manager's time source, so that movies keep to a
// manual clock in tests and snapshots. Jumps of the source wake the clock's advises.
#include "CBaseReferenceClock.h"
#include "ZmTimeSourceObserver.h"

class ZmTimeSource;

class ZmAMReferenceClock : public CBaseReferenceClock, private ZmTimeSourceObserver {
public:
    // source is not owned and must outlive the clock.
    explicit ZmAMReferenceClock(ZmTimeSource* source);
    ~ZmAMReferenceClock() override;

    REFERENCE_TIME GetPrivateTime() override;

private:
    void timeSourceChanged() override;

    ZmTimeSource* source_;
};
