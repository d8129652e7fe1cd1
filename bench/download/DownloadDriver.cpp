// download_driver URL: fetches URL through a URL moniker, reading every byte as it is
// announced, and prints the byte count. Exit status 0 when the binding ended with S_OK and
// brought bytes; 1 when it failed, brought none, or nothing arrived for 10 s.
#include <cstdio>
#include <string>

#include "ZcText.h"
#include "ZsWin32.h"
#include "ZuUrlmon.h"

namespace {

// Longer than a loopback server ever keeps a download waiting.
constexpr DWORD kSilenceMs = 10000;

class Reader final : public IBindStatusCallback {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT GetPriority(LONG* priority) override {
        *priority = 0;
        return S_OK;
    }
    HRESULT OnLowResource(DWORD) override { return S_OK; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
        result = hr;
        stopped = true;
        return S_OK;
    }
    HRESULT GetBindInfo(DWORD* flags, BINDINFO*) override {
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
        return S_OK;
    }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override {
        if (!medium || !medium->pstm) return S_OK;
        for (;;) {
            ULONG read = 0;
            HRESULT hr = medium->pstm->Read(buffer, sizeof buffer, &read);
            bytes += read;
            if (hr != S_OK || read == 0) break;
        }
        return S_OK;
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    bool stopped = false;
    HRESULT result = E_FAIL;
    unsigned long long bytes = 0;
    char buffer[256000];
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: download_driver URL\n");
        return 2;
    }
    static Reader reader;
    std::u16string url = ZcText::widen(argv[1]);
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    if (FAILED(CreateURLMoniker(nullptr, url.c_str(), &moniker)) || FAILED(CreateBindCtx(0, &context))) return 1;
    RegisterBindStatusCallback(context, &reader, nullptr, 0);
    IStream* stream = nullptr;
    HRESULT hr = moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
    context->Release();
    moniker->Release();
    if (hr != MK_S_ASYNCHRONOUS) {
        std::fprintf(stderr, "download_driver: the binding did not start (0x%08x)\n", unsigned(hr));
        return 1;
    }
    // Each wait ends as soon as a delivery is posted; one that runs out means the download
    // stalled, and a time measured around it would mean nothing.
    MSG msg;
    while (!reader.stopped) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (reader.stopped) break;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kSilenceMs, QS_ALLINPUT) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "download_driver: nothing arrived for %u ms after %llu bytes\n", unsigned(kSilenceMs),
                         reader.bytes);
            return 1;
        }
    }
    std::printf("%llu bytes, 0x%08x\n", reader.bytes, unsigned(reader.result));
    if (reader.result == S_OK && reader.bytes == 0) std::fprintf(stderr, "download_driver: no byte arrived\n");
    return reader.result == S_OK && reader.bytes > 0 ? 0 : 1;
}
