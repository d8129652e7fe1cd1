#pragma once
// The bound fog: type, visibility range and colour.
#include "KelObject.h"

class KelView;

class KelFog : public KelObject {
public:
    // 0 linear, 1 exponential.
    virtual void setType(int type) = 0;
    virtual void setVisibilityRange(float range) = 0;
    virtual void setColor(const float* rgb) = 0;
    virtual void attach(KelView* view) = 0;
    virtual void detach(KelView* view) = 0;
    virtual void refresh() = 0;
    // Answers the active flag and clears it.
    virtual bool takeActive() = 0;
    virtual int getType() = 0;
    virtual float getRange() = 0;
    virtual const float* getColor() = 0;
    virtual bool isDirty() = 0;
    virtual bool isActive() = 0;

protected:
    KelFog() : KelObject(KelObjectType::Fog) {}
};
