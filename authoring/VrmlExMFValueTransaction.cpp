/*
 * Moves the elements of one multiple-valued field between plain vectors and the scene's field
 * object. execute() resolves the node data and field through the base class, then goes to write()
 * or read(). Both switch on mType, and the float-backed types share one template for each
 * direction. A negative mElement means the whole field, anything else a single element. The return
 * status is the same either way, so done tells whether the work was carried through.
 */
#include "VrmlExMFValueTransaction.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "MFColor.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFNode.h"
#include "MFRotation.h"
#include "MFString.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "VrmlExLink.h"
#include "VrmlExNode.h"
#include "ZpNode.h"
#include "ZpStatus.h"

namespace {

// Builds one element from its leading floats. The branch has to be if constexpr: T(f) would not
// compile for float, which cannot be made from a pointer.
template <class T>
T fromFloats(const float* f) {
    if constexpr (std::is_same_v<T, float>)
        return *f;
    else
        return T(f);
}

template <class T>
void toFloats(const T& value, float* out, int n) {
    // Plain float has no getValue(), so the copying branch must be discarded at compile time for
    // it.
    if constexpr (std::is_same_v<T, float>)
        *out = value;
    else
        std::memcpy(out, value.getValue(), static_cast<size_t>(n) * sizeof(float));
}

}  // namespace

VrmlExMFValueTransaction::~VrmlExMFValueTransaction() {
    // Whatever is still in objects is released here, so a taker has to null the slot or empty the
    // vector. The last Release of a node object locks the link's mutex, so this must not run with
    // that mutex held.
    for (VrmlExNode* object : objects)
        if (object) object->Release();
}

int VrmlExMFValueTransaction::components(int32_t type) {
    switch (type) {
    case ZpField::MFColor: return 3;
    case ZpField::MFFloat: return 1;
    case ZpField::MFRotation: return 4;
    case ZpField::MFVec2f: return 2;
    case ZpField::MFVec3f: return 3;
    // writeFloats divides by this result, so it may be reached only for the five types above; the
    // switch in write() sees to that.
    default: return 0;
    }
}

uint32_t VrmlExMFValueTransaction::execute() {
    ZpNodeData* data = nodeData();
    ZpField* field = this->field(data);
    // A missing field still reports success; only done, left unset, shows that nothing happened.
    if (!field) return ZP_SUCCESS;
    if (mWrite) {
        write(data, field);
        requestRedraw();
    } else {
        read(data, field);
    }
    return ZP_SUCCESS;
}

template <class List, class T>
void VrmlExMFValueTransaction::writeFloats(ZpNodeData* data, ZpField* field) {
    // The cast is unchecked: mType must name the field's real class, and List and T must belong
    // together.
    auto* list = static_cast<List*>(field);
    const int n = components(mType);
    // For a single element, floats must hold at least n values, and those after the first n are
    // ignored.
    if (mElement >= 0) {
        list->set1JavaValue(data, mIndex, mElement, fromFloats<T>(floats.data()));
        return;
    }
    std::vector<T> values;
    values.reserve(floats.size() / static_cast<size_t>(n));
    // Only complete elements are taken. Seven floats for an MFVec3f give elements at i = 0 and i =
    // 3; at i = 6 the test 9 <= 7 fails and the seventh float is dropped.
    for (size_t i = 0; i + static_cast<size_t>(n) <= floats.size(); i += static_cast<size_t>(n))
        values.push_back(fromFloats<T>(floats.data() + i));
    list->setAllJavaValues(data, mIndex, static_cast<int>(values.size()), values.data());
}

void VrmlExMFValueTransaction::write(ZpNodeData* data, ZpField* field) {
    switch (mType) {
    case ZpField::MFColor: writeFloats<MFColor, VbColor>(data, field); break;
    case ZpField::MFFloat: writeFloats<MFFloat, float>(data, field); break;
    case ZpField::MFRotation: writeFloats<MFRotation, ZptRotation>(data, field); break;
    case ZpField::MFVec2f: writeFloats<MFVec2f, ZptVec2f>(data, field); break;
    case ZpField::MFVec3f: writeFloats<MFVec3f, ZptVec3f>(data, field); break;
    case ZpField::MFInt32: {
        auto* list = static_cast<MFInt32*>(field);
        // at(0) throws when a one-element write brings no value, while an empty whole-field write
        // passes a count of 0. The string and node cases behave the same way.
        if (mElement >= 0)
            list->set1JavaValue(data, mIndex, mElement, integers.at(0));
        else
            list->setAllJavaValues(data, mIndex, static_cast<int>(integers.size()), integers.data());
        break;
    }
    case ZpField::MFString: {
        auto* list = static_cast<MFString*>(field);
        // The setters take VbString, so the texts are converted into a local array first.
        std::vector<VbString> values(texts.begin(), texts.end());
        if (mElement >= 0)
            list->set1JavaValue(data, mIndex, mElement, values.at(0));
        else
            list->setAllJavaValues(data, mIndex, static_cast<int>(values.size()), values.data());
        break;
    }
    case ZpField::MFNode: {
        auto* list = static_cast<MFNode*>(field);
        // No reference is taken or dropped on the nodes here; they must stay alive until the
        // setter returns.
        if (mElement >= 0)
            list->set1JavaValue(data, mIndex, mElement, nodes.at(0));
        else
            list->setAllJavaValues(data, mIndex, static_cast<int>(nodes.size()), nodes.data());
        break;
    }
    default: return;
    }
    // Records that a setter was called, not that the node accepted the values.
    done = true;
}

template <class List, class T>
void VrmlExMFValueTransaction::readFloats(ZpNodeData* data, ZpField* field) {
    auto* list = static_cast<List*>(field);
    const int n = components(mType);
    // Fetches from element 0 even for a one-element read, so count is the size of the whole field
    // in both cases.
    const T* values = list->getValues(data, mIndex, 0, &count);
    if (mElement < 0) {
        // Elements are packed without gaps: two MFRotation values give 8 floats, the second
        // starting at offset 4. If no array comes back, the newly added floats stay zero.
        floats.resize(static_cast<size_t>(count) * static_cast<size_t>(n));
        for (int32_t i = 0; i < count && values; ++i)
            toFloats(values[i], floats.data() + static_cast<size_t>(i) * static_cast<size_t>(n), n);
        return;
    }
    // An element outside the field still fills floats, with n zeros. Index 5 of a 3-element field
    // gives present false, and read() still sets done.
    floats.assign(static_cast<size_t>(n), 0.0f);
    present = mElement < count && values;
    if (present) toFloats(values[mElement], floats.data(), n);
}

// Calls getValues only for the count it writes and discards the array. Each case casts to its own
// list class, and a type not listed leaves count unchanged.
void VrmlExMFValueTransaction::countElements(ZpNodeData* data, ZpField* field) {
    switch (mType) {
    case ZpField::MFColor: static_cast<MFColor*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFFloat: static_cast<MFFloat*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFInt32: static_cast<MFInt32*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFNode: static_cast<MFNode*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFRotation: static_cast<MFRotation*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFString: static_cast<MFString*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFVec2f: static_cast<MFVec2f*>(field)->getValues(data, mIndex, 0, &count); break;
    case ZpField::MFVec3f: static_cast<MFVec3f*>(field)->getValues(data, mIndex, 0, &count); break;
    default: break;
    }
}

bool VrmlExMFValueTransaction::wrapLocked(ZpNode* node) {
    // A null node skips the cache and gets a fresh object. The destructor releases each entry in
    // objects once, so a found object must carry a reference of its own, just as a made one does.
    VrmlExNode* object = node ? mLink->findLocked(node) : nullptr;
    if (!object) {
        // Referenced here, on the transaction thread: once this returns a cascade may free it.
        if (node) node->ref();
        object = VrmlExNode::makeLocked(mLink, node);
        // makeLocked takes over the node reference only when it succeeds, so the one added above
        // is given back here.
        if (!object && node) node->unrefNoDelete();
    }
    if (!object) return false;
    objects.push_back(object);
    return true;
}

void VrmlExMFValueTransaction::read(ZpNodeData* data, ZpField* field) {
    // Counting ends before the type switch, so an MFNode field is counted without making node
    // objects or taking the link's mutex.
    if (countOnly) {
        countElements(data, field);
        done = true;
        return;
    }
    switch (mType) {
    case ZpField::MFColor: readFloats<MFColor, VbColor>(data, field); break;
    case ZpField::MFFloat: readFloats<MFFloat, float>(data, field); break;
    case ZpField::MFRotation: readFloats<MFRotation, ZptRotation>(data, field); break;
    case ZpField::MFVec2f: readFloats<MFVec2f, ZptVec2f>(data, field); break;
    case ZpField::MFVec3f: readFloats<MFVec3f, ZptVec3f>(data, field); break;
    case ZpField::MFInt32: {
        const int32_t* values = static_cast<MFInt32*>(field)->getValues(data, mIndex, 0, &count);
        if (mElement < 0) {
            // A null array becomes an empty range, avoiding arithmetic on a null pointer.
            integers.assign(values, values ? values + count : values);
        } else {
            present = mElement < count && values;
            integers.assign(1, present ? values[mElement] : 0);
        }
        break;
    }
    case ZpField::MFString: {
        const VbString* values = static_cast<MFString*>(field)->getValues(data, mIndex, 0, &count);
        if (mElement < 0) {
            for (int32_t i = 0; i < count && values; ++i) texts.emplace_back(values[i].getString());
        } else {
            present = mElement < count && values;
            texts.emplace_back(present ? values[mElement].getString() : "");
        }
        break;
    }
    case ZpField::MFNode: {
        ZpNode* const* values = static_cast<MFNode*>(field)->getValues(data, mIndex, 0, &count);
        // wrapLocked needs this mutex. It is taken after getValues, so the field is fetched
        // without it, and is held across the loop. If an object cannot be made, the return leaves
        // done unset and the destructor releases those already collected.
        std::lock_guard<std::mutex> lock(mLink->mutex());
        if (mElement < 0) {
            for (int32_t i = 0; i < count && values; ++i)
                if (!wrapLocked(values[i])) return;
        } else {
            present = mElement < count && values;
            if (!wrapLocked(present ? values[mElement] : nullptr)) return;
        }
        break;
    }
    default: return;
    }
    done = true;
}
