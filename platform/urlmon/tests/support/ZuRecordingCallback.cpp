/*
 * Turns the bind callbacks into plain fields a test can compare: a log line for the start, each
 * data notification and the stop, plus the bytes read and the final result. OnStartBinding takes a
 * reference on the binding, OnDataAvailable may abort through it, and OnStopBinding gives it back.
 */
#include "ZuRecordingCallback.h"

#include <cstdio>

#include "ZcText.h"
#include "ZsWin32.h"

HRESULT ZuRecordingCallback::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
        *out = static_cast<IBindStatusCallback*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZuRecordingCallback::Release() {
    // Owned by the test; the count is only checked.
    return --refs;
}

HRESULT ZuRecordingCallback::OnStartBinding(DWORD, IBinding* started) {
    events.push_back("start");
    binding = started;
    binding->AddRef();
    return S_OK;
}

HRESULT ZuRecordingCallback::GetPriority(LONG* priority) {
    *priority = 0;
    return S_OK;
}

HRESULT ZuRecordingCallback::GetBindInfo(DWORD* flags, BINDINFO* info) {
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
}

HRESULT ZuRecordingCallback::OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) {
    char line[64];
    std::snprintf(line, sizeof line, "data %lu %lu", static_cast<unsigned long>(flags), static_cast<unsigned long>(size));
    events.emplace_back(line);
    ++dataCount;
    if (format && format->cfFormat) {
        char name[256] = {};
        GetClipboardFormatNameA(format->cfFormat, name, sizeof name);
        mimeType = name;
    }
    // size counts from the start of the data, so what is already held is subtracted: with 100
    // bytes read and 250 announced, 150 is recorded. It must come before the loop below, which
    // makes bytes grow.
    sizes.push_back(DWORD(size - bytes.size()));
    if (medium && medium->tymed == TYMED_ISTREAM && medium->pstm) {
        char buffer[65536];
        for (;;) {
            ULONG read = 0;
            HRESULT hr = medium->pstm->Read(buffer, sizeof buffer, &read);
            bytes.append(buffer, read);
            // The check follows the append, so bytes that arrive together with a code other than
            // S_OK, such as S_FALSE at the end, are still kept.
            if (hr != S_OK || read == 0) break;
        }
    }
    if (abortAtData && dataCount == abortAtData && binding) binding->Abort();
    return S_OK;
}

HRESULT ZuRecordingCallback::OnStopBinding(HRESULT hr, LPCWSTR error) {
    char line[32];
    std::snprintf(line, sizeof line, "stop 0x%08x", unsigned(hr));
    events.emplace_back(line);
    result = hr;
    errorText = error ? ZcText::narrow(error) : "";
    stopped = true;
    if (binding) {
        binding->Release();
        binding = nullptr;
    }
    return S_OK;
}
