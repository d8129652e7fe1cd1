/*
 * Sends client values into node fields. A setter checks its arguments, then gives sendSF or sendMF
 * a small fill function that copies the value into a new transaction, and send runs that
 * transaction and waits for it. Templates cover the float, scalar and float list types, while
 * separate classes handle values that need conversion, a size check or held nodes. The table at
 * the end is indexed by engine type code, so its order must follow those codes.
 */
#include "VrmlExEventIn.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "VbImage.h"
#include "VrmlExEventObject.h"
#include "VrmlExMFValueTransaction.h"
#include "VrmlExSFValueTransaction.h"
#include "ZcText.h"
#include "ZpField.h"

namespace {

// Code reaches both getType and every transaction made here, so it has to agree with the member of
// the transaction that the class's fill function sets.
template <class Interface, const IID& Iid, int32_t Code>
class VrmlExEventInOf : public VrmlExEventObject<Interface, Iid, IVrmlExEventIn, IID_IVrmlExEventIn, Code> {
protected:
    // Sends one single value, filled in by fill(VrmlExSFValue&), which answers false to refuse.
    template <class Fill>
    HRESULT sendSF(Fill fill) {
        // Tested before anything is allocated: an object from a class factory has no link to carry
        // a transaction.
        if (!this->usable()) return E_FAIL;
        // The final true marks a write; the event-out classes pass false to the same transaction.
        // A failed allocation arrives in send as null.
        return send(new (std::nothrow) VrmlExSFValueTransaction(*this, this->holder(), this->mFieldIndex, Code, true),
                    [&](VrmlExSFValueTransaction& t) { return fill(t.value); });
    }

    // Sends the whole list (index -1) or one element; fill(VrmlExMFValueTransaction&)
    // answers false to refuse.
    template <class Fill>
    HRESULT sendMF(int32_t index, Fill fill) {
        if (!this->usable()) return E_FAIL;
        return send(new (std::nothrow)
                        VrmlExMFValueTransaction(*this, this->holder(), this->mFieldIndex, Code, true, index),
                    fill);
    }

private:
    // Runs transaction (null when memory ran out) once fill(transaction) has filled it in.
    template <class Transaction, class Fill>
    HRESULT send(Transaction* transaction, Fill fill) {
        if (!transaction) return E_FAIL;
        // This reference keeps the transaction in existence until its done flag has been read,
        // whatever the transaction thread does with its own.
        transaction->ref();
        HRESULT result = E_FAIL;
        // Filling copies client data into strings and vectors, which can throw. The exception must
        // neither leave a COM method nor skip the unref below.
        try {
            // A fill that answers false means the transaction is not run at all, so nothing of a
            // partly filled value reaches the node.
            if (fill(*transaction)) result = this->run(transaction) ? S_OK : E_FAIL;
        } catch (const std::bad_alloc&) {
            result = E_FAIL;
        }
        transaction->unref();
        return result;
    }
};

// Single values of N floats (SFFloat passes its one float by value).
template <class Interface, const IID& Iid, int32_t Code, int N>
class VrmlExEventInSFFloats final : public VrmlExEventInOf<Interface, Iid, Code> {
    using Value = std::conditional_t<N == 1, float, float*>;

public:
    HRESULT setValue(Value value) override {
        return this->sendSF([&](VrmlExSFValue& out) {
            // Must be if constexpr: a plain float cannot be passed to memcpy as a pointer, so only
            // the branch that suits N may be compiled.
            if constexpr (N == 1) {
                out.floats[0] = value;
            } else {
                if (!value) return false;
                // Reads exactly N floats, so an SFRotation, with N of 4, needs an array of at
                // least four.
                std::memcpy(out.floats, value, N * sizeof(float));
            }
            return true;
        });
    }
};

class VrmlExEventInSFBool final : public VrmlExEventInOf<IVrmlExEventInSFBool, IID_IVrmlExEventInSFBool, ZpField::SFBool> {
public:
    HRESULT setValue(short value) override {
        return sendSF([&](VrmlExSFValue& out) {
            // Stores 1 for any non-zero value, so the -1 that Automation uses for true becomes 1.
            out.integer = value != 0;
            return true;
        });
    }
};

// Single values the transaction keeps in one member of its value, taken as T.
template <class Interface, const IID& Iid, int32_t Code, class T, auto Member>
class VrmlExEventInSFScalar final : public VrmlExEventInOf<Interface, Iid, Code> {
public:
    HRESULT setValue(T value) override {
        return this->sendSF([&](VrmlExSFValue& out) {
            // The cast takes its type from the member itself, which lets one class serve SFInt32
            // through integer and SFTime through time.
            out.*Member = static_cast<std::remove_reference_t<decltype(out.*Member)>>(value);
            return true;
        });
    }
};

class VrmlExEventInSFString final
    : public VrmlExEventInOf<IVrmlExEventInSFString, IID_IVrmlExEventInSFString, ZpField::SFString> {
public:
    HRESULT setValue(BSTR value) override {
        if (!value) return E_FAIL;
        return sendSF([&](VrmlExSFValue& out) {
            // Converted inside the fill function so that send catches a std::bad_alloc from it.
            out.text = ZcText::narrowBstr(value);
            return true;
        });
    }
};

// The client's array holds width × height × components bytes, pixel by pixel.
class VrmlExEventInSFImage final
    : public VrmlExEventInOf<IVrmlExEventInSFImage, IID_IVrmlExEventInSFImage, ZpField::SFImage> {
public:
    HRESULT setValue(int32_t width, int32_t height, int32_t components, unsigned char* pixels) override {
        if (width <= 0 || height <= 0 || components < 1 || components > 4 || !pixels) return E_FAIL;
        // Asked before the byte count is formed and before the client's memory is read.
        if (!VbImage::fits(width, height, components)) return E_FAIL;
        return sendSF([&](VrmlExSFValue& out) {
            out.width = width;
            out.height = height;
            out.components = components;
            // Each factor is widened before multiplying, so the product is not formed in int32_t.
            // A 2 × 3 image with 4 components copies 24 bytes.
            out.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) *
                                                   static_cast<size_t>(components));
            return true;
        });
    }
};

class VrmlExEventInSFNode final : public VrmlExEventInOf<IVrmlExEventInSFNode, IID_IVrmlExEventInSFNode, ZpField::SFNode> {
public:
    HRESULT setValue(IVrmlExNode* value) override {
        // Comes before hold, which locks the link's mutex and so needs a link.
        if (!link()) return E_FAIL;
        // Lives until setValue returns, so the client's node object stays referenced while the
        // transaction runs.
        VrmlExHeldNodes held;
        ZpNode* node = held.hold(link(), value);
        // Refuses an object of another browser or one without a scene node before any transaction
        // is made.
        if (!node) return E_FAIL;
        return sendSF([&](VrmlExSFValue& out) {
            out.node = node;
            return true;
        });
    }
};

// Lists of N floats per element (MFFloat passes plain floats).
template <class Interface, const IID& Iid, int32_t Code, int N>
class VrmlExEventInMFFloats final : public VrmlExEventInOf<Interface, Iid, Code> {
    using Array = std::conditional_t<N == 1, float*, float (*)[N]>;
    using Element = std::conditional_t<N == 1, float, float*>;

public:
    HRESULT setValue(int32_t num, Array values) override {
        // An empty list is refused just like a negative count, so num must be at least 1.
        if (num <= 0 || !values) return E_FAIL;
        return this->sendMF(-1, [&](VrmlExMFValueTransaction& out) {
            // Elements of N floats lie one after another, so the array can be read as a flat run:
            // 2 elements of an MFVec3f give 6 floats.
            const float* flat = reinterpret_cast<const float*>(values);
            out.floats.assign(flat, flat + static_cast<size_t>(num) * N);
            return true;
        });
    }
    HRESULT set1Value(int32_t index, Element value) override {
        // Has to be refused here, because the transaction takes index -1 as the whole list and
        // would treat the single element as a complete new value.
        if (index < 0) return E_FAIL;
        // Only for N above 1 is the element a pointer that can be null.
        if constexpr (N > 1)
            if (!value) return E_FAIL;
        return this->sendMF(index, [&](VrmlExMFValueTransaction& out) {
            if constexpr (N == 1)
                out.floats.assign(1, value);
            else
                out.floats.assign(value, value + N);
            return true;
        });
    }
};

class VrmlExEventInMFInt32 final
    : public VrmlExEventInOf<IVrmlExEventInMFInt32, IID_IVrmlExEventInMFInt32, ZpField::MFInt32> {
public:
    HRESULT setValue(int32_t num, uint32_t* values) override {
        if (num <= 0 || !values) return E_FAIL;
        return sendMF(-1, [&](VrmlExMFValueTransaction& out) {
            // Each value is converted to the signed element type, so 0xFFFFFFFF is kept as -1.
            out.integers.assign(values, values + num);
            return true;
        });
    }
    HRESULT set1Value(int32_t index, uint32_t value) override {
        if (index < 0) return E_FAIL;
        return sendMF(index, [&](VrmlExMFValueTransaction& out) {
            out.integers.assign(1, static_cast<int32_t>(value));
            return true;
        });
    }
};

// A null string in the list stands for an empty one.
class VrmlExEventInMFString final
    : public VrmlExEventInOf<IVrmlExEventInMFString, IID_IVrmlExEventInMFString, ZpField::MFString> {
public:
    HRESULT setValue(int32_t num, BSTR* values) override {
        if (num <= 0 || !values) return E_FAIL;
        return sendMF(-1, [&](VrmlExMFValueTransaction& out) {
            for (int32_t i = 0; i < num; ++i) out.texts.push_back(values[i] ? ZcText::narrowBstr(values[i]) : "");
            return true;
        });
    }
    HRESULT set1Value(int32_t index, BSTR value) override {
        // Stricter than the whole-list setter: a single null string fails instead of counting as
        // empty.
        if (index < 0 || !value) return E_FAIL;
        return sendMF(index, [&](VrmlExMFValueTransaction& out) {
            out.texts.push_back(ZcText::narrowBstr(value));
            return true;
        });
    }
};

class VrmlExEventInMFNode final : public VrmlExEventInOf<IVrmlExEventInMFNode, IID_IVrmlExEventInMFNode, ZpField::MFNode> {
public:
    HRESULT setValue(int32_t num, IVrmlExNode** values) override {
        if (num <= 0 || !values || !link()) return E_FAIL;
        // Declared outside the fill function, which ends before the transaction runs; the node
        // objects must stay referenced beyond that.
        VrmlExHeldNodes held;
        return sendMF(-1, [&](VrmlExMFValueTransaction& out) {
            for (int32_t i = 0; i < num; ++i) {
                // Resolved inside the fill function, so send also catches a failure to grow the
                // held list. One node that does not qualify refuses the whole list: if the second
                // of three fails, none is sent.
                ZpNode* node = held.hold(link(), values[i]);
                if (!node) return false;
                out.nodes.push_back(node);
            }
            return true;
        });
    }
    HRESULT set1Value(int32_t index, IVrmlExNode* value) override {
        if (index < 0 || !link()) return E_FAIL;
        VrmlExHeldNodes held;
        // Resolved before sendMF, so an unsuitable node costs no transaction.
        ZpNode* node = held.hold(link(), value);
        if (!node) return E_FAIL;
        return sendMF(index, [&](VrmlExMFValueTransaction& out) {
            out.nodes.push_back(node);
            return true;
        });
    }
};

using VrmlExEventInSFInt32 = VrmlExEventInSFScalar<IVrmlExEventInSFInt32, IID_IVrmlExEventInSFInt32, ZpField::SFInt32,
                                                   uint32_t, &VrmlExSFValue::integer>;
using VrmlExEventInSFTime = VrmlExEventInSFScalar<IVrmlExEventInSFTime, IID_IVrmlExEventInSFTime, ZpField::SFTime, double,
                                                  &VrmlExSFValue::time>;
using VrmlExEventInSFColor = VrmlExEventInSFFloats<IVrmlExEventInSFColor, IID_IVrmlExEventInSFColor, ZpField::SFColor, 3>;
using VrmlExEventInSFFloat = VrmlExEventInSFFloats<IVrmlExEventInSFFloat, IID_IVrmlExEventInSFFloat, ZpField::SFFloat, 1>;
using VrmlExEventInSFRotation =
    VrmlExEventInSFFloats<IVrmlExEventInSFRotation, IID_IVrmlExEventInSFRotation, ZpField::SFRotation, 4>;
using VrmlExEventInSFVec2f = VrmlExEventInSFFloats<IVrmlExEventInSFVec2f, IID_IVrmlExEventInSFVec2f, ZpField::SFVec2f, 2>;
using VrmlExEventInSFVec3f = VrmlExEventInSFFloats<IVrmlExEventInSFVec3f, IID_IVrmlExEventInSFVec3f, ZpField::SFVec3f, 3>;
using VrmlExEventInMFColor = VrmlExEventInMFFloats<IVrmlExEventInMFColor, IID_IVrmlExEventInMFColor, ZpField::MFColor, 3>;
using VrmlExEventInMFFloat = VrmlExEventInMFFloats<IVrmlExEventInMFFloat, IID_IVrmlExEventInMFFloat, ZpField::MFFloat, 1>;
using VrmlExEventInMFRotation =
    VrmlExEventInMFFloats<IVrmlExEventInMFRotation, IID_IVrmlExEventInMFRotation, ZpField::MFRotation, 4>;
using VrmlExEventInMFVec2f = VrmlExEventInMFFloats<IVrmlExEventInMFVec2f, IID_IVrmlExEventInMFVec2f, ZpField::MFVec2f, 2>;
using VrmlExEventInMFVec3f = VrmlExEventInMFFloats<IVrmlExEventInMFVec3f, IID_IVrmlExEventInMFVec3f, ZpField::MFVec3f, 3>;

// By engine type code; MFBool, MFImage and MFTime have none.
constexpr VrmlExEventMaker kMakers[22] = {
    vrmlExEventMaker<VrmlExEventInSFBool>, vrmlExEventMaker<VrmlExEventInSFColor>,
    vrmlExEventMaker<VrmlExEventInSFFloat>, vrmlExEventMaker<VrmlExEventInSFImage>,
    vrmlExEventMaker<VrmlExEventInSFInt32>, vrmlExEventMaker<VrmlExEventInSFNode>,
    vrmlExEventMaker<VrmlExEventInSFRotation>, vrmlExEventMaker<VrmlExEventInSFString>,
    vrmlExEventMaker<VrmlExEventInSFTime>, vrmlExEventMaker<VrmlExEventInSFVec2f>,
    vrmlExEventMaker<VrmlExEventInSFVec3f>, nullptr,
    vrmlExEventMaker<VrmlExEventInMFColor>, vrmlExEventMaker<VrmlExEventInMFFloat>,
    nullptr, vrmlExEventMaker<VrmlExEventInMFInt32>,
    vrmlExEventMaker<VrmlExEventInMFNode>, vrmlExEventMaker<VrmlExEventInMFRotation>,
    vrmlExEventMaker<VrmlExEventInMFString>, nullptr,
    vrmlExEventMaker<VrmlExEventInMFVec2f>, vrmlExEventMaker<VrmlExEventInMFVec3f>,
};

}  // namespace

// Codes outside 0 to 21 answer null instead of reading past the table. Codes 11, 14 and 19 are its
// empty rows and answer null too, so callers must test the maker before using it.
VrmlExEventMaker VrmlExEventIns::maker(int32_t typeCode) {
    return typeCode >= 0 && typeCode < 22 ? kMakers[typeCode] : nullptr;
}
