/*
 * Lists the catalog's devices and creates materials, viewports and devices. CreateDevice finds the
 * GUID in the catalog, picks the description that device renders by and leaves the checks on the
 * target surface to ZxDeviceObject::create. Viewports start without a device and get one through
 * AddViewport.
 */
#include "ZxDirect3DObject.h"

#include <vector>

#include "ZxDeviceCatalog.h"
#include "ZxDeviceObject.h"
#include "ZxMaterialObject.h"
#include "ZxViewportObject.h"

ZxDirect3DObject::ZxDirect3DObject(ZxDirectDrawLinkPtr owner) : ZxObjectBase("Direct3D"), mOwner(std::move(owner)) {}

HRESULT ZxDirect3DObject::QueryInterface(REFIID iid, LPVOID* out) {
    return logged("QueryInterface", 0, describe("%08X", iid.Data1),
                  [&] { return answer<IDirect3D2>(iid, IID_IDirect3D2, out); });
}

HRESULT ZxDirect3DObject::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) {
    return logged("EnumDevices", 0, "", [&] {
        if (!callback) return DDERR_INVALIDPARAMS;
        for (const ZxDeviceEntry& entry : ZxDeviceCatalog::devices()) {
            // Copies: the callback may write into what it is given.
            GUID guid = entry.guid;
            // The strings become writable, NUL-terminated buffers that live until the callback
            // returns.
            std::vector<char> description(entry.description.begin(), entry.description.end());
            description.push_back('\0');
            std::vector<char> name(entry.name.begin(), entry.name.end());
            name.push_back('\0');
            D3DDEVICEDESC hardware = entry.hardware;
            D3DDEVICEDESC software = entry.software;
            // Cancelling only ends the loop; the call still reports D3D_OK.
            if (callback(&guid, description.data(), name.data(), &hardware, &software, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    });
}

HRESULT ZxDirect3DObject::CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) {
    return logged("CreateMaterial", 0, "", [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // The caller's pointer is already null here, so a refused aggregation leaves no stale
        // value in it.
        if (outer) return CLASS_E_NOAGGREGATION;
        *out = new ZxMaterialObject();
        return D3D_OK;
    });
}

HRESULT ZxDirect3DObject::CreateViewport(IDirect3DViewport2** out, IUnknown* outer) {
    return logged("CreateViewport", 0, "", [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        *out = new ZxViewportObject();
        return D3D_OK;
    });
}

HRESULT ZxDirect3DObject::CreateDevice(REFCLSID device, IDirectDrawSurface* target, IDirect3DDevice2** out) {
    return logged("CreateDevice", 0, describe("%08X", device.Data1), [&] {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // Only device creation depends on the owner; materials and viewports can be made without
        // this check.
        if (zxOrphaned(mOwner)) return DDERR_INVALIDOBJECT;
        ZxDeviceEntry entry;
        if (!ZxDeviceCatalog::find(device, entry)) return D3DERR_INVALID_DEVICE;
        // create() sets this to null before its checks, so on failure the caller receives null
        // together with the error code.
        ZxDeviceObject* made = nullptr;
        HRESULT result = ZxDeviceObject::create(ZxDeviceCatalog::effective(entry), target, made);
        *out = made;
        return result;
    });
}
