/*
 * COM helpers for a client program: text owned as a BSTR, printable result codes, a wait that
 * keeps messages flowing, and registration of a control library through its own entry point.
 */
#include "ClientCom.h"

#include <chrono>
#include <cstdio>

#include "ZcText.h"
#include "ZsWin32.h"

namespace client {

Text::Text(const std::string& text) : mValue(SysAllocString(ZcText::widen(text.c_str()).c_str())) {}

Text::~Text() { SysFreeString(mValue); }

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

bool pumpUntil(const std::function<bool()>& done, int patienceSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(patienceSeconds);
    for (;;) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Asked after the queue is drained and before the deadline is checked, so it runs at least
        // once even with a patience of 0.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Wakes after 20 ms even without messages, to notice conditions that change silently.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

HRESULT registerServer(const std::string& path) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) return E_FAIL;
    auto entry = reinterpret_cast<ZcRegisterServerProc>(GetProcAddress(library, "DllRegisterServer"));
    HRESULT hr = entry ? entry() : E_FAIL;
    FreeLibrary(library);
    return hr;
}

}  // namespace client
