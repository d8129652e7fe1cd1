#pragma once
// What a host program needs around every call of the control and the authoring interface:
// BSTRs for the length of a call, interface pointers released at the end of their scope,
// typed event objects by name, a message loop that waits for a condition, and the
// registration an installer does.
#include <functional>
#include <string>

#include "HVPRORARALib.h"
#include "ZcCom.h"

namespace client {

// A BSTR for the length of a call.
class Text {
public:
    explicit Text(const std::string& text);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return mValue; }

private:
    BSTR mValue;
};

// An interface pointer released at the end of its scope.
template <class I>
class Held {
public:
    Held() = default;
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    I* get() const { return mPointer; }
    I* operator->() const { return mPointer; }
    explicit operator bool() const { return mPointer != nullptr; }
    I** out() {
        reset();
        return &mPointer;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (mPointer) mPointer->Release();
        mPointer = nullptr;
    }

private:
    I* mPointer = nullptr;
};

// "0x%08x" of a result.
std::string hex(HRESULT hr);

// Dispatches this thread's messages until done() holds; false when patienceSeconds passed
// first. The bound only catches a world that never reacts.
bool pumpUntil(const std::function<bool()>& done, int patienceSeconds = 60);

// Loads a server library by path and runs its self-registration, as an installer does.
HRESULT registerServer(const std::string& path);

// The typed interface of the event-in (in) or event-out the node names.
template <class I>
HRESULT eventOf(IVrmlExNode* node, const char* name, bool in, REFIID iid, Held<I>& typed) {
    Held<IUnknown> object;
    HRESULT hr = in ? node->getEventIn(Text(name), object.out()) : node->getEventOut(Text(name), object.out());
    if (hr != S_OK) return hr;
    if (!object) return E_FAIL;
    return object->QueryInterface(iid, typed.outVoid());
}

}  // namespace client
