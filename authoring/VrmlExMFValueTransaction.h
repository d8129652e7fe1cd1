#pragma once
// A read or write of a multiple-valued field on the transaction thread, the whole field
// (index -1) or one element. Writes go through the engine's setters for values from
// outside the scene, which ask the node themselves, and end with a redraw request.
#include <cstdint>
#include <string>
#include <vector>

#include "VrmlExFieldTransaction.h"

class VrmlExNode;
class ZpNode;

class VrmlExMFValueTransaction final : public VrmlExFieldTransaction {
public:
    VrmlExMFValueTransaction(VrmlExLinked& owner, IUnknown* holder, int32_t fieldIndex, int32_t type, bool write,
                             int32_t index)
        : VrmlExFieldTransaction(owner, holder, fieldIndex, type, write), mElement(index) {}
    ~VrmlExMFValueTransaction() override;
    uint32_t execute() override;

    // Floats per element of the float-valued types (MFColor 3, MFFloat 1, MFRotation 4,
    // MFVec2f 2, MFVec3f 3), 0 for the others.
    static int components(int32_t type);

    // The elements in the client's terms, by type: components() floats each, integers,
    // ANSI texts, or nodes (writes only). A write takes all of them; a read fills them.
    std::vector<float> floats;
    std::vector<int32_t> integers;
    std::vector<std::string> texts;
    std::vector<ZpNode*> nodes;
    // MFNode reads: a node object per element, one reference each for whoever takes them;
    // a one-element read outside the field gives an object for no node.
    std::vector<VrmlExNode*> objects;
    // The field's element count after a read; whether a one-element read found its element.
    int32_t count = 0;
    bool present = false;
    // A read that only counts the elements.
    bool countOnly = false;

private:
    void write(ZpNodeData* data, ZpField* field);
    void read(ZpNodeData* data, ZpField* field);
    template <class List, class T>
    void readFloats(ZpNodeData* data, ZpField* field);
    template <class List, class T>
    void writeFloats(ZpNodeData* data, ZpField* field);
    void countElements(ZpNodeData* data, ZpField* field);
    // Under the link's mutex: the cached or a new node object for node (may be null).
    bool wrapLocked(ZpNode* node);

    int32_t mElement;
};
