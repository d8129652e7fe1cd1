#pragma once
// A read or write of a single-valued field on the transaction thread. A write is made
// tentatively and undone when the owning node refuses it (a node-valued one asks the node
// before it stores); every write, accepted or not, asks for a redraw.
#include <cstdint>
#include <string>
#include <vector>

#include "VrmlExFieldTransaction.h"

class VrmlExNode;
class ZpNode;

// The value in the client's terms, by engine type code.
struct VrmlExSFValue {
    float floats[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // SFColor, SFFloat, SFRotation, SFVec2f, SFVec3f
    int32_t integer = 0;                           // SFBool (0 or 1), SFInt32
    double time = 0.0;                             // SFTime
    std::string text;                              // SFString, in the ANSI code page
    int32_t width = 0, height = 0, components = 0; // SFImage: width × height × components bytes
    std::vector<uint8_t> pixels;
    ZpNode* node = nullptr;                        // SFNode write: the node (may be null)
};

class VrmlExSFValueTransaction final : public VrmlExFieldTransaction {
public:
    using VrmlExFieldTransaction::VrmlExFieldTransaction;
    ~VrmlExSFValueTransaction() override;
    uint32_t execute() override;

    VrmlExSFValue value;
    // SFNode read: the node object for the field's node (or for no node), one reference
    // for whoever takes it; null when it could not be made.
    VrmlExNode* object = nullptr;

private:
    void write(ZpNodeData* data, ZpField* field);
    void read(ZpNodeData* data, ZpField* field);
};
