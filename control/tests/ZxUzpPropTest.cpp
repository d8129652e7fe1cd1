// The control's property page, driven as a user and as containers drive it: bound
// directly, in the frame a container opens, and in the one the control opens itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "ZpSceneManager.h"
#include "ZpScene.h"
#include "ZpWin32View.h"
#include "ZsDialogUnits.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

// Tests the property page from its COM calls up to the user's clicks. A page reads SRC from its
// first bound object into an edit field, turns dirty when the text changes, and on Apply writes
// the text to its bound objects in order until one refuses. The modal parts (message boxes, the
// file dialog, the property sheet) are answered by handlers registered with the test driver before
// the action that opens them, and those handlers run while that action is still in progress.
// TearDown removes the handlers, since they refer to objects of the test.
constexpr int kSourceEdit = 202, kBrowseButton = 203;

// A page site that hears the page's status changes.
class RecordingSite final : public IPropertyPageSite {
public:
    std::vector<DWORD> changes;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        // A refused interface must also clear the caller's pointer; the comma does both in one
        // statement.
        if (!(iid == IID_IUnknown || iid == IID_IPropertyPageSite)) return *out = nullptr, E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    // The counts are fixed because the site lives on the test's stack and is never deleted by a
    // Release. The page must let go of it before the test returns, which closePage sees to.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Keeps each notification in order, so a test can tell one change from two as well as check
    // the flags.
    HRESULT OnStatusChange(DWORD flags) override {
        changes.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        *locale = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// A bound object whose SRC refuses every value, with a description of why.
class RefusingSource final : public IUzp {
public:
    // How often a value was offered; one refusal must not lead to a second try.
    int puts = 0;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IUzp)) return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IUzp*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Late-bound calls fail as well, so a page can read and set SRC here only through get_SRC and
    // put_SRC.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT put_BackColor(OLE_COLOR) override { return E_NOTIMPL; }
    HRESULT get_BackColor(OLE_COLOR*) override { return E_NOTIMPL; }
    HRESULT put_BackStyle(int32_t) override { return E_NOTIMPL; }
    HRESULT get_BackStyle(int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_Window(int32_t*) override { return E_NOTIMPL; }
    HRESULT put_MousePointer(int32_t) override { return E_NOTIMPL; }
    HRESULT get_MousePointer(int32_t*) override { return E_NOTIMPL; }
    HRESULT put_Valid(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Valid(VARIANT_BOOL*) override { return E_NOTIMPL; }
    // Reading works although writing does not, which lets the page fill its edit before Apply
    // fails. The new string belongs to the caller.
    HRESULT get_SRC(BSTR* src) override {
        *src = zxBstr("refused.wrl");
        return S_OK;
    }
    // Refuses as a COM object with rich errors does: the description goes into the thread's error
    // object, and the result only says that the call failed.
    HRESULT put_SRC(BSTR) override {
        ++puts;
        ICreateErrorInfo* info = nullptr;
        CreateErrorInfo(&info);
        std::u16string text = ZcText::widen("The source cannot be changed here.");
        info->SetDescription(const_cast<LPOLESTR>(text.c_str()));
        IErrorInfo* error = nullptr;
        info->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error));
        // The thread's slot holds its own reference to the error object, so both local ones are
        // released right after.
        SetErrorInfo(0, error);
        error->Release();
        info->Release();
        return E_ACCESSDENIED;
    }
    HRESULT get_VisibleUI(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_VisibleUI(BSTR) override { return E_NOTIMPL; }
};

class ZxUzpPropTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zx_prop_" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "a.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
        std::ofstream(folder / "b.wrl") << "#VRML V2.0 utf8\nShape { geometry Sphere { } }\n";
        // Answers each message box with OK, so none can block a test, and keeps its caption, text
        // and type for comparison.
        ZsTestDriver::onMessageBoxOfType([this](const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back(caption + ": " + text);
            boxTypes.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override {
        // The handlers capture this or locals of the test by reference, so they must not outlive
        // it.
        ZsTestDriver::onMessageBox(nullptr);
        ZsTestDriver::onDialog(nullptr);
        ZsTestDriver::onPropertySheet(nullptr);
        fs::remove_all(folder);
    }

    std::string world(const char* name) const { return (folder / name).string(); }

    // Creates a page from its ProgID, by looking up the class id first. The expectations here do
    // not stop the test: on failure the page stays null, so callers that go on to use it should
    // check. The reference returned is the caller's to release.
    static IPropertyPage* makePage(const char* progId = "HalvornPlayer.Property") {
        CLSID clsid{};
        std::u16string wide = ZcText::widen(progId);
        EXPECT_EQ(CLSIDFromProgID(wide.c_str(), &clsid), S_OK);
        IPropertyPage* page = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&page)),
                  S_OK);
        return page;
    }

    // Reads SRC back from the control, copying the text before the string that get_SRC handed over
    // is freed.
    static std::string source(ZxUzp& control) {
        BSTR text = nullptr;
        control.uzp->get_SRC(&text);
        std::string out = zxText(text);
        SysFreeString(text);
        return out;
    }

    // Text of 1024 characters or more would come back cut short, since the buffer also holds the
    // terminating zero.
    static std::string edit(HWND dialog) {
        char text[1024];
        GetDlgItemTextA(dialog, kSourceEdit, text, sizeof text);
        return text;
    }

    // The window that holds the view, or null if there is no view of this type. A reload makes a
    // new one, so tests compare the handle before and after to detect it.
    static HWND viewWindow(ZxUzp& control) {
        auto* view = dynamic_cast<ZpWin32View*>(control.host->view());
        return view ? view->getParentWindow() : nullptr;
    }

    // Until the control's world is built and its gate open.
    static bool finished(ZxUzp& control) {
        if (!ZxUzpTestHost::waitForWorld(control)) return false;
        ZpSceneManager* manager = control.host->scene()->getSceneManager();
        // Waits in turns of at most 10 ms, so 3000 turns bound the wait at about 30 seconds. An
        // arriving message ends a turn early. The gate is tested before each turn, so an open one
        // costs no wait.
        for (int turn = 0; turn < 3000 && !manager->isWorldGateOpen(); ++turn) {
            ZxUzpTestHost::pump();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return manager->isWorldGateOpen();
    }

    // Takes the page down as a frame does, answering what Deactivate did.
    static HRESULT closePage(IPropertyPage* page) {
        // The window goes first, then the bound objects and the site, and the page's last
        // reference at the end. The result is kept because the later calls would have nothing to
        // say about it.
        HRESULT deactivated = page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page->Release();
        return deactivated;
    }

    // A control, not yet activated, whose SRC is src.
    static ZxUzp withSource(ZxUzpTestHost& host, const std::string& src) {
        // Without activation there is no window and no scene, so SRC is merely stored and the file
        // it names need not exist.
        ZxUzp control = host.create();
        BSTR text = zxBstr(src);
        control.uzp->put_SRC(text);
        SysFreeString(text);
        return control;
    }

    // A running control showing name.
    ZxUzp running(ZxUzpTestHost& host, const char* name) {
        ZxUzp control = withSource(host, world(name));
        // Failures are recorded but do not stop the test here, because gtest's fatal assertions
        // cannot be used in a function that returns a value.
        EXPECT_EQ(control.activate(&host.site), S_OK);
        EXPECT_TRUE(finished(control));
        return control;
    }

    fs::path folder;
    std::vector<std::string> boxes;
    std::vector<UINT> boxTypes;
};

// A window of the test's own that the page lives in, as a container's frame would give.
struct PageParent {
    PageParent() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ZxPageParent";
        // The result is ignored: the class is needed once per process, and later instances use the
        // one already registered.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "ZxPageParent", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~PageParent() { DestroyWindow(window); }
    // The page's dialog is the only child this window gets, so null means that no page is active.
    HWND dialog() const { return GetWindow(window, GW_CHILD); }
    HWND window;
};

TEST_F(ZxUzpPropTest, BothProgIdsMakeThePageAndItDescribesItself) {
    ZxUzpTestHost host;
    CLSID current{}, versioned{};
    std::u16string a = ZcText::widen("HalvornPlayer.Property"), b = ZcText::widen("HalvornPlayer.Property.2");
    ASSERT_EQ(CLSIDFromProgID(a.c_str(), &current), S_OK);
    ASSERT_EQ(CLSIDFromProgID(b.c_str(), &versioned), S_OK);
    // The name with a version and the one without must lead to the same class.
    EXPECT_TRUE(current == CLSID_HvpProp);
    EXPECT_TRUE(versioned == CLSID_HvpProp);
    IPropertyPage* page = makePage("HalvornPlayer.Property.2");
    ASSERT_NE(page, nullptr);

    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(ZcText::narrow(info.pszTitle), "&Properties");
    EXPECT_EQ(ZcText::narrow(info.pszDocString), "Halvorn Player Properties ");
    EXPECT_EQ(info.pszHelpFile, nullptr);
    // 271 by 105 dialog units through the dialog font.
    SIZE base = ZsDialogUnits::baseUnits();
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height; adding half the divisor rounds to the nearest pixel. With a base of 6 by 13,
    // for example, 406.5 becomes 407 and 170.625 becomes 171.
    EXPECT_EQ(info.size.cx, (271 * base.cx + 2) / 4);
    EXPECT_EQ(info.size.cy, (105 * base.cy + 4) / 8);
    // The page allocated both strings for the caller, who has to free them.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);

    RECT area{0, 0, info.size.cx, info.size.cy};
    EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
    // Before Activate there is no window to show, move or take down, so these three calls are
    // refused.
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Move(&area), E_UNEXPECTED);
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    // A count of one with no array is an error, while closePage's zero with no array is the normal
    // way to unbind.
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Without bound objects the edit starts empty and Apply has nothing to do.
    PageParent parent;
    ASSERT_EQ(page->Activate(parent.window, &area, TRUE), S_OK);
    // An active page refuses a second Activate instead of making another dialog.
    EXPECT_EQ(page->Activate(parent.window, &area, TRUE), E_UNEXPECTED);
    HWND dialog = parent.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(edit(dialog), "");
    char label[32];
    GetDlgItemTextA(dialog, 201, label, sizeof label);
    EXPECT_STREQ(label, "VRML File : ");
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->Deactivate(), S_OK);
    // Deactivate destroys the dialog rather than hiding it.
    EXPECT_EQ(parent.dialog(), nullptr);
    page->Release();
}

TEST_F(ZxUzpPropTest, TwoBoundControlsTakeTheEditAndTypingMakesThePageDirtyOnce) {
    ZxUzpTestHost host;
    ZxUzp first = running(host, "a.wrl");
    ZxUzp second = running(host, "b.wrl");
    IPropertyPage* page = makePage();
    ASSERT_NE(page, nullptr);
    RecordingSite site;
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    IUnknown* objects[] = {first.uzp, second.uzp};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    PageParent parent;
    RECT area{0, 0, 440, 170};
    ASSERT_EQ(page->Activate(parent.window, &area, TRUE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    HWND dialog = parent.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(edit(dialog), world("a.wrl")) << "the first object's SRC";
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Filling the edit during Activate changes its text too, but must not be reported as a change
    // by the user.
    EXPECT_TRUE(site.changes.empty());

    // Apply of the unchanged page writes it into both; each loads its world again.
    HWND firstView = viewWindow(first), secondView = viewWindow(second);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(source(first), world("a.wrl"));
    EXPECT_EQ(source(second), world("a.wrl"));
    EXPECT_NE(viewWindow(first), firstView) << "the finished world is loaded again";
    EXPECT_NE(viewWindow(second), secondView);
    // Both worlds have to finish before the next Apply, so that each reload starts from a settled
    // scene.
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(first.host->worldState(), IZxPlayerHost::kArrived);
    EXPECT_EQ(second.host->worldState(), IZxPlayerHost::kArrived);

    // Typing marks the page dirty, and the site hears it once.
    EXPECT_TRUE(ZsTestDriver::typeText(dialog, kSourceEdit, world("b")));
    EXPECT_TRUE(ZsTestDriver::typeText(dialog, kSourceEdit, world("b.wrl")));
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(site.changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
    EXPECT_EQ(page->Apply(), S_OK);
    // A successful Apply clears the dirty state, which is what lets the next edit be reported
    // again.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(source(first), world("b.wrl"));
    EXPECT_EQ(source(second), world("b.wrl"));
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));

    // An empty edit empties SRC: the controls show no world.
    ZsTestDriver::typeText(dialog, kSourceEdit, "");
    EXPECT_EQ(site.changes.size(), 2u) << "dirty again after the Apply";
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(source(first), "");
    EXPECT_EQ(source(second), "");
    // Gives any message box caused by the empty source a chance to appear before the list is
    // checked.
    ZxUzpTestHost::pump();
    EXPECT_TRUE(boxes.empty());

    EXPECT_EQ(closePage(page), S_OK);
    first.release();
    second.release();
}

TEST_F(ZxUzpPropTest, BrowsePutsAPickedWorldIntoTheEditAndCancelOrAMissingFileDoNot) {
    ZxUzpTestHost host;
    ZxUzp control = withSource(host, "start.wrl");
    IPropertyPage* page = makePage();
    RecordingSite site;
    page->SetPageSite(&site);
    IUnknown* objects[] = {control.uzp};
    page->SetObjects(1, objects);
    // Differs from the active page without objects, whose Apply succeeds: here an object is bound,
    // but there is no edit to take a value from.
    EXPECT_EQ(page->Apply(), E_UNEXPECTED) << "a page never shown has no value to apply";
    EXPECT_EQ(source(control), "start.wrl");
    PageParent parent;
    RECT area{0, 0, 440, 170};
    ASSERT_EQ(page->Activate(parent.window, &area, TRUE), S_OK);
    page->Show(SW_SHOW);
    HWND dialog = parent.dialog();
    ASSERT_EQ(edit(dialog), "start.wrl");

    // Cancel, and a missing file that the dialog refuses before it is cancelled.
    const std::string good = ZX_GOOD_WORLDS;
    struct Row {
        const char* what;
        std::string typed;
        // The text of the message box expected, led by its caption; empty when none should appear.
        std::string refusal;
    } const rows[] = {
        {"cancelled", good + "/geometry.wrl", ""},
        {"a missing file", good + "/missing.wrl",
         "Open: " + good + "/missing.wrl\nFile not found.\nCheck the file name and try again."},
    };
    for (const Row& row : rows) {
        boxes.clear();
        bool seen = false;
        // Runs inside the click on Browse below, while the file dialog is open. It has to end the
        // dialog itself, or that click would not return.
        ZsTestDriver::onDialog([&](HWND open) {
            seen = true;
            ZsTestDriver::typeText(open, kOfnNameEdit, row.typed);
            if (!row.refusal.empty()) {
                ZsTestDriver::clickControl(open, IDOK);
                // The refused name leaves the same dialog open, so the Cancel that follows is
                // still needed to close it.
                EXPECT_EQ(ZsTestDriver::openDialog(), open) << row.what;
            }
            ZsTestDriver::clickControl(open, IDCANCEL);
        });
        EXPECT_TRUE(ZsTestDriver::clickControl(dialog, kBrowseButton)) << row.what;
        // Without this, a Browse button that opened nothing would pass the remaining checks, since
        // they all expect no change.
        EXPECT_TRUE(seen) << row.what;
        EXPECT_EQ(edit(dialog), "start.wrl") << row.what;
        EXPECT_EQ(boxes, row.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.refusal})
            << row.what;
        EXPECT_EQ(page->IsPageDirty(), S_FALSE) << row.what;
    }

    // The user goes to the folder of good worlds, where only worlds are listed, and picks one.
    ZsTestDriver::onDialog([&](HWND open) {
        // A folder's name confirmed with OK moves the dialog into that folder instead of closing
        // it, so the list read next is the folder's.
        ZsTestDriver::typeText(open, kOfnNameEdit, good);
        ZsTestDriver::clickControl(open, IDOK);
        std::vector<std::string> items = ZsTestDriver::listItems(open, kOfnFileList);
        int picked = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            // Entries in brackets are not files and may have any name; each of the others has to
            // end in .wrl.
            EXPECT_TRUE(items[i].front() == '[' || items[i].ends_with(".wrl")) << items[i];
            if (items[i] == "geometry.wrl") picked = static_cast<int>(i);
        }
        ASSERT_GE(picked, 0);
        ZsTestDriver::chooseListItem(open, kOfnFileList, picked);
        ZsTestDriver::clickControl(open, IDOK);
    });
    EXPECT_TRUE(ZsTestDriver::clickControl(dialog, kBrowseButton));
    // The path is normalized on the expected side because the configured folder may contain steps
    // such as "..", which the dialog's answer does not.
    EXPECT_EQ(edit(dialog), (fs::path(good) / "geometry.wrl").lexically_normal().string());
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Text put in by Browse counts as a change just as typing does, and is reported once.
    EXPECT_EQ(site.changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(source(control), (fs::path(good) / "geometry.wrl").lexically_normal().string());

    closePage(page);
    control.release();
}

TEST_F(ZxUzpPropTest, AFailingObjectStopsApplyWithAWarningAndThePageStaysDirty) {
    ZxUzpTestHost host;
    ZxUzp control = withSource(host, "untouched.wrl");
    RefusingSource refusing;
    IPropertyPage* page = makePage();
    RecordingSite site;
    page->SetPageSite(&site);
    // The refusing object comes first, so the control behind it shows whether Apply went on after
    // the failure.
    IUnknown* objects[] = {&refusing, control.uzp};
    page->SetObjects(2, objects);
    PageParent parent;
    RECT area{0, 0, 440, 170};
    ASSERT_EQ(page->Activate(parent.window, &area, TRUE), S_OK);
    page->Show(SW_SHOW);
    HWND dialog = parent.dialog();
    EXPECT_EQ(edit(dialog), "refused.wrl");
    ZsTestDriver::typeText(dialog, kSourceEdit, "other.wrl");

    // The page answers with a general failure, not with the object's own E_ACCESSDENIED; the
    // reason reaches the user through the message box.
    EXPECT_EQ(page->Apply(), E_FAIL);
    EXPECT_EQ(refusing.puts, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: The source cannot be changed here."});
    EXPECT_EQ(boxTypes, std::vector<UINT>{MB_OK | MB_ICONWARNING});
    EXPECT_EQ(source(control), "untouched.wrl") << "the second object is not reached";
    // Still dirty, so the typed value is not lost and can be applied again.
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    IErrorInfo* left = nullptr;
    // S_FALSE means that no error object is waiting, so a later failure cannot be explained with
    // this old text.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the page took the error information";

    closePage(page);
    control.release();
}

// Ctrl and a right-button release on the control open its frame with this page.
TEST_F(ZxUzpPropTest, CtrlRightReleaseOpensTheFrameWhereOKAppliesAndCancelDoesNot) {
    ZxUzpTestHost host;
    ZxUzp control = running(host, "a.wrl");
    HWND window = control.window();
    struct Row {
        const char* what;
        WPARAM keys;
        bool confirm;
        // SRC after the row. The order matters: the handler expects each frame to open with a.wrl,
        // so the row that changes SRC has to be last.
        std::string expected;
    } const rows[] = {
        {"a release without Ctrl opens nothing", 0, true, world("a.wrl")},
        {"Cancel keeps SRC", MK_CONTROL, false, world("a.wrl")},
        {"OK applies", MK_CONTROL, true, world("b.wrl")},
    };
    for (const Row& row : rows) {
        int opened = 0;
        // The frame is modal, so this runs inside the SendMessage below and must close the sheet
        // on both paths for that call to return.
        ZsTestDriver::onPropertySheet([&](HWND sheet) {
            ++opened;
            char caption[64];
            GetWindowTextA(sheet, caption, sizeof caption);
            EXPECT_STREQ(caption, "HalvornPlayer Control Properties");
            EXPECT_TRUE(ZsTestDriver::sheetPage(sheet) == 0);
            // The sheet gives the page a window to live in, and the page's dialog is that window's
            // child, as with PageParent.
            HWND dialog = GetWindow(ZsTestDriver::sheetPageWindow(sheet), GW_CHILD);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(IsWindowVisible(dialog));
            EXPECT_EQ(edit(dialog), world("a.wrl"));
            EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(sheet));
            ZsTestDriver::typeText(dialog, kSourceEdit, world("b.wrl"));
            EXPECT_TRUE(ZsTestDriver::sheetApplyEnabled(sheet)) << "the page's change enables Apply";
            if (row.confirm)
                EXPECT_TRUE(ZsTestDriver::confirmSheet(sheet));
            else
                ZsTestDriver::cancelSheet(sheet);
        });
        // With Ctrl the message is handled and gives 0; without it the result is 1 and the handler
        // is never called.
        EXPECT_EQ(SendMessageA(window, WM_RBUTTONUP, row.keys, MAKELPARAM(10, 10)), row.keys ? 0 : 1) << row.what;
        EXPECT_EQ(opened, row.keys ? 1 : 0) << row.what;
        EXPECT_EQ(source(control), row.expected) << row.what;
        // After OK the new world is loading; waiting here keeps that load from running into the
        // next step.
        ASSERT_TRUE(finished(control)) << row.what;
    }
    // Apply in the frame sets it without closing.
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        HWND dialog = GetWindow(ZsTestDriver::sheetPageWindow(sheet), GW_CHILD);
        ZsTestDriver::typeText(dialog, kSourceEdit, world("a.wrl"));
        EXPECT_TRUE(ZsTestDriver::applySheet(sheet));
        // Checked while the sheet is still open, so the value can only have come from Apply, not
        // from closing.
        EXPECT_EQ(source(control), world("a.wrl"));
        EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(sheet));
        EXPECT_EQ(ZsTestDriver::openSheet(), sheet);
        ZsTestDriver::cancelSheet(sheet);
    });
    SendMessageA(window, WM_RBUTTONUP, MK_CONTROL, MAKELPARAM(10, 10));
    // Cancel drops only what has not been applied, so the value set by Apply stays.
    EXPECT_EQ(source(control), world("a.wrl"));
    ASSERT_TRUE(finished(control));
    control.release();
}

// Over a world the view takes the mouse; where the control's own window shows, as in
// design mode, the user's Ctrl and right-button release reach it.
TEST_F(ZxUzpPropTest, TheUsersCtrlRightClickOnTheControlsWindowOpensTheFrame) {
    ZxUzpTestHost host;
    host.site.ambient = ZxUzpTestSite::Ambient::design;
    ZxUzp control = host.create();
    ASSERT_EQ(control.activate(&host.site), S_OK);
    ZxUzpTestHost::pump();
    POINT inside{20, 20};
    // The click takes screen coordinates, while the point was chosen inside the control's window.
    ClientToScreen(control.window(), &inside);
    int opened = 0;
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        ++opened;
        ZsTestDriver::cancelSheet(sheet);
    });
    // The same click is made first without the key, which shows that Ctrl and not the click alone
    // opens the frame.
    ZsTestDriver::click(2, inside.x, inside.y);
    ZxUzpTestHost::pump();
    EXPECT_EQ(opened, 0) << "without Ctrl";
    ZsTestDriver::keyDown(VK_CONTROL);
    ZsTestDriver::click(2, inside.x, inside.y);
    ZxUzpTestHost::pump();
    // Released before the test ends, so that the key does not stay down for the tests that follow.
    ZsTestDriver::keyUp(VK_CONTROL);
    ZxUzpTestHost::pump();
    EXPECT_EQ(opened, 1);
    control.release();
}

// The frame a container opens for the control's pages, drawn as the user sees it.
TEST_F(ZxUzpPropTest, TheFrameShowingThePageMatchesItsGolden) {
    ZxUzpTestHost host;
    // The control is not activated, so the path only has to appear in the edit and no file is
    // read.
    ZxUzp control = withSource(host, "/worlds/welcome.wrl");
    ISpecifyPropertyPages* specify = nullptr;
    ASSERT_EQ(control.object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
    CAUUID pages{};
    // GetPages allocates the array of page ids for the caller; it is freed once the frame that
    // reads it has closed.
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    specify->Release();
    bool looked = false;
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        looked = true;
        // Lets all pending painting finish, since the comparison below is exact and a half-drawn
        // frame would fail it.
        ZsTestDriver::pumpUntilIdle();
        int width = 0, height = 0;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(sheet, width, height);
        ASSERT_FALSE(pixels.empty());
        PngImage frame = PngImage::fromPixels(pixels.data(), uint32_t(width), uint32_t(height), width * 4);
        EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, "property_frame", frame));
        // Closes the modal frame, which lets OleCreatePropertyFrame return.
        ZsTestDriver::cancelSheet(sheet);
    });
    IUnknown* objects[] = {control.uzp};
    std::u16string caption = ZcText::widen("HalvornPlayer Control");
    EXPECT_EQ(OleCreatePropertyFrame(host.site.window, 0, 0, caption.c_str(), 1, objects, pages.cElems, pages.pElems,
                                     0, 0, nullptr),
              S_OK);
    CoTaskMemFree(pages.pElems);
    // The comparison happens only inside the handler, so without this check a frame that never
    // opened would go unnoticed.
    EXPECT_TRUE(looked);
    control.release();
}

}  // namespace
