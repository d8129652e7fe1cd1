#pragma once
// The navigation service a container offers through its site's IServiceProvider: the player
// control hands it every link its world follows (an Anchor, Browser.loadURL, the authoring
// browser's loadURL) that did not fail, and the container decides what the link opens. The
// control fetched a world whole before it asks (flags HLNF_INTERNALJUMP); anything else, a
// page say, comes flagged HLNF_OPENINNEWWINDOW. A host that shows the linked world in the
// same control gives the control the URL as its new SRC (IUzp::put_SRC), after the call has
// returned: the world that asked is replaced by it.
#include "ZcCom.h"
#include "ZcStorage.h"

// HlinkSimpleNavigateToString flags, as Navigate hears them.
inline constexpr DWORD HLNF_INTERNALJUMP = 0x01;
inline constexpr DWORD HLNF_OPENINNEWWINDOW = 0x02;

inline constexpr IID IID_IZuNavigationHost{0x5B0E7C31, 0x9A4D, 0x4F2E, {0x8B, 0x61, 0x2D, 0x7A, 0x10, 0x93, 0xC4, 0x5E}};
inline constexpr GUID SID_ZuNavigationHost = IID_IZuNavigationHost;

class IZuNavigationHost : public IUnknown {
public:
    // url as the link names it (a relative one is the host's to resolve against its page);
    // frame the link's target; S_OK when the host follows the link.
    virtual HRESULT Navigate(LPCWSTR url, LPCWSTR location, LPCWSTR frame, DWORD flags) = 0;
};
