// The control's properties and methods, through its vtable and through late binding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ZcCom.h"
#include "ZcConnectionPoint.h"
#include "ZcText.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"
#include "ZsWin32.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

// A property set through IDispatch, as a page's script sets it.
HRESULT putByName(IDispatch* object, const char* name, const std::string& value) {
    // names only borrows the pointer into wide, so wide has to stay alive and unchanged until
    // GetIDsOfNames returns. The const_cast is there for the parameter's non-const element type.
    std::u16string wide = ZcText::widen(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    // An unknown name ends here, before the BSTR is made, so there is nothing to free on this
    // path.
    if (FAILED(hr)) return hr;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = zxBstr(value);
    // A property put passes its new value as a named argument whose id is DISPID_PROPERTYPUT. That
    // is why both counts in parameters are 1, while the get in getByName has none.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{&argument, &named, 1, 1};
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &parameters, nullptr, &exception, nullptr);
    // The variant owns the BSTR made above, and clearing it frees that string whether or not
    // Invoke succeeded.
    VariantClear(&argument);
    // A late-bound failure travels in the exception record.
    if (hr == DISP_E_EXCEPTION) {
        // Taking the scode out lets the by-name run be compared with the same HRESULT as the
        // vtable run: VisibleUI set to "yes" must give E_INVALIDARG on both ways. The three
        // strings belong to the caller once Invoke returns, and SysFreeString accepts those left
        // null.
        hr = exception.scode;
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    return hr;
}

// Failures come back as text in parentheses, so a failed lookup or get shows up in the caller's
// string comparison as a plain mismatch and needs no separate HRESULT.
std::string getByName(IDispatch* object, const char* name) {
    std::u16string wide = ZcText::widen(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return "(no such name)";
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
        return "(failed)";
    // The text is copied out before VariantClear frees the BSTR it comes from. Any type other than
    // VT_BSTR is reported and not converted.
    std::string text = result.vt == VT_BSTR ? zxText(result.bstrVal) : "(not text)";
    VariantClear(&result);
    return text;
}

// The page's PARAM tags.
class Bag final : public IPropertyBag {
public:
    // A vector keeps the pairs as the row lists them and allows a repeated name, in which case
    // Read answers with the first.
    std::vector<std::pair<std::string, std::string>> values;
    // Every interface id gets this same object, and the fixed counts of AddRef and Release delete
    // nothing: the bag lives on the test's stack and has to outlast the Load call that uses it.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Names are compared exactly, case included, so "visibleui" does not answer a request for
    // "VisibleUI". A name that is not in the bag gives E_INVALIDARG and leaves the variant
    // untouched. On success the caller owns the new BSTR.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        std::string wanted = ZcText::narrow(name);
        for (auto& [key, text] : values) {
            if (key != wanted) continue;
            value->vt = VT_BSTR;
            value->bstrVal = zxBstr(text);
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
};

class ZxUzpPropertiesTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        folder = fs::temp_directory_path() / ("zx_props_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test can load it.
        std::ofstream(folder / "a.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
    }
    void TearDown() override {
        fs::remove_all(folder);
        // TheAuthoringBrowser sets this variable. Removing it here, which also happens after a
        // failed ASSERT, keeps its value from steering the library search of a later test in the
        // same process.
        unsetenv("HALVORN_LIBRARY_PATH");
    }
    fs::path folder;
};

// Each row runs twice on a fresh control, first through the vtable and then by name, and both ways
// must give the same HRESULT and the same text. A rejected or ignored value must read back as the
// default: "TRUE" for VisibleUI, "ffffffff" for the colour.
TEST_F(ZxUzpPropertiesTest, EdgeCasesThroughTheVtableAndByName) {
    ZxUzpTestHost host;
    struct Row {
        const char* what;
        const char* property;
        std::string page;  // the container moniker's name
        std::string value;
        HRESULT put;
        std::string readBack;
    } const rows[] = {
        {"relative SRC against a page", "SRC", "/dir/page.html", "next.wrl", S_OK, "/dir/next.wrl"},
        {"relative SRC against a folder", "SRC", "C:\\pages\\page.html", "next.wrl", S_OK, "C:\\pages\\next.wrl"},
        {"relative SRC without a page", "SRC", "", "next.wrl", S_OK, "next.wrl"},
        {"an absolute path stands", "SRC", "/dir/page.html", "/worlds/a.wrl", S_OK, "/worlds/a.wrl"},
        {"a URL stands", "SRC", "/dir/page.html", "http://example.test/a.wrl", S_OK, "http://example.test/a.wrl"},
        {"VisibleUI True", "VisibleUI", "", "True", S_OK, "TRUE"},
        {"VisibleUI FALSE", "VisibleUI", "", "FALSE", S_OK, "FALSE"},
        {"VisibleUI false", "VisibleUI", "", "false", S_OK, "FALSE"},
        {"VisibleUI yes fails and changes nothing", "VisibleUI", "", "yes", E_INVALIDARG, "TRUE"},
        {"a colour with #", "vrml_background_color", "", "#ff0000", S_OK, "ff0000"},
        {"a colour without # is ignored", "vrml_background_color", "", "ff0000", S_OK, "ffffffff"},
    };
    for (bool byName : {false, true}) {
        for (const Row& row : rows) {
            std::string what = std::string(row.what) + (byName ? " (by name)" : " (vtable)");
            // The page is assigned for every row, the empty ones too, so that the page of one row
            // cannot become the base of the next row's relative SRC.
            host.site.page = row.page;
            ZxUzp control = host.create();
            HRESULT hr = E_FAIL;
            std::string readBack;
            std::string property = row.property;
            if (byName) {
                hr = putByName(control.dispatch, row.property, row.value);
                readBack = getByName(control.dispatch, row.property);
            } else {
                // out starts as null so that the SysFreeString below is harmless if the getter
                // hands back nothing.
                BSTR value = zxBstr(row.value), out = nullptr;
                if (property == "SRC") {
                    hr = control.uzp->put_SRC(value);
                    control.uzp->get_SRC(&out);
                } else if (property == "VisibleUI") {
                    hr = control.uzp->put_VisibleUI(value);
                    control.uzp->get_VisibleUI(&out);
                } else {
                    hr = control.uzp->put_vrml_background_color(value);
                    control.uzp->get_vrml_background_color(&out);
                }
                readBack = zxText(out);
                SysFreeString(value);
                SysFreeString(out);
            }
            EXPECT_EQ(hr, row.put) << what;
            EXPECT_EQ(readBack, row.readBack) << what;
            // This looks at the expected result, not the one received, so the error checks run for
            // the "yes" row even if the put wrongly succeeded.
            if (FAILED(row.put)) {
                // The failure comes with its description for IUzp.
                ISupportErrorInfo* supports = nullptr;
                control.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports));
                // Error information is promised for IUzp, which declares VisibleUI, and not for
                // IUzp2. S_FALSE is a success code, so the exact values are compared; SUCCEEDED
                // could not tell the two answers apart.
                EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IUzp), S_OK);
                EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IUzp2), S_FALSE);
                supports->Release();
                IErrorInfo* error = nullptr;
                // Only the direct call is checked against the thread's error object. By name the
                // failure arrives in the exception record, which putByName has already unpacked
                // and freed.
                if (!byName) {
                    ASSERT_EQ(GetErrorInfo(0, &error), S_OK) << what;
                    BSTR description = nullptr;
                    error->GetDescription(&description);
                    EXPECT_NE(zxText(description).find("VisibleUI"), std::string::npos);
                    SysFreeString(description);
                    error->Release();
                }
                // The error object belongs to the thread and not to the control, so it is cleared
                // here to keep one row's failure from being read in a later one.
                SetErrorInfo(0, nullptr);
            }
            control.release();
        }
    }
}

// A restart makes new windows for the new view: the view's window tells them apart.
HWND viewWindow(ZxUzp& control) {
    // The view is fetched from the host on each call, so the answer follows a restart. No view, or
    // one of another type, gives null. The window stays the view's own; callers only compare the
    // handle.
    auto* view = dynamic_cast<ZpWin32View*>(control.host->view());
    return view ? view->getParentWindow() : nullptr;
}

// The same path is set three times: before activation, where it names the world to load; during
// the load, where the window must stay the same; and after the world's gate has opened, where a
// different window shows that the control restarted.
TEST_F(ZxUzpPropertiesTest, TheSameSourceWhileLoadingChangesNothingAndAfterwardsReloads) {
    ZxUzpTestHost host;
    ZxUzp control = host.create();
    BSTR world = zxBstr((folder / "a.wrl").string());
    ASSERT_EQ(control.uzp->put_SRC(world), S_OK);
    ASSERT_EQ(control.activate(&host.site), S_OK);
    HWND loading = viewWindow(control);
    ASSERT_NE(loading, nullptr);
    // The local read is posted: the world is still to come.
    ASSERT_EQ(control.uzp->put_SRC(world), S_OK);
    EXPECT_EQ(viewWindow(control), loading);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
    ZpSceneManager* manager = control.host->scene()->getSceneManager();
    // The gate may still be shut when waitForWorld returns, so messages are pumped until it opens.
    // With no handles and an empty wake mask the wait is a 10 ms pause: 3000 turns give up after
    // about 30 seconds, plus the time spent pumping.
    for (int turn = 0; turn < 3000 && !manager->isWorldGateOpen(); ++turn) {
        ZxUzpTestHost::pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, 0);
    }
    ASSERT_TRUE(manager->isWorldGateOpen());
    ASSERT_EQ(control.uzp->put_SRC(world), S_OK);
    // loading is used here only as a value to compare with; its window belonged to the view before
    // the restart.
    EXPECT_NE(viewWindow(control), loading);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
    EXPECT_EQ(control.host->worldState(), IZxPlayerHost::kArrived);
    SysFreeString(world);
    control.release();
}

// The control asks the bag for one name at a time, so it cannot see the order of the pairs, and
// the result depends on the order in which it asks. Row one ends FALSE because VRML-DASHBOARD
// overrides VisibleUI; row two ends FALSE because VisibleUI overrides KVR_DASHBOARD.
TEST_F(ZxUzpPropertiesTest, ParametersApplyInMapOrder) {
    ZxUzpTestHost host;
    struct Row {
        std::vector<std::pair<std::string, std::string>> params;
        std::string visible;
        // The colour reads back as hexadecimal without leading zeros, so "#00ff00" becomes "ff00".
        // That row also shows the lower-case parameter name winning over the upper-case one.
        std::string colour;
    } const rows[] = {
        {{{"VRML-DASHBOARD", "false"}, {"VisibleUI", "true"}}, "FALSE", "ffffffff"},
        {{{"VisibleUI", "false"}, {"KVR_DASHBOARD", "true"}}, "FALSE", "ffffffff"},
        {{{"vrml-background-color", "#00ff00"}, {"VRML-BACKGROUND-COLOR", "#ff0000"}}, "TRUE", "ff00"},
        {{{"visibleui", "false"}}, "TRUE", "ffffffff"},
    };
    for (const Row& row : rows) {
        ZxUzp control = host.create();
        Bag bag;
        bag.values = row.params;
        IPersistPropertyBag* persist = nullptr;
        control.object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
        EXPECT_EQ(persist->Load(&bag, nullptr), S_OK);
        persist->Release();
        // Both properties are read in every row, so a parameter that disturbs the other property
        // is caught as well.
        EXPECT_EQ(getByName(control.dispatch, "VisibleUI"), row.visible) << row.params[0].first;
        EXPECT_EQ(getByName(control.dispatch, "vrml_background_color"), row.colour) << row.params[0].first;
        control.release();
    }
}

TEST_F(ZxUzpPropertiesTest, TheAuthoringBrowser) {
    ZxUzpTestHost host;
    struct Row {
        const char* what;
        std::string folder;
        HRESULT answer;
        const char* logged;
    } const rows[] = {
        // Nothing in the path: the server built beside the control is found there.
        {"the library beside the control", (folder / "none").string(), S_OK, nullptr},
        {"a library without the entry", ZX_STANDIN_DIR, E_FAIL, "outdated/corrupt"},
    };
    for (const Row& row : rows) {
        fs::create_directories(folder / "none");
        // The path is set before the control is created and asked for a browser. The final 1
        // replaces the value left by the row before.
        setenv("HALVORN_LIBRARY_PATH", row.folder.c_str(), 1);
        ZxUzp control = host.create();
        ASSERT_EQ(control.activate(&host.site), S_OK);
        IUnknown* browser = nullptr;
        EXPECT_EQ(control.uzp->getVrmlExBrowser(&browser), row.answer) << row.what;
        // The out pointer must agree with the result: an object on S_OK, and still null on
        // failure.
        EXPECT_EQ(browser != nullptr, row.answer == S_OK) << row.what;
        if (browser) browser->Release();
        control.release();
    }

    setenv("HALVORN_LIBRARY_PATH", ZX_BROWSER_STANDIN_DIR, 1);
    HMODULE standIn = LoadLibraryA(ZX_BROWSER_STANDIN_DIR "/libhv10_rorara.so");
    ASSERT_NE(standIn, nullptr);
    auto live = reinterpret_cast<int (*)()>(GetProcAddress(standIn, "zxStandInLiveBrowsers"));
    auto detached = reinterpret_cast<int (*)()>(GetProcAddress(standIn, "zxStandInDetached"));
    ZxUzp control = host.create();
    ASSERT_EQ(control.activate(&host.site), S_OK);
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(control.uzp->getVrmlExBrowser(&first), S_OK);
    ASSERT_EQ(control.uzp->getVrmlExBrowser(&second), S_OK);
    // A second request hands out the same browser and creates no other, yet each call gives a
    // reference of its own, which is why first and second are both released below.
    EXPECT_EQ(first, second);
    EXPECT_EQ(live(), 1);
    // The page keeps its references; the scene's going detaches the browser first.
    control.deactivate();
    EXPECT_EQ(detached(), 1);
    // The browser is detached but still counted as live, because the two references held by the
    // test keep it in existence.
    EXPECT_EQ(live(), 1);
    first->Release();
    second->Release();
    // A new scene gets a new browser.
    ASSERT_EQ(control.activate(&host.site), S_OK);
    IUnknown* third = nullptr;
    ASSERT_EQ(control.uzp->getVrmlExBrowser(&third), S_OK);
    // The count is 1 and not 2, which shows that the old browser went with its last reference and
    // that only the new one exists.
    EXPECT_EQ(live(), 1);
    third->Release();
    control.release();
    // The test's reference is already released, so this checks that the control drops its own. It
    // has to come before FreeLibrary, since live points into that library.
    EXPECT_EQ(live(), 0);
    FreeLibrary(standIn);
}

// A fetch server receives the next download; the null one is no server.
class Server final : public IUZPFetchServer {
public:
    std::vector<std::string> urls;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IUZPFetchServer) {
            *out = static_cast<IUZPFetchServer*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // The whole exchange happens inside the call: the client hears of the start and of a failed
    // end before Download returns, and gets no data. The S_OK returned says only that the request
    // was taken.
    HRESULT Download(IUZPFetchClient* client, BSTR url, IUnknown*, short) override {
        urls.push_back(zxText(url));
        client->OnStartBinding(S_OK);
        client->OnStopBinding(E_FAIL);
        return S_OK;
    }
    // The count starts at 1 for the test's stack object, and Release never deletes, so the tests
    // can read from it how many references the control holds.
    ULONG refs = 1;
};

TEST_F(ZxUzpPropertiesTest, FetchServerTempoAndCamera) {
    ZxUzpTestHost host;
    ZxUzp control = host.create();
    Server server;
    // Null with nothing registered is answered with S_FALSE, which is not a failure code, so the
    // exact value matters.
    EXPECT_EQ(control.uzp->registerFetchServer(nullptr), S_FALSE);
    EXPECT_EQ(control.uzp->registerFetchServer(&server), S_OK);
    // One reference is the test's own, the other is the control's.
    EXPECT_EQ(server.refs, 2u);
    BSTR world = zxBstr("http://example.test/world.wrl");
    control.uzp->put_SRC(world);
    SysFreeString(world);
    ASSERT_EQ(control.activate(&host.site), S_OK);
    // The result is left unchecked on purpose: this server ends the download with E_FAIL, so no
    // world arrives, and the test needs only the URL that was asked for.
    ZxUzpTestHost::waitForWorld(control);
    EXPECT_EQ(server.urls, (std::vector<std::string>{"http://example.test/world.wrl"}));
    // By name, the server is passed as an object; none lets the registered one go.
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_UNKNOWN;
    argument.punkVal = nullptr;
    // A method call passes its argument by position, so no named argument is given, unlike the
    // property put in putByName.
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    EXPECT_EQ(control.dispatch->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr), S_OK);
    // The count is back to the test's own reference. The control must let go before server leaves
    // the scope, as it is a local object.
    EXPECT_EQ(server.refs, 1u);

    EXPECT_EQ(control.reserved->stepTime(3), S_OK);
    EXPECT_EQ(control.reserved->setTempo(0.5f), S_OK);
    BSTR empty = zxBstr("");
    // Empty text is turned down with S_FALSE, a success code, and so it is compared exactly.
    EXPECT_EQ(control.reserved->put_CameraPosition(empty), S_FALSE);
    SysFreeString(empty);
    BSTR camera = nullptr;
    EXPECT_EQ(control.reserved->get_CameraPosition(&camera), S_OK);
    EXPECT_NE(zxText(camera).find("Viewpoint"), std::string::npos) << zxText(camera);
    // What get_CameraPosition returned must be accepted back unchanged, so the text format of the
    // two has to stay in step.
    EXPECT_EQ(control.reserved->put_CameraPosition(camera), S_OK);
    SysFreeString(camera);
    control.release();
}

}  // namespace

namespace {

TEST(ZxUzpInterfacesTest, SafetyPagesControlInformationAndEvents) {
    ZxUzpTestHost host;
    ZxUzp control = host.create();
    IObjectSafety* safety = nullptr;
    ASSERT_EQ(control.object->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    DWORD supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 3u);
    // The second argument is the mask of options to change and the third their new values, so this
    // asks for both bits to be cleared, and the control must accept that.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IUnknown, 3, 0), S_OK);
    safety->Release();

    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(control.object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    // An ASSERT, because the next line reads the first element. The array was allocated by
    // GetPages and is the caller's to free with CoTaskMemFree.
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_TRUE(list.pElems[0] == CLSID_HvpProp);
    CoTaskMemFree(list.pElems);
    pages->Release();

    // Outside a browser's HTML engine there are no accelerators or mnemonics.
    IOleControl* oleControl = nullptr;
    ASSERT_EQ(control.object->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&oleControl)), S_OK);
    CONTROLINFO info{};
    EXPECT_EQ(oleControl->GetControlInfo(&info), E_NOTIMPL);
    EXPECT_EQ(oleControl->OnMnemonic(nullptr), E_NOTIMPL);
    oleControl->Release();

    DWORD status = 0;
    EXPECT_EQ(control.object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    // The registration test expects the same number under MiscStatus\1, the key for
    // DVASPECT_CONTENT, so the two have to change together.
    EXPECT_EQ(status, 131473u);

    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(control.object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)), S_OK);
    IConnectionPoint* events = nullptr;
    EXPECT_EQ(points->FindConnectionPoint(DIID__AxHvpEvents, &events), S_OK);
    if (events) events->Release();
    // The event set is found under its own id. Asking with plain IDispatch is refused, even though
    // the events are dispatch events.
    EXPECT_EQ(points->FindConnectionPoint(IID_IDispatch, &events), CONNECT_E_NOCONNECTION);
    points->Release();
    control.release();
}

}  // namespace
