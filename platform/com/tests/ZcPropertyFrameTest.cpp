// The property frame: one page per class, bound to the objects, its dirty status on the
// sheet's Apply button and the sheet's OK and Apply on the page's Apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZcClassFactory.h"
#include "ZcCom.h"
#include "ZcPropertyPages.h"
#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// The three identifiers differ only in their last byte. The third is never given to a factory, so
// looking it up has to fail.
constexpr CLSID CLSID_FirstPage{0x1F0E2D3C, 0x1111, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x01}};
constexpr CLSID CLSID_SecondPage{0x1F0E2D3C, 0x1111, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x02}};
constexpr CLSID CLSID_Unregistered{0x1F0E2D3C, 0x1111, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x03}};

// What the pages heard, in order, and how they answer.
struct Record {
    // One entry per call, prefixed with the page's number, such as "page1 Activate 201x100 modal".
    // Tests compare the whole list, so order counts as much as content.
    std::vector<std::string> calls;
    // Borrowed pointers: the reference belongs to the page that recorded the site. Tests use them
    // only while the frame is open.
    std::vector<IPropertyPageSite*> sites;
    std::vector<HWND> parents;
    // The last count that was not zero, so it can still be read after the frame has unbound the
    // objects.
    ULONG objectCount = 0;
    // Read by the first page only; the second always reports itself clean.
    bool dirty = false;
    HRESULT applyAnswer = S_OK;
    int live = 0;
};
// The factories create the pages, so a test never holds a pointer to one. This single instance is
// the channel between them in both directions, and SetUp resets it because it outlives each test.
Record& record() {
    static Record r;
    return r;
}

constexpr const char* kPageClass = "ZcTestPageWindow";

// Each N is a class of its own and so gets its own factory. The number also decides the log
// prefix, the title, the width and whether the page can be dirty.
template <int N>
class TestPage : public IPropertyPage {
public:
    TestPage() { ++record().live; }
    // A page destroyed while still bound gives its site back here; after SetPageSite(null) there
    // is nothing left to release.
    virtual ~TestPage() {
        --record().live;
        if (mSite) mSite->Release();
    }
    // Returns a bare pointer without adding a reference, and null for an interface the page does
    // not have.
    void* queryOwn(REFIID iid) {
        return iid == IID_IUnknown || iid == IID_IPropertyPage ? static_cast<IPropertyPage*>(this) : nullptr;
    }
    void heard(const std::string& call) { record().calls.push_back("page" + std::to_string(N) + " " + call); }

    // The new site is referenced before the old one is released, so setting the same site twice
    // cannot drop its last reference in between. Null unbinds the page and is logged, but not
    // added to the recorded sites.
    HRESULT SetPageSite(IPropertyPageSite* site) override {
        heard(site ? "SetPageSite" : "SetPageSite(null)");
        if (site) site->AddRef();
        if (mSite) mSite->Release();
        mSite = site;
        if (site) record().sites.push_back(site);
        return S_OK;
    }
    HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override {
        // The right and bottom edges stand for width and height, which holds for a rectangle that
        // starts at 0,0, where the window is placed as well.
        heard("Activate " + std::to_string(rect->right) + "x" + std::to_string(rect->bottom) +
              (modal ? " modal" : ""));
        record().parents.push_back(parent);
        // Without WS_VISIBLE the window is created hidden. It becomes visible only through Show,
        // so the visibility check in the first test proves that the frame made that call.
        mWindow = CreateWindowExA(0, kPageClass, "", WS_CHILD, 0, 0, rect->right, rect->bottom, parent, nullptr,
                                  nullptr, nullptr);
        return S_OK;
    }
    HRESULT Deactivate() override {
        heard("Deactivate");
        // Destroying a parent window destroys its children, so the window may already be gone when
        // this is called.
        if (IsWindow(mWindow)) DestroyWindow(mWindow);
        mWindow = nullptr;
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override {
        heard("GetPageInfo");
        std::u16string title = ZcText::widen(N == 1 ? "&First" : "Second");
        // The caller frees the title with the COM task allocator, so it has to come from there.
        // The extra character is the terminator: "&First" has 6 characters and takes 7.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(OLECHAR)));
        std::copy(title.c_str(), title.c_str() + title.size() + 1, info->pszTitle);
        // The widths differ, 201 and 202, so the sizes logged by Activate show that each page got
        // its own size back and not its neighbour's.
        info->size = SIZE{200 + N, 100};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        return S_OK;
    }
    HRESULT SetObjects(ULONG count, IUnknown** objects) override {
        heard("SetObjects " + std::to_string(count));
        // The frame unbinds with a count of 0, which is logged but must not overwrite the number
        // of objects that were bound.
        if (count) record().objectCount = count;
        (void)objects;
        return S_OK;
    }
    HRESULT Show(UINT command) override {
        // The command is a ShowWindow value logged as a number, so SW_SHOW appears as "Show 5".
        heard("Show " + std::to_string(command));
        ShowWindow(mWindow, static_cast<int>(command));
        return S_OK;
    }
    HRESULT Move(const RECT*) override { return S_OK; }
    // S_OK stands for dirty and S_FALSE for clean. Both are success codes, so a caller has to
    // compare with S_OK.
    HRESULT IsPageDirty() override { return N == 1 && record().dirty ? S_OK : S_FALSE; }
    HRESULT Apply() override {
        heard("Apply");
        // A refused Apply leaves the page dirty, so the next OK or Apply has a reason to call it
        // again.
        if (SUCCEEDED(record().applyAnswer)) record().dirty = false;
        return record().applyAnswer;
    }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

private:
    IPropertyPageSite* mSite = nullptr;
    HWND mWindow = nullptr;
};

// A bound object: only counted.
class Thing final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

class ZcPropertyFrameTest : public testing::Test {
protected:
    // The screen comes first, since windows are created on it later. The factories are registered
    // in the process, so the frame finds the page classes without any registry entry.
    void SetUp() override {
        ZsTestDriver::useHeadlessScreen(800, 600, 32);
        record() = Record{};
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kPageClass;
        RegisterClassA(&wc);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        first = ZcClassFactory<TestPage<1>>::make(module);
        second = ZcClassFactory<TestPage<2>>::make(module);
        // The cookie is the only handle by which TearDown can withdraw the registration.
        CoRegisterClassObject(CLSID_FirstPage, first, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]);
        CoRegisterClassObject(CLSID_SecondPage, second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]);
    }
    // The sheet handler goes first, because it captures locals of a test that has already
    // returned. Revoking drops the references held by the registrations and the two releases drop
    // the fixture's own. After that a lock count above 0 can only come from a page or factory
    // somebody still holds.
    void TearDown() override {
        ZsTestDriver::onPropertySheet(nullptr);
        CoRevokeClassObject(cookies[0]);
        CoRevokeClassObject(cookies[1]);
        first->Release();
        second->Release();
        EXPECT_EQ(module.lockCount(), 0) << "every page let go";
        CoUninitialize();
        ZsTestDriver::pumpUntilIdle();
    }

    // Blocks until the sheet is closed, so a test installs its sheet handler first and does its
    // work inside it. The locale passed here is the one the first test reads back through a page's
    // site.
    HRESULT open(std::vector<CLSID> pages) {
        IUnknown* objects[] = {&things[0], &things[1]};
        std::u16string caption = ZcText::widen("Things");
        return OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), 2, objects, static_cast<ULONG>(pages.size()),
                                      pages.data(), 0x0409, 0, nullptr);
    }

    ZcModule module;
    IClassFactory* first = nullptr;
    IClassFactory* second = nullptr;
    DWORD cookies[2]{};
    Thing things[2];
};

TEST_F(ZcPropertyFrameTest, OnePagePerClassBoundToEveryObjectAndCancelAppliesNothing) {
    // Without this flag a handler that never ran would let its checks be skipped unnoticed.
    bool looked = false;
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        looked = true;
        char caption[64];
        GetWindowTextA(sheet, caption, sizeof caption);
        EXPECT_STREQ(caption, "Things Properties");
        EXPECT_EQ(ZsTestDriver::sheetPage(sheet), 0);
        // The first page lives in the sheet's first page window, sized as it asked.
        ASSERT_EQ(record().parents.size(), 1u);
        EXPECT_EQ(record().parents[0], ZsTestDriver::sheetPageWindow(sheet, 0));
        HWND shown = GetWindow(record().parents[0], GW_CHILD);
        EXPECT_TRUE(IsWindowVisible(shown));
        // The second page is activated only by this selection, which is why its Activate follows
        // "page1 Show 5" in the expected list. Its site was already set when the frame opened, so
        // two sites are on record.
        EXPECT_TRUE(ZsTestDriver::selectSheetPage(sheet, 1));
        LCID locale = 0;
        ASSERT_EQ(record().sites.size(), 2u);
        EXPECT_EQ(record().sites[0]->GetLocaleID(&locale), S_OK);
        EXPECT_EQ(locale, 0x0409u);
        ZsTestDriver::cancelSheet(sheet);
    });
    // The class that cannot be created sits between two good ones, so success shows that the frame
    // skips it and still goes on to the next.
    EXPECT_EQ(open({CLSID_FirstPage, CLSID_Unregistered, CLSID_SecondPage}), S_OK);
    EXPECT_TRUE(looked);
    EXPECT_EQ(record().objectCount, 2u);
    // Three phases: each page gets its site and objects and is asked for its size, each is
    // activated when first shown, and on closing all are deactivated before any is unbound.
    // Objects go before the site. No Apply appears, since the sheet was cancelled.
    std::vector<std::string> expected = {
        "page1 SetPageSite", "page1 SetObjects 2", "page1 GetPageInfo", "page2 SetPageSite", "page2 SetObjects 2",
        "page2 GetPageInfo", "page1 Activate 201x100 modal", "page1 Show 5", "page2 Activate 202x100 modal",
        "page2 Show 5", "page1 Deactivate", "page2 Deactivate", "page1 SetObjects 0", "page1 SetPageSite(null)",
        "page2 SetObjects 0", "page2 SetPageSite(null)"};
    EXPECT_EQ(record().calls, expected);
    EXPECT_EQ(record().live, 0);
}

TEST_F(ZcPropertyFrameTest, ADirtyPageEnablesApplyAndOKAppliesDirtyPagesUntilTheyAccept) {
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
        EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(sheet));
        record().dirty = true;
        // The test reports the change in the page's place. The flag is set beforehand, because the
        // page answers IsPageDirty from it.
        record().sites[0]->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
        EXPECT_TRUE(ZsTestDriver::sheetApplyEnabled(sheet));
        // Drops the calls made while opening, so the comparison sees only what Apply caused.
        record().calls.clear();
        EXPECT_TRUE(ZsTestDriver::applySheet(sheet));
        EXPECT_EQ(record().calls, std::vector<std::string>{"page1 Apply"}) << "the clean page is not applied";
        EXPECT_EQ(ZsTestDriver::openSheet(), sheet);
        // A page that refuses keeps the frame open.
        record().dirty = true;
        record().applyAnswer = E_FAIL;
        // OK is refused while the page answers with a failure. The page stays dirty, so the second
        // confirmation below applies it again and can then close the sheet.
        EXPECT_FALSE(ZsTestDriver::confirmSheet(sheet));
        EXPECT_EQ(ZsTestDriver::openSheet(), sheet);
        record().applyAnswer = S_OK;
        record().calls.clear();
        EXPECT_TRUE(ZsTestDriver::confirmSheet(sheet));
        EXPECT_EQ(record().calls, std::vector<std::string>{"page1 Apply"});
    });
    EXPECT_EQ(open({CLSID_FirstPage}), S_OK);
    EXPECT_FALSE(record().dirty);
}

TEST_F(ZcPropertyFrameTest, AFrameWithoutPagesIsRefused) {
    IUnknown* objects[] = {&things[0]};
    CLSID pages[] = {CLSID_FirstPage};
    // Each of these three calls has exactly one bad argument: no object array, no class array,
    // then a class count of 0. The error can therefore be put down to that argument.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, nullptr, 1, pages, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, objects, 1, nullptr, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, objects, 0, pages, 0, 0, nullptr), E_INVALIDARG);
    // A class that cannot be created is skipped beside others, but here none is left to show, so
    // its error becomes the result.
    EXPECT_EQ(open({CLSID_Unregistered}), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(record().calls.empty());
}

}  // namespace
