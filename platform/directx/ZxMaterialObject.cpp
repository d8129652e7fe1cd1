/*
 * Keeps material data in each object and a process-wide table from handles to live materials.
 * GetHandle enters an object in the table on first request, lookup copies the data out through it,
 * and the destructor removes it. One mutex guards both the table and the materials' data, so a
 * lookup cannot read a half-written or destroyed material.
 */
#include "ZxMaterialObject.h"

#include <map>
#include <mutex>

#include "ZxDeviceObject.h"

namespace {

struct Handles {
    std::mutex mutex;
    std::map<D3DMATERIALHANDLE, ZxMaterialObject*> live;
    // Starts at 1 because 0 marks a material without a handle; released numbers are not handed out
    // again.
    D3DMATERIALHANDLE next = 1;
};

Handles& handles() {
    static Handles h;
    return h;
}

} // namespace

ZxMaterialObject::ZxMaterialObject() : ZxObjectBase("Material") {
    mData.dwSize = sizeof mData;
    mData.dwRampSize = 1;
}

ZxMaterialObject::~ZxMaterialObject() {
    // A material whose handle was never requested is not in the table.
    if (!mHandle) return;
    std::lock_guard<std::mutex> lock(handles().mutex);
    handles().live.erase(mHandle);
}

bool ZxMaterialObject::lookup(D3DMATERIALHANDLE handle, D3DMATERIAL& out) {
    std::lock_guard<std::mutex> lock(handles().mutex);
    auto found = handles().live.find(handle);
    if (found == handles().live.end()) return false;
    out = found->second->mData;
    return true;
}

HRESULT ZxMaterialObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1),
                  [&] { return answer<IDirect3DMaterial2>(iid, IID_IDirect3DMaterial2, out); });
}

HRESULT ZxMaterialObject::SetMaterial(D3DMATERIAL* data) {
    return logged("SetMaterial", 0, "", [&] {
        if (!data || data->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(handles().mutex);
        // The table points to the object, so later lookups through an existing handle see the new
        // data.
        mData = *data;
        return D3D_OK;
    });
}

HRESULT ZxMaterialObject::GetMaterial(D3DMATERIAL* data) {
    return logged("GetMaterial", 0, "", [&] {
        if (!data || data->dwSize != sizeof(D3DMATERIAL)) return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(handles().mutex);
        *data = mData;
        return D3D_OK;
    });
}

HRESULT ZxMaterialObject::GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) {
    return logged("GetHandle", 0, "", [&] {
        if (!handle || !ZxDeviceObject::from(device)) return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(handles().mutex);
        // Later calls return the same handle whichever device is given; the device is checked but
        // not stored.
        if (!mHandle) {
            mHandle = handles().next++;
            handles().live[mHandle] = this;
        }
        *handle = mHandle;
        return D3D_OK;
    });
}
