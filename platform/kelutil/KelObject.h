#pragma once
// Root of every render object, whatever library made it. Render objects live on one
// thread, so the reference count is a plain int.
#include <cstdint>

// Type ids shared by the engine and every render back-end; the factory creates by these.
enum class KelObjectType : int32_t {
    View = 1,
    Texture = 2,
    Material = 3,
    Coordinates = 5,
    Normals = 6,
    FaceSet = 7,
    Bitmap = 9,
    Light = 11,
    TexCoords = 12,
    Fog = 13,
    LineSet = 14,
    PointSet = 15,
    Colors = 16,
    Picker = 18,
    Background = 19,
};

class KelObject {
public:
    virtual ~KelObject() = default;
    KelObject(const KelObject&) = delete;
    KelObject& operator=(const KelObject&) = delete;

    int32_t getTypeId() const { return typeId_; }
    int32_t getRefCount() const { return refCount_; }

    void addRef() { ++refCount_; }
    // Destroys the object when the last reference goes.
    void release() {
        if (--refCount_ == 0) delete this;
    }

protected:
    // The creator owns the first reference.
    explicit KelObject(KelObjectType type) : typeId_(static_cast<int32_t>(type)) {}

private:
    int32_t typeId_;
    int32_t refCount_ = 1;
};

// The holder rule: the slot takes a reference to object (none when it already holds
// that very object) and lets go of what it held before. Null clears the slot.
template <class T>
void kelHold(T*& slot, T* object) {
    if (slot == object) return;
    if (object) object->addRef();
    T* old = slot;
    slot = object;
    if (old) old->release();
}
