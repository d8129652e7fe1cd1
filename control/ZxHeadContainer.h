#pragma once
// The container the engine calls in the control: threads, settings, status text,
// downloads and observers. Requests from the engine's threads are posted to the control
// window and carried out when its loop dispatches them.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "ZpHeadContainer.h"
#include "ZsWin32Types.h"

class IVrmlExEventOut;
class IVrmlExEventOutObserver;
class ZxControlParts;
class ZxDownloads;

class ZxHeadContainer : public ZpHeadContainer {
public:
    // Posted to the control window; wParam says which.
    static constexpr UINT kPostedMessage = 0x0400;  // WM_USER
    static constexpr WPARAM kPostedFetch = 0;
    static constexpr WPARAM kPostedStatus = 1;
    static constexpr WPARAM kPostedTask = 2;

    ZxHeadContainer(ZxControlParts& parts, ZxDownloads& downloads);
    ~ZxHeadContainer() override;

    // The control window's procedure hands its messages here first; true when taken.
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The control window is being destroyed: what is still queued for it is freed, and the
    // downloads it asked for end failed (a request left open stalls its world).
    void windowGone();
    // Posts work to the control window's thread; false (and nothing runs) when it cannot.
    bool postTask(void (*run)(void*), void (*drop)(void*), void* context);
    // Posted records not yet handled.
    size_t queuedCount() const;
    // The observer call of the authoring library the control loaded, which it holds for as
    // long as the container lives. Without one an observer is told through a library some
    // page loaded, looked up at each call.
    using ObserverCall = HRESULT (*)(IVrmlExEventOutObserver* observer, IVrmlExEventOut* eventOut, void* userData);
    void useObserverCall(ObserverCall fire);

    ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags, int stack) override;
    uint32_t getParameter(int32_t kind, void* out) override;
    uint32_t requestRepaint() override;
    uint32_t invalidateRect(ZpHostRect const* rect, uint32_t erase) override;
    uint32_t setStatusText(VbString const& text) override;
    uint32_t setCapture(uint32_t capture) override;
    ZpHostWindow getCapture() override;
    uint32_t setFocus() override;
    ZpHostWindow getFocus() override;
    uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override;
    ZpLanguage* createJavaLanguage(VbString const* url, ZpSceneManager* manager, ZpScript* scriptNode) override;
    void fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) override;
    void notifyObserver(uintptr_t tag, void* observer, uintptr_t userData) override;

    // The control's own operation behind setStatusText, on its window's thread.
    virtual uint32_t showStatusText(VbString const& text);

private:
    struct Posted;
    bool post(Posted* record);
    Posted* take(LPARAM lParam);

    ZxControlParts& mParts;
    ZxDownloads& mDownloads;
    mutable std::mutex mMutex;
    std::set<Posted*> mQueued;
    std::atomic<ObserverCall> mFire{nullptr};
};
