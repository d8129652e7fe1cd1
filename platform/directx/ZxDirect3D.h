#pragma once
// The Direct3D 5 interfaces of the DirectX subset, drawn by the software rasterizer. Same
// rules as the DirectDraw ones: every interface pointer handed out carries one reference.
#include "ZxDirectDraw.h"

class IDirect3DDevice2;
class IDirect3DMaterial2;
class IDirect3DTexture2;
class IDirect3DViewport2;

// Asked of IDirectDraw2 with IID_IDirect3D2.
class IDirect3D2 : public IUnknown {
public:
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport2** out, IUnknown* outer) = 0;
    // On a DDSCAPS_3DDEVICE surface; its attached z-buffer becomes the depth buffer.
    virtual HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface* target, IDirect3DDevice2** out) = 0;
};

class IDirect3DDevice2 : public IUnknown {
public:
    virtual HRESULT AddViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT DeleteViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) = 0;
    virtual HRESULT GetCurrentViewport(IDirect3DViewport2** out) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD count,
                                  DWORD flags) = 0;
};

class IDirect3DViewport2 : public IUnknown {
public:
    virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
    // Rectangles in target pixels; D3DCLEAR_TARGET fills with the background's diffuse colour,
    // D3DCLEAR_ZBUFFER with the far value.
    virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT SetViewport2(D3DVIEWPORT2* data) = 0;
};

class IDirect3DMaterial2 : public IUnknown {
public:
    virtual HRESULT SetMaterial(D3DMATERIAL* data) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL* data) = 0;
    virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) = 0;
};

// Asked of a DDSCAPS_TEXTURE surface.
class IDirect3DTexture2 : public IUnknown {
public:
    // One handle per device; it draws untextured once the texture is released or lost.
    virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) = 0;
    // Copies the pixels of a texture of the same size and format.
    virtual HRESULT Load(IDirect3DTexture2* source) = 0;
};
