/*
 * Engine calls that need the window's thread (fetches, status text, tasks) become Posted records:
 * post enters each in mQueued and sends its address in a kPostedMessage, and handleMessage takes
 * it out again, carries it out and frees it. Whoever removes a record from mQueued owns it, so
 * windowGone can reclaim undelivered ones and a late message for them is ignored. mMutex guards
 * only the set and is not held while a record's work runs. The other calls act at once on the
 * window, the parts or the observer library.
 */
#include "ZxHeadContainer.h"

#include <type_traits>
#include <vector>

#include "HVPRORARALib.h"
#include "VbString.h"
#include "ZcText.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpScript.h"
#include "ZptThreadManager.h"
#include "ZsWin32.h"
#include "ZxControlParts.h"
#include "ZxDownloads.h"

namespace {

// Read as a signed number, the failure code is negative and the success code is not.
constexpr uint32_t kSuccess = 0x20000000u;
constexpr uint32_t kFailure = 0xe0000000u;


constexpr uint32_t kNoJavaError = 0xc00006d2u;
constexpr const char* kNoJavaText = "Halvorn Player Java Interface library failed to load.";

void reportNoJava() {
    // No Java interface library exists on this system.
    ZpLog::postError(kNoJavaError, "%s", kNoJavaText);
}

}  // namespace

// One record serves all three kinds, and only the fields of its own kind are filled in.
struct ZxHeadContainer::Posted {
    explicit Posted(WPARAM what) : kind(what) {}
    WPARAM kind;
    // A fetch:
    VbString url;
    // Tells a fetch without a target, whose data goes to the scene, from one whose target is an
    // empty string.
    bool hasTarget = false;
    VbString target;
    ZpFetchRequest* request = nullptr;
    // Status text:
    VbString text;
    // A task:
    void (*run)(void*) = nullptr;
    // May be null; windowGone then calls nothing for the context.
    void (*drop)(void*) = nullptr;
    void* context = nullptr;
};

ZxHeadContainer::ZxHeadContainer(ZxControlParts& parts, ZxDownloads& downloads)
    : mParts(parts), mDownloads(downloads) {
    mDownloads.setContainer(this);
}

ZxHeadContainer::~ZxHeadContainer() {
    // Must come before the downloads lose their container: ending queued fetches and dropping
    // tasks still works on them.
    windowGone();
    mDownloads.setContainer(nullptr);
}

// Takes ownership of record. On false the record is freed, but no drop is called and no fetch is
// ended: that is left to the caller.
bool ZxHeadContainer::post(Posted* record) {
    HWND window = mParts.controlWindow();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Entered before the message is sent, because the window's thread may dispatch it before
        // PostMessageA returns, and take ignores a record it does not find.
        mQueued.insert(record);
    }
    // After a successful post the record may already be handled and deleted, so it is not touched
    // again.
    if (window && PostMessageA(window, kPostedMessage, record->kind, reinterpret_cast<LPARAM>(record))) return true;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueued.erase(record);
    }
    delete record;
    return false;
}

ZxHeadContainer::Posted* ZxHeadContainer::take(LPARAM lParam) {
    // Until the set confirms it, this is only an address to look up; it must not be dereferenced
    // before that.
    auto* record = reinterpret_cast<Posted*>(lParam);
    std::lock_guard<std::mutex> lock(mMutex);
    // Reclaimed meanwhile (the window went): not ours to touch.
    if (mQueued.erase(record) == 0) return nullptr;
    return record;
}

size_t ZxHeadContainer::queuedCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueued.size();
}

bool ZxHeadContainer::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A wParam above kPostedTask is not one of ours, so the message is left to the window's
    // procedure.
    if (message != kPostedMessage || wParam > kPostedTask) return false;
    Posted* record = take(lParam);
    // The message was ours although its record is gone, so it still counts as taken.
    if (!record) return true;
    switch (record->kind) {
    case kPostedFetch:
        mDownloads.fetchUrl(record->url, record->hasTarget ? &record->target : nullptr, record->request);
        break;
    case kPostedStatus:
        showStatusText(record->text);
        break;
    case kPostedTask:
        record->run(record->context);
        break;
    }
    delete record;
    return true;
}

void ZxHeadContainer::windowGone() {
    std::set<Posted*> queued;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Emptied in one step under the lock and worked through outside it, since endFailed and
        // drop are free to call back into the container, and the mutex is not recursive.
        queued.swap(mQueued);
    }
    for (Posted* record : queued) {
        // Without a target the fetch was to feed the scene: a null request means the world of SRC,
        // any other a file. A fetch with a target is simply freed.
        if (record->kind == kPostedFetch && !record->hasTarget) {
            ZpHostStreamRecord stream;
            stream.url = record->url;
            stream.request = record->request;
            mDownloads.endFailed(stream, record->request == nullptr ? ZxFetchKind::World : ZxFetchKind::File);
        } else if (record->kind == kPostedTask && record->drop) {
            record->drop(record->context);
        }
        delete record;
    }
}

// When this returns true, context later goes to run, or to drop if the window goes first. When it
// returns false neither was called, and context is still the caller's.
bool ZxHeadContainer::postTask(void (*run)(void*), void (*drop)(void*), void* context) {
    auto* record = new Posted(kPostedTask);
    record->run = run;
    record->drop = drop;
    record->context = context;
    return post(record);
}

ZptThread* ZxHeadContainer::createThread(ZptThreadProc procedure, void* argument, int priority, int flags,
                                         int stack) {
    return ZptThreadManager::getThreadManager()->createThread(procedure, argument, priority, flags, stack);
}

// out must point to the type that goes with kind: a pointer for 0, uint32_t for 2, int32_t for 3.
// An unknown kind leaves it untouched.
uint32_t ZxHeadContainer::getParameter(int32_t kind, void* out) {
    if (!out) return kFailure;
    switch (kind) {
    case 0:
        *static_cast<void**>(out) = nullptr;
        return kSuccess;
    case 2:
        *static_cast<uint32_t*>(out) = mParts.visibleUI() ? 1u : 0u;
        return kSuccess;
    case 3:
        *static_cast<int32_t*>(out) = mParts.backgroundColor();
        return kSuccess;
    default:
        return kFailure;
    }
}

uint32_t ZxHeadContainer::requestRepaint() {
    if (HWND window = mParts.controlWindow()) InvalidateRect(window, nullptr, FALSE);
    return kSuccess;
}

uint32_t ZxHeadContainer::invalidateRect(ZpHostRect const* rect, uint32_t erase) {
    HWND window = mParts.controlWindow();
    // Without a rectangle the whole client area is repainted and erase has no effect; without a
    // window nothing is done, which still counts as success.
    if (!rect || !window) return requestRepaint();
    RECT area{rect->left, rect->top, rect->right, rect->bottom};
    InvalidateRect(window, &area, erase ? TRUE : FALSE);
    return kSuccess;
}

// Success means only that the text was queued; the frame gets it when the window's loop runs.
uint32_t ZxHeadContainer::setStatusText(VbString const& text) {
    auto* record = new Posted(kPostedStatus);
    record->text = text;
    return post(record) ? kSuccess : kFailure;
}

uint32_t ZxHeadContainer::showStatusText(VbString const& text) {
    IOleInPlaceFrame* frame = mParts.inPlaceFrame();
    if (!frame) return kSuccess;
    std::u16string wide = ZcText::widen(text.str().c_str());
    frame->SetStatusText(wide.c_str());
    return kSuccess;
}

uint32_t ZxHeadContainer::setCapture(uint32_t) {
    HWND window = mParts.controlWindow();
    if (!window) return kFailure;
    SetCapture(window);
    // SetCapture returns the previous holder, not success, so the result is read back; setFocus
    // does the same with GetFocus.
    return GetCapture() == window ? kSuccess : kFailure;
}

ZpHostWindow ZxHeadContainer::getCapture() { return GetCapture(); }

uint32_t ZxHeadContainer::setFocus() {
    HWND window = mParts.controlWindow();
    if (!window) return kFailure;
    SetFocus(window);
    return GetFocus() == window ? kSuccess : kFailure;
}

ZpHostWindow ZxHeadContainer::getFocus() { return GetFocus(); }

// url and target are copied, as the caller's strings may be gone when the message is handled.
// Success says only that the fetch is queued.
uint32_t ZxHeadContainer::fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) {
    auto* record = new Posted(kPostedFetch);
    record->url = url;
    if (target) {
        record->hasTarget = true;
        record->target = *target;
    }
    record->request = request;
    if (post(record)) return kSuccess;
    // Never to be read: a request left open would stall its world.
    return kFailure;
}

ZpLanguage* ZxHeadContainer::createJavaLanguage(VbString const*, ZpSceneManager*, ZpScript* scriptNode) {
    // A Script whose next url runs does without Java: it says so only when none does.
    if (scriptNode)
        scriptNode->holdLoadError(kNoJavaError, VbString(kNoJavaText));
    else
        reportNoJava();
    return nullptr;
}

void ZxHeadContainer::fireObserver(uintptr_t, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) {
    if (isJava) {
        reportNoJava();
        return;
    }
    // Only an authoring library some page already loaded is told; this never loads it.
    VrmlExFireThreadProc fire = mFire.load(std::memory_order_acquire);
    if (!fire) {
        // GetModuleHandleA takes no reference on the library, so the export found serves this call
        // only and is not stored in mFire.
        HMODULE authoring = GetModuleHandleA("hv10_rorara");
        if (!authoring) return;
        fire = reinterpret_cast<VrmlExFireThreadProc>(GetProcAddress(authoring, "ZPComFireThread"));
    }
    if (fire)
        fire(static_cast<IVrmlExEventOutObserver*>(observer), static_cast<IVrmlExEventOut*>(eventOut),
             reinterpret_cast<void*>(userData));
}

// The server's export is what the control hands over.
static_assert(std::is_same_v<ZxHeadContainer::ObserverCall, VrmlExFireThreadProc>);

// The release store pairs with the acquire load in fireObserver: a thread that sees the pointer
// also sees what was written before it.
void ZxHeadContainer::useObserverCall(ObserverCall fire) { mFire.store(fire, std::memory_order_release); }

void ZxHeadContainer::notifyObserver(uintptr_t, void*, uintptr_t) {}
