// The player control's life in its container: its window, its scene and view, its instance
// list, its message map and its face in design mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GoldenFrame.h"
#include "ZcCom.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpScene.h"
#include "ZpWin32View.h"
#include "ZsWin32.h"
#include "ZsWindowPixels.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

// Checks that a control's scene lives exactly as long as its window in run mode, and that design
// mode has a window but no scene. The tests create controls in a test host, activate them on its
// site, and compare what each control reports with the scene count kept by the application, which
// all controls in the process share. That count is -1 when there is no application object, so a
// missing application cannot pass for zero scenes. A world arrives only while messages are pumped,
// so its state is checked once before and once after waitForWorld.
int32_t sceneCount() {
    auto* app = static_cast<ZpHeadApp*>(static_cast<ZpApp*>(getZpApp(ZpAppTypeApp)));
    return app ? app->getNumScenes() : -1;
}

class ZxUzpLifecycleTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs that go on at the same time out of each other's folder,
        // which TearDown deletes whole.
        folder = fs::temp_directory_path() / ("zx_uzp_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // control opens it.
        std::ofstream(folder / "a.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
        std::ofstream(folder / "b.wrl") << "#VRML V2.0 utf8\nShape { geometry Sphere { } }\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Gives the control a path as its SRC. The string stays the caller's, so it is freed here
    // whatever put_SRC answered.
    HRESULT setSource(ZxUzp& control, const fs::path& path) {
        BSTR text = zxBstr(path.string());
        HRESULT hr = control.uzp->put_SRC(text);
        SysFreeString(text);
        return hr;
    }

    fs::path folder;
};

TEST_F(ZxUzpLifecycleTest, TheWindowMakesOneSceneAndItsDestructionEndsIt) {
    ZxUzpTestHost host;
    ZxUzp control = host.create();
    ASSERT_NE(control.host, nullptr);
    // Without a window there is no scene, and nothing that needs one answers.
    EXPECT_EQ(setSource(control, folder / "a.wrl"), S_OK);
    EXPECT_EQ(control.host->scene(), nullptr);
    EXPECT_EQ(sceneCount(), 0);
    // Starts as a non-null value so that the check below proves the failing call cleared it.
    IUnknown* browser = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(control.uzp->getVrmlExBrowser(&browser), E_FAIL);
    EXPECT_EQ(browser, nullptr);
    EXPECT_EQ(control.reserved->stepTime(1), E_FAIL);
    EXPECT_EQ(control.reserved->setTempo(1.0f), E_FAIL);
    BSTR camera = nullptr;
    EXPECT_EQ(control.reserved->get_CameraPosition(&camera), E_FAIL);

    // Activation creates the window, and the scene and view come with it; the SRC set earlier is
    // opened without being set again.
    ASSERT_EQ(control.activate(&host.site), S_OK);
    ZpScene* scene = control.host->scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(control.host->view(), nullptr);
    EXPECT_EQ(sceneCount(), 1);
    EXPECT_EQ(control.host->instanceCount(), 1u);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
    EXPECT_EQ(control.host->worldState(), IZxPlayerHost::kArrived);

    // A second WM_CREATE changes nothing.
    SendMessageA(control.window(), WM_CREATE, 0, 0);
    // The same pointer and an unchanged count together show that the scene was neither replaced
    // nor joined by a second one.
    EXPECT_EQ(control.host->scene(), scene);
    EXPECT_EQ(sceneCount(), 1);

    // The window goes, and the scene with it; a new window opens a new scene and the world again.
    control.deactivate();
    EXPECT_EQ(control.host->scene(), nullptr);
    EXPECT_EQ(control.host->view(), nullptr);
    EXPECT_EQ(sceneCount(), 0);
    ASSERT_EQ(control.activate(&host.site), S_OK);
    ASSERT_NE(control.host->scene(), nullptr);
    EXPECT_EQ(sceneCount(), 1);
    // The state starts over with the new scene even though the earlier one had its world. SRC is
    // not set again, so the world that arrives below shows that the control kept it.
    EXPECT_EQ(control.host->worldState(), IZxPlayerHost::kNotOpened);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
    EXPECT_EQ(control.host->worldState(), IZxPlayerHost::kArrived);
    // Released while still active: the scene has to go here as well, without a deactivate first.
    control.release();
    EXPECT_EQ(sceneCount(), 0);
}

TEST_F(ZxUzpLifecycleTest, ANewSourceRestartsTheSceneAndTheInstanceListEmpties) {
    ZxUzpTestHost host;
    ZxUzp first = host.create();
    ZxUzp second = host.create();
    ASSERT_EQ(setSource(first, folder / "a.wrl"), S_OK);
    ASSERT_EQ(first.activate(&host.site), S_OK);
    ASSERT_EQ(second.activate(&host.site), S_OK);
    // Asked of the first control, but the list is shared, so the second is counted too.
    EXPECT_EQ(first.host->instanceCount(), 2u);
    EXPECT_EQ(sceneCount(), 2);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(first));
    // The second has no SRC: no world is asked for.
    EXPECT_EQ(second.host->worldState(), IZxPlayerHost::kNotOpened);

    ASSERT_EQ(setSource(first, folder / "b.wrl"), S_OK);
    EXPECT_EQ(first.host->worldState(), IZxPlayerHost::kNotOpened) << "a new scene waits for its world";
    // Still two: the first control's old scene is gone by the time the new one is counted, and the
    // second control's is untouched.
    EXPECT_EQ(sceneCount(), 2);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(first));
    EXPECT_EQ(first.host->worldState(), IZxPlayerHost::kArrived);
    BSTR src = nullptr;
    first.uzp->get_SRC(&src);
    EXPECT_EQ(zxText(src), (folder / "b.wrl").string());
    SysFreeString(src);

    second.release();
    // Releasing one control takes only its own entry and scene away.
    EXPECT_EQ(first.host->instanceCount(), 1u);
    EXPECT_EQ(sceneCount(), 1);
    first.release();
}

TEST_F(ZxUzpLifecycleTest, MessageMap) {
    ZxUzpTestHost host;
    ZxUzp control = host.create();
    ASSERT_EQ(control.activate(&host.site), S_OK);
    HWND window = control.window();
    ASSERT_NE(window, nullptr);
    struct Row {
        const char* what;
        UINT message;
        WPARAM wParam;
        // What SendMessage must return. The two right-button rows differ only in the Ctrl flag, so
        // the flag alone turns 1 into 0.
        LRESULT result;
    } const rows[] = {
        {"right button released: no context menu", WM_RBUTTONUP, 0, 1},
        {"with Ctrl: the property pages are asked for", WM_RBUTTONUP, MK_CONTROL, 0},
        {"the cursor is the view's", WM_SETCURSOR, 0, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(SendMessageA(window, row.message, row.wParam, 0), row.result) << row.what;

    // Sizes reach the view, whose windows follow the control's.
    auto* view = dynamic_cast<ZpWin32View*>(control.host->view());
    ASSERT_NE(view, nullptr);
    IOleInPlaceObject* inPlace = nullptr;
    // The query adds a reference, which is released as soon as the rectangles are set.
    control.object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
    RECT smaller{0, 0, 200, 120};
    // Position and clip are the same rectangle, so nothing is cut off and the view's parent window
    // should measure the full 200 by 120.
    inPlace->SetObjectRects(&smaller, &smaller);
    inPlace->Release();
    ZxUzpTestHost::pump();
    RECT client{};
    GetClientRect(view->getParentWindow(), &client);
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 120);
    control.release();
}

TEST_F(ZxUzpLifecycleTest, DesignModeDrawsTheFrameAndNoWorldAndAnUnreadableAmbientIsRunMode) {
    ZxUzpTestHost host;
    // Set before the control is activated, since activation is where a scene would otherwise be
    // made.
    host.site.ambient = ZxUzpTestSite::Ambient::design;
    ZxUzp control = host.create();
    ASSERT_EQ(setSource(control, folder / "a.wrl"), S_OK);
    ASSERT_EQ(control.activate(&host.site), S_OK);
    EXPECT_EQ(control.host->scene(), nullptr);
    EXPECT_EQ(sceneCount(), 0);
    HWND window = control.window();
    InvalidateRect(window, nullptr, TRUE);
    // Paints the invalidated window at once, so the pixels read below come from a finished
    // drawing.
    UpdateWindow(window);
    ZxUzpTestHost::pump();
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ZsWindowPixels::readClient(window, width, height);
    // The last argument is the length of a row in bytes, at four bytes a pixel.
    PngImage face = PngImage::fromPixels(pixels.data(), uint32_t(width), uint32_t(height), width * 4);
    EXPECT_TRUE(GoldenFrame::matches(ZX_GOLDEN_FOLDER, "design_mode", face));
    control.release();

    host.site.ambient = ZxUzpTestSite::Ambient::unreadable;
    ZxUzp running = host.create();
    ASSERT_EQ(running.activate(&host.site), S_OK);
    // A scene exists, so a container that cannot say which mode it is in gets a running control.
    EXPECT_NE(running.host->scene(), nullptr);
    running.release();
}

}  // namespace
