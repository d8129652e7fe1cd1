// What the authoring server writes into the registry, the objects its class factories make,
// when it may unload, and the slot order of its interfaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "HVPRORARALib.h"
#include "VrmlExRegistration.h"
#include "ZcCom.h"
#include "ZcSlot.h"
#include "ZcTestRegistration.h"
#include "ZsWin32.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

// A null name reads the key's default value. For a key that is absent the tests expect the text
// "(missing)".
std::string read(const std::string& key, const char* name = nullptr) { return ZcTestRegistration::read(key, name); }

HRESULT callServer(const char* entry) { return ZcTestRegistration::callServer(VX_AUTHORING_LIBRARY, entry); }

// The text form of a GUID is 38 characters with its braces, so with the closing null it takes 39
// of the 40 places.
std::string braced(const GUID& id) {
    OLECHAR wide[40];
    StringFromGUID2(id, wide, 40);
    return zxText(wide);
}

// The cast to unsigned char matters: toupper is undefined for a negative char, which a path
// outside ASCII can hold.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(VrmlExRegistrationTest, EveryClassButTheFieldBaseIsRegisteredAndUnregistered) {
    // The registry is expected to hold the full path with links and dot parts resolved, so the
    // macro's path is put into that form before it is compared.
    const std::string module = fs::weakly_canonical(VX_AUTHORING_LIBRARY).string();
    ASSERT_EQ(callServer("DllRegisterServer"), S_OK);
    auto classes = VrmlExRegistration::classes();
    ASSERT_EQ(classes.size(), 45u);
    // The bound leaves out the last entry: with 45 classes, i runs from 0 to 43 and 44 classes are
    // checked. The field base is checked by its own CLSID below, so it has to stay last in the
    // table.
    for (size_t i = 0; i + 1 < classes.size(); ++i) {
        std::string name = classes[i].name;
        std::string progId = name + "." + name;
        std::string key = "CLSID\\" + braced(*classes[i].clsid);
        // The rows must agree in both directions. For a class X, the ProgID X.X.1 leads to the
        // CLSID, X.X leads to X.X.1 through CurVer, and the CLSID key leads back to both names.
        // InprocServer32 holds the path COM loads, and ThreadingModel the kind of apartment the
        // objects live in.
        struct Row {
            std::string key;
            const char* value;
            std::string expected;
        } const rows[] = {
            {progId + ".1", nullptr, name + " Class"},
            {progId + ".1\\CLSID", nullptr, upper(braced(*classes[i].clsid))},
            {progId, nullptr, name + " Class"},
            {progId + "\\CurVer", nullptr, progId + ".1"},
            {key, nullptr, name + " Class"},
            {key + "\\ProgID", nullptr, progId + ".1"},
            {key + "\\VersionIndependentProgID", nullptr, progId},
            {key + "\\InprocServer32", nullptr, module},
            {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        };
        // Both sides are raised to upper case, so GUID digits and paths that differ only in case
        // still match. A mismatch is reported with its key and the loop goes on.
        for (const Row& row : rows) EXPECT_EQ(upper(read(row.key, row.value)), upper(row.expected)) << row.key;
    }
    const std::string field = "CLSID\\" + braced(CLSID_VrmlExFieldBase);
    EXPECT_EQ(read("VrmlExFieldBase.VrmlExFieldBase"), "(missing)");
    EXPECT_EQ(read(field), "(missing)");
    const std::string library = "TypeLib\\" VX_LIBID_HVPRORARALIB "\\1.0";
    EXPECT_EQ(read(library), "hvpcomeai 1.0 Type Library");
    EXPECT_EQ(read(library + "\\0\\win32"), module);

    ASSERT_EQ(callServer("DllUnregisterServer"), S_OK);
    for (size_t i = 0; i + 1 < classes.size(); ++i) {
        std::string name = classes[i].name;
        EXPECT_EQ(read(name + "." + name), "(missing)") << name;
        EXPECT_EQ(read("CLSID\\" + braced(*classes[i].clsid)), "(missing)") << name;
    }
    EXPECT_EQ(read("TypeLib\\" VX_LIBID_HVPRORARALIB), "(missing)");
    EXPECT_EQ(read("CLSID"), "");
}

TEST(VrmlExRegistrationTest, FactoryObjectsHaveNoSceneAndOneInterface) {
    // COM finds the server through the registry, so this test registers it again instead of
    // relying on the test above, which leaves it unregistered.
    ASSERT_EQ(callServer("DllRegisterServer"), S_OK);
    // S_OK, not S_FALSE, means that this call is the one that entered the apartment on this
    // thread. CoUninitialize at the end balances it.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"VrmlExBrowser.VrmlExBrowser", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_VrmlExBrowser);
    IVrmlExBrowser* browser = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVrmlExBrowser,
                               reinterpret_cast<void**>(&browser)),
              S_OK);
    BSTR text = nullptr;
    IVrmlExNode* node = nullptr;
    // A browser made by the factory belongs to no control and so has no scene to answer from. The
    // calls must fail cleanly with E_FAIL; as nothing is handed out, there is no string or node to
    // free.
    EXPECT_EQ(browser->getName(&text), E_FAIL);
    EXPECT_EQ(browser->getVersion(&text), E_FAIL);
    EXPECT_EQ(browser->getNode(nullptr, &node), E_FAIL);
    struct Ask {
        const char* what;
        const IID* iid;
        HRESULT answer;
    } const asks[] = {
        {"IUnknown", &IID_IUnknown, S_OK},
        {"IVrmlExBrowser", &IID_IVrmlExBrowser, S_OK},
        {"IVrmlExNode", &IID_IVrmlExNode, E_NOINTERFACE},
        {"IDispatch", &IID_IDispatch, E_NOINTERFACE},
    };
    // A granted interface comes with a reference, which is released here; a refused one is
    // expected to leave out null.
    for (const Ask& ask : asks) {
        IUnknown* out = nullptr;
        EXPECT_EQ(browser->QueryInterface(*ask.iid, reinterpret_cast<void**>(&out)), ask.answer) << ask.what;
        if (out) out->Release();
    }
    browser->Release();

    ASSERT_EQ(CoCreateInstance(CLSID_VrmlExNode, nullptr, CLSCTX_INPROC_SERVER, IID_IVrmlExNode,
                               reinterpret_cast<void**>(&node)),
              S_OK);
    void* reserved = nullptr;
    EXPECT_EQ(node->reserved(&reserved), E_FAIL);
    EXPECT_EQ(node->getType(&text), E_FAIL);
    IUnknown* base = nullptr;
    // A node must not pass for an event either, even though both come from the same library.
    EXPECT_EQ(node->QueryInterface(IID_IVrmlExEventIn, reinterpret_cast<void**>(&base)), E_NOINTERFACE);
    node->Release();

    // Aggregated: the outer object receives the inner IUnknown, and only that.
    class Outer final : public IUnknown {
    public:
        // The comma expression clears the caller's pointer first and then yields E_NOINTERFACE, as
        // COM asks of a refused query.
        HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
        // The outer object lives on the stack, so its counts are fixed numbers and no Release can
        // delete it.
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } outer;
    IUnknown* inner = nullptr;
    // An outer object may be given only together with IID_IUnknown, because the outer needs the
    // inner object's own IUnknown to control its lifetime.
    ASSERT_EQ(CoCreateInstance(CLSID_VrmlExNode, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    IVrmlExNode* through = nullptr;
    // Under COM's aggregation rules this reference is counted on the outer object, whose counts do
    // nothing, so through has no Release of its own. It must not be used once inner is released.
    ASSERT_EQ(inner->QueryInterface(IID_IVrmlExNode, reinterpret_cast<void**>(&through)), S_OK);
    EXPECT_EQ(through->reserved(&reserved), E_FAIL);
    inner->Release();
    // The same request with any interface but IUnknown has to be refused, here with
    // CLASS_E_NOAGGREGATION.
    EXPECT_EQ(CoCreateInstance(CLSID_VrmlExNode, &outer, CLSCTX_INPROC_SERVER, IID_IVrmlExNode,
                               reinterpret_cast<void**>(&through)),
              CLASS_E_NOAGGREGATION);
    // The field base has a type library entry but no class object.
    EXPECT_NE(CoCreateInstance(CLSID_VrmlExFieldBase, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&base)),
              S_OK);
    CoUninitialize();
}

TEST(VrmlExRegistrationTest, TheLibraryMayUnloadOnlyWhenNoObjectIsLeft) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    fs::path folder = fs::temp_directory_path() / ("vx_unload_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "a.wrl") << "#VRML V2.0 utf8\nDEF A Group { }\n";
    // This load keeps the library in memory for the whole test, so canUnload stays a valid address
    // even while the library says that it may go.
    HMODULE library = LoadLibraryA(VX_AUTHORING_LIBRARY);
    ASSERT_NE(library, nullptr);
    auto canUnload = reinterpret_cast<ZcCanUnloadNowProc>(GetProcAddress(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    {
        ZxUzpTestHost host;
        ZxUzp control = host.create();
        BSTR src = zxBstr((folder / "a.wrl").string());
        ASSERT_EQ(control.uzp->put_SRC(src), S_OK);
        SysFreeString(src);
        ASSERT_EQ(control.activate(&host.site), S_OK);
        // An active control alone holds no object of the authoring library; the first one appears
        // when the browser is asked for.
        EXPECT_EQ(canUnload(), S_OK);
        IUnknown* browser = nullptr;
        ASSERT_EQ(control.uzp->getVrmlExBrowser(&browser), S_OK);
        EXPECT_EQ(canUnload(), S_FALSE);
        // This drops the test's reference only. The control keeps its own, so the answer stays
        // S_FALSE until control.release().
        browser->Release();
        EXPECT_EQ(canUnload(), S_FALSE) << "the control still holds it";
        control.release();
        EXPECT_EQ(canUnload(), S_OK);
    }
    // The block above has ended, so host and control are gone before the library is let go.
    FreeLibrary(library);
    fs::remove_all(folder);
}

// Clients compiled against the type library call by slot, IUnknown's three first.
TEST(VrmlExRegistrationTest, SlotTables) {
    // Slots count from 0 and IUnknown fills 0 to 2, so an interface's first own method is at 3. A
    // method inserted before getNode would move it from 11 to 12, and old clients calling slot 11
    // would reach the wrong function.
    struct Row {
        const char* member;
        size_t slot;
        size_t expected;
    } const rows[] = {
        {"getName", zcSlotOf(&IVrmlExBrowser::getName), 3},
        {"getVersion", zcSlotOf(&IVrmlExBrowser::getVersion), 4},
        {"getCurrentSpeed", zcSlotOf(&IVrmlExBrowser::getCurrentSpeed), 5},
        {"getCurrentFrameRate", zcSlotOf(&IVrmlExBrowser::getCurrentFrameRate), 6},
        {"getWorldURL", zcSlotOf(&IVrmlExBrowser::getWorldURL), 7},
        {"loadURL", zcSlotOf(&IVrmlExBrowser::loadURL), 8},
        {"setDescription", zcSlotOf(&IVrmlExBrowser::setDescription), 9},
        {"createVrmlFromURL", zcSlotOf(&IVrmlExBrowser::createVrmlFromURL), 10},
        {"getNode", zcSlotOf(&IVrmlExBrowser::getNode), 11},
        {"addRoute", zcSlotOf(&IVrmlExBrowser::addRoute), 12},
        {"deleteRoute", zcSlotOf(&IVrmlExBrowser::deleteRoute), 13},
        {"createVrmlFromString", zcSlotOf(&IVrmlExBrowser::createVrmlFromString), 14},
        {"replaceWorld", zcSlotOf(&IVrmlExBrowser::replaceWorld), 15},
        {"IVrmlExNode::getType", zcSlotOf(&IVrmlExNode::getType), 3},
        {"IVrmlExNode::getEventIn", zcSlotOf(&IVrmlExNode::getEventIn), 4},
        {"IVrmlExNode::getEventOut", zcSlotOf(&IVrmlExNode::getEventOut), 5},
        {"IVrmlExNode::reserved", zcSlotOf(&IVrmlExNode::reserved), 6},
        {"IVrmlExEventInSFFloat::setValue", zcSlotOf(&IVrmlExEventInSFFloat::setValue), 4},
        {"IVrmlExEventInMFFloat::set1Value", zcSlotOf(&IVrmlExEventInMFFloat::set1Value), 5},
        {"IVrmlExEventOut::advise", zcSlotOf(&IVrmlExEventOut::advise), 4},
        {"IVrmlExEventOutSFImage::getPixels", zcSlotOf(&IVrmlExEventOutSFImage::getPixels), 8},
        {"IVrmlExEventOutMFFloat::getValue", zcSlotOf(&IVrmlExEventOutMFFloat::getValue), 6},
        {"IVrmlExEventOutMFFloat::free", zcSlotOf(&IVrmlExEventOutMFFloat::free), 8},
        {"IVrmlExEventOutMFNode::get1Value", zcSlotOf(&IVrmlExEventOutMFNode::get1Value), 7},
        {"IVrmlExEventOutObserver::Callback", zcSlotOf(&IVrmlExEventOutObserver::Callback), 3},
    };
    // EXPECT lets the loop finish, so one run names every member that has moved.
    for (const Row& row : rows) EXPECT_EQ(row.slot, row.expected) << row.member;
}

}  // namespace
