/*
 * Reads or writes one single-valued field on behalf of a client, with value carrying the data in
 * either direction. execute() finds the field and switches on mType. Most writes store the new
 * value, ask the node and roll back if it refuses, while nodes go through their own setter. A node
 * read ends in a node object instead, found in the link's cache or made under its mutex. done is
 * set when a supported type has been handled.
 */
#include "VrmlExSFValueTransaction.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "SFNode.h"
#include "SField.h"
#include "VbImage.h"
#include "VrmlExLink.h"
#include "VrmlExNode.h"
#include "ZpNode.h"
#include "ZpStatus.h"

namespace {

// Stores value, asks the node, and puts the old value back when it refuses.
template <class T>
void writeTentatively(ZpNodeData* data, short index, ZpField* field, const T& value) {
    auto* typed = static_cast<SField<T>*>(field);
    // Copied by value, since a reference could follow the field's storage to the new value and
    // leave nothing to restore.
    T const old = typed->getLocalValue();
    typed->setLocalValue(value);
    if (!field->tellContainer(data, index)) typed->setLocalValue(old);
}

template <class T>
const T& current(ZpNodeData* data, short index, ZpField* field) {
    // Returns a reference rather than a copy, so callers take what they need from it at once. T
    // must match the field's real type, as the cast is unchecked.
    return static_cast<SField<T>*>(field)->getValue(data, index);
}

}  // namespace

VrmlExSFValueTransaction::~VrmlExSFValueTransaction() {
    // Releases the object unless a taker has nulled the pointer. As the last Release locks the
    // link's mutex, that mutex must not be held here.
    if (object) object->Release();
}

uint32_t VrmlExSFValueTransaction::execute() {
    ZpNodeData* data = nodeData();
    ZpField* field = this->field(data);
    if (!field) return ZP_SUCCESS;
    if (mWrite) {
        write(data, field);
        // Requested after every write, even one the node refused or a type that write() does not
        // handle.
        requestRedraw();
    } else {
        read(data, field);
    }
    return ZP_SUCCESS;
}

void VrmlExSFValueTransaction::write(ZpNodeData* data, ZpField* field) {
    const float* f = value.floats;
    switch (mType) {
    // The type of the last argument chooses the SField class that the template casts to, so it
    // must be exactly the field's value type. The comparison yields bool; passing value.integer
    // itself would select SField<int32_t>.
    case ZpField::SFBool: writeTentatively(data, mIndex, field, value.integer != 0); break;
    case ZpField::SFColor: writeTentatively(data, mIndex, field, VbColor(f)); break;
    case ZpField::SFFloat: writeTentatively(data, mIndex, field, f[0]); break;
    case ZpField::SFInt32: writeTentatively(data, mIndex, field, value.integer); break;
    case ZpField::SFRotation: writeTentatively(data, mIndex, field, ZptRotation(f)); break;
    case ZpField::SFTime: writeTentatively(data, mIndex, field, VbTime(value.time)); break;
    case ZpField::SFVec2f: writeTentatively(data, mIndex, field, ZptVec2f(f)); break;
    case ZpField::SFVec3f: writeTentatively(data, mIndex, field, ZptVec3f(f)); break;
    case ZpField::SFString: writeTentatively(data, mIndex, field, VbString(value.text)); break;
    case ZpField::SFImage: {
        VbImage image;
        // Dimensions the image rejects end the write before the field is touched, and done stays
        // unset.
        if (!image.setValue(value.width, value.height, value.components)) return;
        // Copies no more than either side holds: 20 bytes for a 12-byte image copy 12, and 5 bytes
        // copy 5, leaving the rest as setValue made it.
        if (!value.pixels.empty())
            std::memcpy(image.editPixels(), value.pixels.data(),
                        std::min(value.pixels.size(), static_cast<size_t>(image.getNumBytes())));
        writeTentatively(data, mIndex, field, image);
        break;
    }
    // Skips the store-and-restore helper and leaves the change to SFNode's setter; done is set
    // whatever the outcome.
    case ZpField::SFNode: static_cast<SFNode*>(field)->setJavaValue(data, mIndex, value.node); break;
    default: return;
    }
    done = true;
}

void VrmlExSFValueTransaction::read(ZpNodeData* data, ZpField* field) {
    float* f = value.floats;
    switch (mType) {
    case ZpField::SFBool: value.integer = current<bool>(data, mIndex, field) ? 1 : 0; break;
    // Copies exactly the type's own number of floats, so the later entries of value.floats keep
    // what they held.
    case ZpField::SFColor: std::memcpy(f, current<VbColor>(data, mIndex, field).getValue(), 3 * sizeof(float)); break;
    case ZpField::SFFloat: f[0] = current<float>(data, mIndex, field); break;
    case ZpField::SFInt32: value.integer = current<int32_t>(data, mIndex, field); break;
    case ZpField::SFRotation:
        std::memcpy(f, current<ZptRotation>(data, mIndex, field).getValue(), 4 * sizeof(float));
        break;
    case ZpField::SFTime: value.time = current<VbTime>(data, mIndex, field).getValue(); break;
    case ZpField::SFVec2f: std::memcpy(f, current<ZptVec2f>(data, mIndex, field).getValue(), 2 * sizeof(float)); break;
    case ZpField::SFVec3f: std::memcpy(f, current<ZptVec3f>(data, mIndex, field).getValue(), 3 * sizeof(float)); break;
    case ZpField::SFString: value.text = current<VbString>(data, mIndex, field).getString(); break;
    case ZpField::SFImage: {
        const VbImage& image = current<VbImage>(data, mIndex, field);
        value.width = image.getWidth();
        value.height = image.getHeight();
        value.components = image.getComponents();
        // Pixels not given yet read as zeros.
        value.pixels.assign(static_cast<size_t>(image.getNumBytes()), 0);
        // The stored bytes may be fewer than the full size: with 6 stored of 12, the first 6 are
        // copied and the others stay zero. The smaller count also keeps the copy inside the
        // buffer.
        if (const uint8_t* bytes = image.getPixels())
            std::memcpy(value.pixels.data(), bytes,
                        static_cast<size_t>(std::min(image.getNumStoredBytes(), image.getNumBytes())));
        break;
    }
    case ZpField::SFNode: {
        ZpNode* node = static_cast<SFNode*>(field)->getValue(data, mIndex);
        // Covers both the look-up and the making, so no other thread can enter an object for the
        // same node in between. A field with no node also gets an object, one that is not cached.
        std::lock_guard<std::mutex> lock(mLink->mutex());
        object = node ? mLink->findLocked(node) : nullptr;
        if (!object) {
            // makeLocked takes over one reference on the node, so it is added first and given back
            // below if no object could be made.
            if (node) node->ref();
            object = VrmlExNode::makeLocked(mLink, node);
            if (!object && node) node->unrefNoDelete();
        }
        // Without an object the read counts as not done, which sets lack of memory apart from a
        // field holding no node.
        if (!object) return;
        break;
    }
    default: return;
    }
    done = true;
}
