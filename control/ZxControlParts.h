#pragma once
// What the control's container and downloads need of the control that owns them: its
// window, its site, its scene and its settings. The control implements it; tests stand in.
#include <cstdint>
#include <string>

#include "ZcOleControl.h"
#include "ZsWin32Types.h"

class ZpStreamReceiver;
class IUZPFetchServer;

class ZxControlParts {
public:
    virtual ~ZxControlParts() = default;
    // Where requests from other threads are posted; null once the window has gone.
    virtual HWND controlWindow() = 0;
    // The container's site, or null; not referenced for the caller.
    virtual IOleClientSite* clientSite() = 0;
    // The control's own IUnknown (a hyperlink's first try names it); not referenced.
    virtual IUnknown* controlUnknown() = 0;
    // The in-place frame that shows status text, or null; not referenced.
    virtual IOleInPlaceFrame* inPlaceFrame() = 0;
    // The scene's stream operations, null while there is no scene.
    virtual ZpStreamReceiver* sceneStreams() = 0;
    // Tells the scene (through its API) that no world will come.
    virtual void noWorldExpected() = 0;
    // The page's fetch server, or null; not referenced.
    virtual IUZPFetchServer* fetchServer() = 0;
    // SRC as it stands: whether local files may be read depends on where the world came from.
    virtual std::string sourceUrl() = 0;
    virtual bool visibleUI() = 0;
    // 0x00RRGGBB, or -1 for none.
    virtual int32_t backgroundColor() = 0;
};
