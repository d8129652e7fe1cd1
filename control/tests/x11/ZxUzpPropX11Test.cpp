// On a real X server the control's property frame is a shown window, drawn by the same
// code as headless, so it matches the headless golden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AXHVPLib.h"
#include "GoldenFrame.h"
#include "ZcCom.h"
#include "ZcOleControl.h"
#include "ZcPropertyPages.h"
#include "ZcText.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

TEST(ZxUzpPropX11, TheFrameShowingThePageIsAWindowWithTheHeadlessPixels) {
    // The display is chosen before any window is made, and its name is checked so that the test
    // cannot pass on the headless one.
    ASSERT_TRUE(ZsDisplay::use("x11", nullptr));
    ASSERT_STREQ(ZsDisplay::current().name(), "x11");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    HMODULE library = LoadLibraryA(ZX_CONTROL_LIBRARY);
    ASSERT_NE(library, nullptr);
    auto registerServer = reinterpret_cast<ZcRegisterServerProc>(GetProcAddress(library, "DllRegisterServer"));
    ASSERT_EQ(registerServer ? registerServer() : E_FAIL, S_OK);

    IUnknown* control = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Hvp, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&control)),
              S_OK);
    IUzp2* uzp = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IUzp2, reinterpret_cast<void**>(&uzp)), S_OK);
    BSTR source = ZcText::allocate("/worlds/welcome.wrl");
    uzp->put_SRC(source);
    // The caller keeps ownership of a string passed to a property setter, so it is freed here.
    SysFreeString(source);

    bool looked = false;
    // The property frame is modal, so the checks are installed beforehand and run while it is
    // open. Cancelling the sheet at the end lets OleCreatePropertyFrame return.
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        looked = true;
        EXPECT_TRUE(IsWindowVisible(sheet));
        HWND dialog = GetWindow(ZsTestDriver::sheetPageWindow(sheet), GW_CHILD);
        EXPECT_TRUE(IsWindowVisible(dialog));
        // Pending paint messages are handled before the pixels are read.
        ZsTestDriver::pumpUntilIdle();
        int width = 0, height = 0;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(sheet, width, height);
        ASSERT_FALSE(pixels.empty());
        // The last argument is the row length in bytes: 400 pixels of four bytes make 1600.
        PngImage frame = PngImage::fromPixels(pixels.data(), uint32_t(width), uint32_t(height), width * 4);
        EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, "property_frame", frame));
        ZsTestDriver::cancelSheet(sheet);
    });
    IUnknown* objects[] = {uzp};
    CLSID pages[] = {CLSID_HvpProp};
    std::u16string caption = ZcText::widen("HalvornPlayer Control");
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), 1, objects, 1, pages, 0, 0, nullptr), S_OK);
    // The callback refers to a local variable, so it is removed before that goes out of scope.
    ZsTestDriver::onPropertySheet(nullptr);
    // Without this the test would pass if no sheet had opened, since the checks sit in the
    // callback.
    EXPECT_TRUE(looked);
    uzp->Release();
    control->Release();
    ZsTestDriver::pumpUntilIdle();
    CoUninitialize();
    // The library goes last, after the control's references and COM, because its code may run
    // until then.
    FreeLibrary(library);
}

}  // namespace
