/*
 * Reads node fields for the client and registers observers on them. A getter checks its out
 * pointers, then readSF or readMF runs a read transaction, and if its step ran, a small take
 * function moves the result to the client. Lists go out in COM task memory, strings as BSTRs, and
 * node objects by passing on the reference the transaction held. advise uses the same read helper
 * with a transaction that registers the observer with the scene. The table at the end is indexed
 * by engine type code, so its order must follow those codes.
 */
#include "VrmlExEventOut.h"

#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "VrmlExEventObject.h"
#include "VrmlExMFValueTransaction.h"
#include "VrmlExSFValueTransaction.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "ZpField.h"
#include "ZpNodeData.h"
#include "ZpSceneAPI.h"
#include "ZpStatus.h"

namespace {

// Registers an observer for the field: the field reports its pushes to the scene, which
// calls the container's observer slot with the event-out, the observer and the user data.
class VrmlExAdviseTransaction final : public VrmlExFieldTransaction {
public:
    // The base gets false, the value for a read, because advising sends nothing into the field.
    // The event-out is passed twice: as the holder for the base and as the pointer later given to
    // the scene.
    VrmlExAdviseTransaction(VrmlExLinked& owner, IVrmlExEventOut* eventOut, int32_t fieldIndex, int32_t type,
                            IVrmlExEventOutObserver* observer, void* data)
        : VrmlExFieldTransaction(owner, eventOut, fieldIndex, type, false), mEventOut(eventOut),
          mObserver(observer), mData(data) {}

    uint32_t execute() override {
        ZpNodeData* data = nodeData();
        ZpField* field = this->field(data);
        ZpSceneAPI* scene = mLink->scene();
        // Returns success but leaves done false. The event object's run needs done as well, so the
        // client still gets E_FAIL.
        if (!field || !scene) return ZP_SUCCESS;
        {
            // The inner block ends the lock before the field and the scene are called, so the
            // link's mutex is not held while they run.
            std::lock_guard<std::mutex> lock(mLink->mutex());
            // Comes before addObserver, so the link already has both pointers on record when the
            // scene first gets them.
            mLink->holdAdvisedLocked(mEventOut, mObserver);
        }
        // Makes the field report its pushes to the scene, which the observer added next depends
        // on.
        field->setJavaFlag(data, mIndex, 1);
        // The user data is passed through as an integer and not looked into here, so it may be
        // null or no pointer at all.
        scene->addObserver(0, field, mOwner.sceneNode(), mIndex, mEventOut, mObserver,
                           reinterpret_cast<uintptr_t>(mData), 0);
        // Set last, so it stands for a completed registration.
        done = true;
        return ZP_SUCCESS;
    }

private:
    IVrmlExEventOut* mEventOut;
    IVrmlExEventOutObserver* mObserver;
    void* mData;
};

// Base differs by kind: single values use IVrmlExEventOut and lists IVrmlExEventOutMField, which
// lets QueryInterface answer the right generic interface.
template <class Interface, const IID& Iid, class Base, const IID& BaseIid, int32_t Code>
class VrmlExEventOutOf : public VrmlExEventObject<Interface, Iid, Base, BaseIid, Code> {
public:
    HRESULT advise(IVrmlExEventOutObserver* observer, void* data) override {
        if (!observer || !this->usable()) return E_FAIL;
        // Registration has no result to copy out, so the take function just answers S_OK once the
        // step has run.
        return read(new (std::nothrow) VrmlExAdviseTransaction(*this, static_cast<Interface*>(this), this->mFieldIndex,
                                                               Code, observer, data),
                    [](VrmlExAdviseTransaction&) { return S_OK; });
    }

protected:
    // Runs a transaction (null when memory ran out); take(transaction) copies the result out.
    template <class Transaction, class Take>
    HRESULT read(Transaction* transaction, Take take) {
        if (!transaction) return E_FAIL;
        // Keeps the transaction and its result in existence until take has finished with them.
        transaction->ref();
        // take runs on the calling thread, after the transaction. When the step did not run it is
        // skipped, which leaves the client's out parameters untouched.
        HRESULT result = this->run(transaction) ? take(*transaction) : E_FAIL;
        transaction->unref();
        return result;
    }

    template <class Take>
    HRESULT readSF(Take take) {
        if (!this->usable()) return E_FAIL;
        return read(new (std::nothrow) VrmlExSFValueTransaction(*this, this->holder(), this->mFieldIndex, Code, false),
                    [&](VrmlExSFValueTransaction& t) { return take(t); });
    }

    // index -1 reads the whole list.
    template <class Take>
    HRESULT readMF(int32_t index, bool countOnly, Take take) {
        if (!this->usable()) return E_FAIL;
        auto* transaction = new (std::nothrow)
            VrmlExMFValueTransaction(*this, this->holder(), this->mFieldIndex, Code, false, index);
        // Has to be set before read starts the transaction. The null test is needed here because
        // read makes its own only later.
        if (transaction) transaction->countOnly = countOnly;
        return read(transaction, [&](VrmlExMFValueTransaction& t) { return take(t); });
    }
};

template <class Interface, const IID& Iid, int32_t Code>
using VrmlExEventOutSF = VrmlExEventOutOf<Interface, Iid, IVrmlExEventOut, IID_IVrmlExEventOut, Code>;

template <class Interface, const IID& Iid, int32_t Code>
class VrmlExEventOutMF : public VrmlExEventOutOf<Interface, Iid, IVrmlExEventOutMField, IID_IVrmlExEventOutMField, Code> {
public:
    // Asks for the whole list with countOnly set, since only the number of elements is wanted.
    HRESULT getSize(int32_t* size) override {
        if (!size) return E_FAIL;
        return this->readMF(-1, true, [&](VrmlExMFValueTransaction& t) {
            *size = t.count;
            return S_OK;
        });
    }

protected:
    template <class Take>
    HRESULT readList(Take take) {
        return this->readMF(-1, false, take);
    }

    // A negative index reads past the end, which fails.
    template <class Take>
    HRESULT readElement(int32_t index, Take take) {
        // Passing -1 through would read the whole list, and the caller would take its start for
        // the element asked for.
        return this->readMF(index < 0 ? INT32_MAX : index, false, take);
    }

    // Takes back an array that getValue handed out.
    template <class T>
    static HRESULT freeArray(T** values) {
        if (!values) return E_FAIL;
        // CoTaskMemFree accepts null, and the pointer is cleared afterwards, so a second call with
        // the same variable does nothing. Just the array is freed: strings in it have to be freed
        // first, while they can still be reached.
        CoTaskMemFree(*values);
        *values = nullptr;
        return S_OK;
    }

    // A task-memory array of n elements (never null for 0), or null when memory runs out.
    template <class T>
    static T* allocate(int32_t n) {
        // Widened before multiplying. A count of 0 asks for 1 byte, so that null can mean nothing
        // but a failed allocation.
        size_t bytes = static_cast<size_t>(n) * sizeof(T);
        return static_cast<T*>(CoTaskMemAlloc(bytes ? bytes : 1));
    }
};

// Single values of N floats.
template <class Interface, const IID& Iid, int32_t Code, int N>
class VrmlExEventOutSFFloats final : public VrmlExEventOutSF<Interface, Iid, Code> {
public:
    HRESULT getValue(float* value) override {
        if (!value) return E_FAIL;
        return this->readSF([&](VrmlExSFValueTransaction& t) {
            // Writes exactly N floats, so the client has to provide room for them: 4 for an
            // SFRotation, 1 for an SFFloat.
            std::memcpy(value, t.value.floats, N * sizeof(float));
            return S_OK;
        });
    }
};

// Single values the transaction keeps in one member of its value, handed out as T.
template <class Interface, const IID& Iid, int32_t Code, class T, auto Member>
class VrmlExEventOutSFScalar final : public VrmlExEventOutSF<Interface, Iid, Code> {
public:
    HRESULT getValue(T* value) override {
        if (!value) return E_FAIL;
        // The aliases below choose T: short for SFBool and uint32_t for SFInt32, both taken from
        // integer, and double for SFTime, taken from time.
        return this->readSF([&](VrmlExSFValueTransaction& t) {
            *value = static_cast<T>(t.value.*Member);
            return S_OK;
        });
    }
};

class VrmlExEventOutSFString final
    : public VrmlExEventOutSF<IVrmlExEventOutSFString, IID_IVrmlExEventOutSFString, ZpField::SFString> {
public:
    HRESULT getValue(BSTR* value) override {
        if (!value) return E_FAIL;
        return readSF([&](VrmlExSFValueTransaction& t) {
            *value = ZcText::allocate(t.value.text.c_str());
            // A null string here means the allocation failed. Otherwise the client owns the BSTR
            // and must free it.
            return *value ? S_OK : E_FAIL;
        });
    }
};

class VrmlExEventOutSFNode final
    : public VrmlExEventOutSF<IVrmlExEventOutSFNode, IID_IVrmlExEventOutSFNode, ZpField::SFNode> {
public:
    HRESULT getValue(IVrmlExNode** value) override {
        if (!value) return E_FAIL;
        return readSF([&](VrmlExSFValueTransaction& t) {
            *value = t.object;
            // The client now has the transaction's reference, so the transaction must forget the
            // object. A null object is handed out as null with S_OK.
            t.object = nullptr;
            return S_OK;
        });
    }
};

// The pixels handed out stay with the object until its next read or its release.
class VrmlExEventOutSFImage final
    : public VrmlExEventOutSF<IVrmlExEventOutSFImage, IID_IVrmlExEventOutSFImage, ZpField::SFImage> {
public:
    // Each of these getters runs a read of its own, so the answers of separate calls describe the
    // image as it was at each call.
    HRESULT getWidth(int32_t* width) override { return part(width, [](VrmlExSFValue& v) { return v.width; }); }
    HRESULT getHeight(int32_t* height) override { return part(height, [](VrmlExSFValue& v) { return v.height; }); }
    HRESULT getNumComponents(int32_t* components) override {
        return part(components, [](VrmlExSFValue& v) { return v.components; });
    }
    HRESULT getPixels(int32_t* num, unsigned char** value) override {
        if (!num || !value) return E_FAIL;
        // num counts pixels, not bytes: a 2 × 3 image answers 6 whatever its number of components.
        return readSF([&](VrmlExSFValueTransaction& t) {
            std::lock_guard<std::mutex> lock(mMutex);
            // Swapping takes over the new buffer without a copy and leaves the previous one to the
            // transaction, which is why a pointer from an earlier call goes stale.
            mPixels.swap(t.value.pixels);
            *num = t.value.width * t.value.height;
            *value = mPixels.empty() ? nullptr : mPixels.data();
            return S_OK;
        });
    }

private:
    // Shared by the three size getters; it does not touch mPixels, so pixels already handed out
    // stay valid.
    template <class Part>
    HRESULT part(int32_t* out, Part of) {
        if (!out) return E_FAIL;
        return readSF([&](VrmlExSFValueTransaction& t) {
            *out = of(t.value);
            return S_OK;
        });
    }

    // Guards mPixels when several client threads call getPixels on one object.
    std::mutex mMutex;
    std::vector<uint8_t> mPixels;
};

// Lists of N floats per element.
template <class Interface, const IID& Iid, int32_t Code, int N>
class VrmlExEventOutMFFloats final : public VrmlExEventOutMF<Interface, Iid, Code> {
    using Array = std::conditional_t<N == 1, float*, float (*)[N]>;
    using Element = float*;

public:
    HRESULT getValue(int32_t* num, Array* values) override {
        if (!num || !values) return E_FAIL;
        return this->readList([&](VrmlExMFValueTransaction& t) {
            // count is in elements and the array in floats: 2 elements of an MFVec3f need 6
            // floats, while num answers 2.
            auto* array = this->template allocate<float>(t.count * N);
            if (!array) return E_FAIL;
            // The size comes from floats.size() but the room from count, so this relies on the
            // transaction keeping floats.size() at count × N. An empty list skips the copy, as its
            // data() may be null.
            if (!t.floats.empty()) std::memcpy(array, t.floats.data(), t.floats.size() * sizeof(float));
            *num = t.count;
            *values = reinterpret_cast<Array>(array);
            return S_OK;
        });
    }
    HRESULT get1Value(int32_t index, Element value) override {
        if (!value) return E_FAIL;
        // An index past the end fails in the transaction, so the copy runs only for an element
        // that was read.
        return this->readElement(index, [&](VrmlExMFValueTransaction& t) {
            std::memcpy(value, t.floats.data(), N * sizeof(float));
            return S_OK;
        });
    }
    HRESULT free(Array* values) override { return this->freeArray(values); }
};

class VrmlExEventOutMFInt32 final
    : public VrmlExEventOutMF<IVrmlExEventOutMFInt32, IID_IVrmlExEventOutMFInt32, ZpField::MFInt32> {
public:
    HRESULT getValue(int32_t* num, uint32_t** values) override {
        if (!num || !values) return E_FAIL;
        return readList([&](VrmlExMFValueTransaction& t) {
            auto* array = allocate<uint32_t>(t.count);
            if (!array) return E_FAIL;
            // Converts back to the unsigned type of the interface: a stored -1 comes out as
            // 4294967295.
            for (size_t i = 0; i < t.integers.size(); ++i) array[i] = static_cast<uint32_t>(t.integers[i]);
            *num = t.count;
            *values = array;
            return S_OK;
        });
    }
    HRESULT get1Value(int32_t index, uint32_t* value) override {
        if (!value) return E_FAIL;
        return readElement(index, [&](VrmlExMFValueTransaction& t) {
            *value = static_cast<uint32_t>(t.integers.at(0));
            return S_OK;
        });
    }
    HRESULT free(uint32_t** values) override { return freeArray(values); }
};

// The strings in a whole-list array are the client's to free.
class VrmlExEventOutMFString final
    : public VrmlExEventOutMF<IVrmlExEventOutMFString, IID_IVrmlExEventOutMFString, ZpField::MFString> {
public:
    HRESULT getValue(int32_t* num, BSTR** values) override {
        if (!num || !values) return E_FAIL;
        return readList([&](VrmlExMFValueTransaction& t) {
            auto* array = allocate<BSTR>(t.count);
            if (!array) return E_FAIL;
            for (size_t i = 0; i < t.texts.size(); ++i) {
                array[i] = ZcText::allocate(t.texts[i].c_str());
                // On a failure the strings made so far and the array are freed, and num and values
                // are not set. If the third string fails, the first two are freed.
                if (array[i]) continue;
                for (size_t j = 0; j < i; ++j) SysFreeString(array[j]);
                CoTaskMemFree(array);
                return E_FAIL;
            }
            *num = t.count;
            *values = array;
            return S_OK;
        });
    }
    HRESULT get1Value(int32_t index, BSTR* value) override {
        if (!value) return E_FAIL;
        return readElement(index, [&](VrmlExMFValueTransaction& t) {
            *value = ZcText::allocate(t.texts.at(0).c_str());
            return *value ? S_OK : E_FAIL;
        });
    }
    HRESULT free(BSTR** values) override { return freeArray(values); }
};

// The client releases each node object, then the array with CoTaskMemFree.
class VrmlExEventOutMFNode final
    : public VrmlExEventOutMF<IVrmlExEventOutMFNode, IID_IVrmlExEventOutMFNode, ZpField::MFNode> {
public:
    HRESULT getValue(int32_t* num, IVrmlExNode*** values) override {
        if (!num || !values) return E_FAIL;
        return readList([&](VrmlExMFValueTransaction& t) {
            auto* array = allocate<IVrmlExNode*>(static_cast<int32_t>(t.objects.size()));
            // A list whose object count differs from count is refused whole, so num always matches
            // the array. CoTaskMemFree accepts null, which lets the failed allocation share this
            // path.
            if (!array || t.objects.size() != static_cast<size_t>(t.count)) {
                CoTaskMemFree(array);
                return E_FAIL;
            }
            for (size_t i = 0; i < t.objects.size(); ++i) array[i] = t.objects[i];
            // The array now carries the references, so the transaction's list is emptied to keep
            // it from giving them up as well. This must follow the copy loop.
            t.objects.clear();
            *num = t.count;
            *values = array;
            return S_OK;
        });
    }
    HRESULT get1Value(int32_t index, IVrmlExNode** value) override {
        if (!value) return E_FAIL;
        return readElement(index, [&](VrmlExMFValueTransaction& t) {
            // Exactly one object is expected; otherwise value is left unset.
            if (t.objects.size() != 1) return E_FAIL;
            *value = t.objects[0];
            // The reference has passed to the client, so the transaction must not keep the object.
            t.objects.clear();
            return S_OK;
        });
    }
};

using VrmlExEventOutSFBool = VrmlExEventOutSFScalar<IVrmlExEventOutSFBool, IID_IVrmlExEventOutSFBool, ZpField::SFBool,
                                                    short, &VrmlExSFValue::integer>;
using VrmlExEventOutSFInt32 = VrmlExEventOutSFScalar<IVrmlExEventOutSFInt32, IID_IVrmlExEventOutSFInt32,
                                                     ZpField::SFInt32, uint32_t, &VrmlExSFValue::integer>;
using VrmlExEventOutSFTime = VrmlExEventOutSFScalar<IVrmlExEventOutSFTime, IID_IVrmlExEventOutSFTime, ZpField::SFTime,
                                                    double, &VrmlExSFValue::time>;
using VrmlExEventOutSFColor = VrmlExEventOutSFFloats<IVrmlExEventOutSFColor, IID_IVrmlExEventOutSFColor, ZpField::SFColor, 3>;
using VrmlExEventOutSFFloat = VrmlExEventOutSFFloats<IVrmlExEventOutSFFloat, IID_IVrmlExEventOutSFFloat, ZpField::SFFloat, 1>;
using VrmlExEventOutSFRotation =
    VrmlExEventOutSFFloats<IVrmlExEventOutSFRotation, IID_IVrmlExEventOutSFRotation, ZpField::SFRotation, 4>;
using VrmlExEventOutSFVec2f = VrmlExEventOutSFFloats<IVrmlExEventOutSFVec2f, IID_IVrmlExEventOutSFVec2f, ZpField::SFVec2f, 2>;
using VrmlExEventOutSFVec3f = VrmlExEventOutSFFloats<IVrmlExEventOutSFVec3f, IID_IVrmlExEventOutSFVec3f, ZpField::SFVec3f, 3>;
using VrmlExEventOutMFColor = VrmlExEventOutMFFloats<IVrmlExEventOutMFColor, IID_IVrmlExEventOutMFColor, ZpField::MFColor, 3>;
using VrmlExEventOutMFFloat = VrmlExEventOutMFFloats<IVrmlExEventOutMFFloat, IID_IVrmlExEventOutMFFloat, ZpField::MFFloat, 1>;
using VrmlExEventOutMFRotation =
    VrmlExEventOutMFFloats<IVrmlExEventOutMFRotation, IID_IVrmlExEventOutMFRotation, ZpField::MFRotation, 4>;
using VrmlExEventOutMFVec2f = VrmlExEventOutMFFloats<IVrmlExEventOutMFVec2f, IID_IVrmlExEventOutMFVec2f, ZpField::MFVec2f, 2>;
using VrmlExEventOutMFVec3f = VrmlExEventOutMFFloats<IVrmlExEventOutMFVec3f, IID_IVrmlExEventOutMFVec3f, ZpField::MFVec3f, 3>;

// By engine type code; MFBool, MFImage and MFTime have none.
constexpr VrmlExEventMaker kMakers[22] = {
    vrmlExEventMaker<VrmlExEventOutSFBool>, vrmlExEventMaker<VrmlExEventOutSFColor>,
    vrmlExEventMaker<VrmlExEventOutSFFloat>, vrmlExEventMaker<VrmlExEventOutSFImage>,
    vrmlExEventMaker<VrmlExEventOutSFInt32>, vrmlExEventMaker<VrmlExEventOutSFNode>,
    vrmlExEventMaker<VrmlExEventOutSFRotation>, vrmlExEventMaker<VrmlExEventOutSFString>,
    vrmlExEventMaker<VrmlExEventOutSFTime>, vrmlExEventMaker<VrmlExEventOutSFVec2f>,
    vrmlExEventMaker<VrmlExEventOutSFVec3f>, nullptr,
    vrmlExEventMaker<VrmlExEventOutMFColor>, vrmlExEventMaker<VrmlExEventOutMFFloat>,
    nullptr, vrmlExEventMaker<VrmlExEventOutMFInt32>,
    vrmlExEventMaker<VrmlExEventOutMFNode>, vrmlExEventMaker<VrmlExEventOutMFRotation>,
    vrmlExEventMaker<VrmlExEventOutMFString>, nullptr,
    vrmlExEventMaker<VrmlExEventOutMFVec2f>, vrmlExEventMaker<VrmlExEventOutMFVec3f>,
};

}  // namespace

// The range test keeps the lookup inside the 22 rows. Null is a normal answer for a type without a
// class, so it has to be tested before the maker is called.
VrmlExEventMaker VrmlExEventOuts::maker(int32_t typeCode) {
    return typeCode >= 0 && typeCode < 22 ? kMakers[typeCode] : nullptr;
}
