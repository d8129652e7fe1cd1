#pragma once
// What the field value transactions share: the link, the event object whose node and field
// they name, the field's engine type and the direction. Reads copy everything they hand out
// inside execute, since the world runs on once the waiting call returns.
#include <cstdint>

#include "VrmlExBrowserTransactions.h"
#include "ZcUnknown.h"

class VrmlExLinked;
class ZpField;
class ZpNodeData;

class VrmlExFieldTransaction : public VrmlExBrowserTransaction {
public:
    // Holds holder (the event object) while it lives: a waiting call may dispatch messages.
    VrmlExFieldTransaction(VrmlExLinked& owner, IUnknown* holder, int32_t fieldIndex, int32_t type, bool write);
    ~VrmlExFieldTransaction() override;

    // Set by execute when the field was found with the expected type and the step ran.
    bool done = false;

protected:
    // On the transaction thread: the node's field data and the field, both null when the
    // browser is detached or the field is not of the expected type.
    ZpNodeData* nodeData() const;
    ZpField* field(ZpNodeData* data) const;
    void requestRedraw() const;

    VrmlExLinked& mOwner;
    IUnknown* mHolder;
    short mIndex;
    int32_t mType;
    bool mWrite;
};
