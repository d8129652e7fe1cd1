/*
 * Keeps one error description per thread and implements the object that holds it. A failing
 * function calls leave, which builds a description and stores it with SetErrorInfo; the caller
 * takes it out with GetErrorInfo, which empties the slot. The slot and its users hold counted
 * references, and the object deletes itself when the last one goes.
 */
#include "ZcErrorInfo.h"

#include <string>

#include "ZcCom.h"
#include "ZcText.h"

namespace {

// A thread's error information, released when the thread ends.
struct ThreadSlot {
    IErrorInfo* info = nullptr;
    ~ThreadSlot() {
        if (info) info->Release();
    }
};
thread_local ThreadSlot tSlot;

}  // namespace

void ZcErrorInfo::leave(const char* description, REFGUID guid, const char* source) {
    auto* info = new ZcErrorInfo();
    info->SetGUID(guid);
    if (source) {
        std::u16string text = ZcText::widen(source);
        info->SetSource(const_cast<LPOLESTR>(text.c_str()));
    }
    std::u16string text = ZcText::widen(description);
    info->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    SetErrorInfo(0, info);
    // SetErrorInfo took its own reference, so the one held since construction (mRefs starts at 1)
    // is given up.
    info->Release();
}

ZcErrorInfo::~ZcErrorInfo() {
    SysFreeString(mSource);
    SysFreeString(mDescription);
    SysFreeString(mHelpFile);
}

HRESULT ZcErrorInfo::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Both bases bring an IUnknown, so one of them, the IErrorInfo side, must always answer for it
    // to give the object a single identity.
    if (iid == IID_IUnknown || iid == IID_IErrorInfo)
        *out = static_cast<IErrorInfo*>(this);
    else if (iid == IID_ICreateErrorInfo)
        *out = static_cast<ICreateErrorInfo*>(this);
    else
        return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ZcErrorInfo::AddRef() { return ++mRefs; }

ULONG ZcErrorInfo::Release() {
    // The count is kept in a local because mRefs is gone after the delete.
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZcErrorInfo::copyOut(BSTR value, BSTR* out) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> lock(mMutex);
    *out = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    // A field that was never set is success with a null string; a failed allocation is the error.
    return value && !*out ? E_OUTOFMEMORY : S_OK;
}

HRESULT ZcErrorInfo::replace(BSTR& field, LPOLESTR text) {
    // Copying before freeing keeps the old text when memory runs out. Null text yields a null copy
    // and so clears the field.
    BSTR copy = SysAllocString(text);
    if (text && !copy) return E_OUTOFMEMORY;
    SysFreeString(field);
    field = copy;
    return S_OK;
}

HRESULT ZcErrorInfo::GetGUID(GUID* guid) {
    if (!guid) return E_POINTER;
    std::lock_guard<std::mutex> lock(mMutex);
    *guid = mGuid;
    return S_OK;
}

HRESULT ZcErrorInfo::GetSource(BSTR* source) { return copyOut(mSource, source); }
HRESULT ZcErrorInfo::GetDescription(BSTR* description) { return copyOut(mDescription, description); }
HRESULT ZcErrorInfo::GetHelpFile(BSTR* helpFile) { return copyOut(mHelpFile, helpFile); }

HRESULT ZcErrorInfo::GetHelpContext(DWORD* helpContext) {
    if (!helpContext) return E_POINTER;
    std::lock_guard<std::mutex> lock(mMutex);
    *helpContext = mHelpContext;
    return S_OK;
}

HRESULT ZcErrorInfo::SetGUID(REFGUID guid) {
    std::lock_guard<std::mutex> lock(mMutex);
    mGuid = guid;
    return S_OK;
}

HRESULT ZcErrorInfo::SetSource(LPOLESTR source) {
    std::lock_guard<std::mutex> lock(mMutex);
    return replace(mSource, source);
}

HRESULT ZcErrorInfo::SetDescription(LPOLESTR description) {
    std::lock_guard<std::mutex> lock(mMutex);
    return replace(mDescription, description);
}

HRESULT ZcErrorInfo::SetHelpFile(LPOLESTR helpFile) {
    std::lock_guard<std::mutex> lock(mMutex);
    return replace(mHelpFile, helpFile);
}

HRESULT ZcErrorInfo::SetHelpContext(DWORD helpContext) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHelpContext = helpContext;
    return S_OK;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = new ZcErrorInfo();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
    // The new reference is taken before the old one is released, so setting the object already in
    // the slot does not destroy it.
    if (info) info->AddRef();
    IErrorInfo* old = tSlot.info;
    tSlot.info = info;
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = tSlot.info;
    // The slot's reference moves to the caller without an AddRef; a second call finds nothing and
    // returns S_FALSE.
    tSlot.info = nullptr;
    return *out ? S_OK : S_FALSE;
}
