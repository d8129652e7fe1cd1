#pragma once
// The private interface of the renderer filters of hvm13_dshow, shared
// by the graph player that creates them and the library that makes them.
#include "ZcUnknown.h"
#include "ZmRendererFilterIds.h"

class ZmNode;
class ZmOutputConnectable;

inline constexpr IID IID_IZmRendererFilter{0x5D3E1A72, 0x2B4C, 0x4E19, {0xA6, 0x0D, 0x7F, 0x31, 0xC2, 0x84, 0x5B, 0x10}};

class IZmRendererFilter : public IUnknown {
public:
    // Binds the filter's output connectable to player and hands it out with its name (a
    // malloc'd copy the caller frees). E_OUTOFMEMORY when the filter has no connectable.
    virtual HRESULT GetOutputConnectable(ZmNode* player, char** name, ZmOutputConnectable** out) = 0;
};
