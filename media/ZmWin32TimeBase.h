#pragma once
// The master time base: reads the time of day from a time source, the system's
// high-resolution clock unless another source is given (tests give a manual one).
#include "ZmTimeBase.h"
#include "ZmTimeSourceObserver.h"

class ZmTimeSource;

class ZmWin32TimeBase : public virtual ZmTimeBase, private ZmTimeSourceObserver {
public:
    // source, when given, is not owned and must outlive the time base.
    explicit ZmWin32TimeBase(ZmManager* manager, ZmTimeSource* source = nullptr);
    ~ZmWin32TimeBase() override;

    ZmTimeSource* getTimeSource() const { return source_; }

protected:
    double getTimeOfDay() override;

private:
    void timeSourceChanged() override;

    ZmTimeSource* source_;
    ZmTimeSource* ownedSource_ = nullptr;
};
