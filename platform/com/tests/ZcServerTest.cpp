/*
 * Creates objects from a real server library found through the registry, and watches when that
 * library is loaded and unloaded. The fixture registers the server in a registry of its own and
 * enters an apartment; TearDown leaves it and expects the library to be gone, so a test has to
 * release everything it obtained. Attach and detach counts, read after registration, serve as the
 * baseline for how often the library was loaded. Around this core the tests try bad registrations,
 * threads without an apartment, aggregation, class objects registered in the process and two
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ZcApartment.h"
#include "ZcClassFactory.h"
#include "ZcCom.h"
#include "ZcTestClasses.h"
#include "ZcTestRecord.h"
#include "ZcTestRegistration.h"
#include "ZcText.h"
#include "ZsDllMain.h"
#include "ZsModules.h"
#include "ZsWin32.h"

namespace {

// The file is the full path that goes into the registry; the name below it is how the loaded
// module is looked up.
const char* kServerFile = ZC_TESTSERVER_FILE;
const char* kServerName = "halvorn_com_testserver";
const HRESULT kModuleNotFound = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// GetModuleHandle takes no reference on the module, so asking does not keep the server loaded.
bool serverLoaded() { return GetModuleHandleA(kServerName) != nullptr; }

HRESULT runServerEntry(const char* entry) { return ZcTestRegistration::callServer(kServerFile, entry); }

// Replaces the default value, which holds the server's path. The key is opened and not created, so
// the class has to be registered already.
void setServerPath(const char* clsidKey, const char* path) {
    std::string key = std::string("CLSID\\") + clsidKey + "\\InprocServer32";
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(handle);
}

template <class I>
I* create(REFCLSID clsid, REFIID iid, HRESULT* result = nullptr) {
    void* out = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &out);
    if (result) *result = hr;
    return static_cast<I*>(out);
}

// An outer object that aggregates a gadget and hands out its interface as its own.
class Outer final : public IUnknown {
public:
    // Its own identity is answered here, and the gadget interface is passed on to the inner
    // object. Before an inner object is set, or for any other interface, the answer is
    // E_NOINTERFACE with a null result.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        if (iid == IID_ITestGadget && inner) return inner->QueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes, because the tests keep this object on the stack and read its count
    // afterwards.
    ULONG Release() override { return --refs; }
    int refs = 1;
    // A counted reference that the test sets and releases by hand.
    IUnknown* inner = nullptr;
};

class ZcServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A registry of the test's own.
        const char* base = std::getenv("HALVORN_CONFIG");
        ASSERT_TRUE(base && *base) << "the test runs with a configuration folder of its own";
        mConfig = std::string(base) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mConfig);
        std::filesystem::create_directories(mConfig);
        mBase = base;
        // Has to come before registering, so that the server's keys go into the private registry.
        setenv("HALVORN_CONFIG", mConfig.c_str(), 1);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(runServerEntry("DllRegisterServer"), S_OK);
        ASSERT_FALSE(serverLoaded()) << "registering loads the server only while it runs";
        // Taken after registering, which loads and unloads the library itself. Tests can then
        // expect exactly one attach more for their own load.
        attaches = ZcTestRecord::entries(DLL_PROCESS_ATTACH);
        detaches = ZcTestRecord::entries(DLL_PROCESS_DETACH);
    }
    // An object or lock a test forgot would keep the library loaded and show up here. The variable
    // is put back because the next SetUp builds its folder name from it.
    void TearDown() override {
        CoUninitialize();
        EXPECT_FALSE(serverLoaded()) << "the last CoUninitialize unloads an unused server";
        if (!mBase.empty()) setenv("HALVORN_CONFIG", mBase.c_str(), 1);
    }

    int attaches = 0;
    int detaches = 0;

private:
    std::string mConfig;
    std::string mBase;
};

}  // namespace

TEST_F(ZcServerTest, CreatedByClassIdAndByProgId) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Halvorn.TestWidget", &clsid), S_OK) << "through CurVer";
    EXPECT_TRUE(clsid == CLSID_TestWidget);
    // CLSIDFromString takes a ProgID as well as an identifier in braces.
    ASSERT_EQ(CLSIDFromString(u"Halvorn.TestGadget.1", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_TestGadget);
    EXPECT_EQ(CLSIDFromProgID(u"Halvorn.TestNothing", &clsid), CO_E_CLASSSTRING);

    ITestWidget* widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
    ASSERT_NE(widget, nullptr);
    BSTR name = ZcText::allocate("made by identifier");
    widget->put_Name(name);
    // The test frees its string before reading the name back, so the widget has to have kept a
    // copy. The string returned by get_Name is a new one that the caller frees in turn.
    SysFreeString(name);
    widget->get_Name(&name);
    EXPECT_EQ(ZcText::narrowBstr(name), "made by identifier");
    SysFreeString(name);

    ASSERT_EQ(CLSIDFromProgID(u"Halvorn.TestWidget", &clsid), S_OK);
    HRESULT hr = S_OK;
    // The class exists but lacks this interface. Both the null result and the code are checked,
    // since a half-made object left alive would keep the server loaded in TearDown.
    EXPECT_EQ(create<ITestGadget>(clsid, IID_ITestGadget, &hr), nullptr);
    EXPECT_EQ(hr, E_NOINTERFACE) << "the object is released when it lacks the interface";
    IDispatch* second = create<IDispatch>(clsid, IID_IDispatch);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_ATTACH), attaches + 1) << "one load serves every object";
    second->Release();
    widget->Release();
}

// Holds the server in several ways and lets go one at a time: widget, child object, server lock,
// factory. After each step but the last, DllCanUnloadNow has to refuse, which shows that each of
// the remaining holders is enough alone.
TEST_F(ZcServerTest, UnloadsOnlyWhenNoObjectOrLockLives) {
    ITestWidget* widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
    ASSERT_NE(widget, nullptr);
    IUnknown* child = nullptr;
    ASSERT_EQ(widget->makeChild(&child), S_OK);
    void* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestGadget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory), S_OK);
    // The factory is released right after locking, so from here the lock has to count without any
    // factory being alive.
    static_cast<IClassFactory*>(factory)->LockServer(TRUE);
    static_cast<IClassFactory*>(factory)->Release();

    HMODULE server = GetModuleHandleA(kServerName);
    ASSERT_NE(server, nullptr);
    // This pointer leads into the library and is valid only while it is loaded, so the last call
    // through it comes before the unload below.
    auto canUnload = reinterpret_cast<ZcCanUnloadNowProc>(GetProcAddress(server, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);

    widget->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(serverLoaded()) << "the child object lives";
    EXPECT_EQ(canUnload(), S_FALSE);
    child->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(serverLoaded()) << "the lock lives";
    EXPECT_EQ(canUnload(), S_FALSE);

    // A lock can be dropped only through a factory. The first one is gone, so a new one is
    // fetched; the lock belongs to the server and not to the factory that took it.
    ASSERT_EQ(CoGetClassObject(CLSID_TestGadget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory), S_OK);
    static_cast<IClassFactory*>(factory)->LockServer(FALSE);
    EXPECT_EQ(canUnload(), S_FALSE) << "the factory itself still lives";
    static_cast<IClassFactory*>(factory)->Release();
    EXPECT_EQ(canUnload(), S_OK);

    // A server that agrees to be unloaded is still loaded. Only the following call to
    // CoFreeUnusedLibraries acts on the answer.
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_DETACH), detaches);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(serverLoaded());
    EXPECT_EQ(ZsModules::loadsHeld(kServerFile), 0);
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_ATTACH), attaches + 1);
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_DETACH), detaches + 1);
}

TEST_F(ZcServerTest, UnusableRegistrationsLoadNothing) {
    struct Case {
        const char* name;
        const char* serverPath;  // null: leave the registration alone
        CLSID clsid;
        HRESULT expected;
    };
    // The rows keep bare pointers into these strings, so the strings are declared before the table
    // and outlive it.
    const std::string folder = std::filesystem::path(kServerFile).parent_path().string();
    const std::string missing = folder + "/libhalvorn_com_absent.so";
    const std::string relative = std::string("lib/") + std::filesystem::path(kServerFile).filename().string();
    // An existing library without a server's entry points. It gets as far as loading, hence
    // CO_E_ERRORINDLL and not the error for a module that was not found.
    const std::string notAServer = folder + "/libhalvorn_com_testrecord.so";
    const Case cases[] = {
        {"unknown class", nullptr, {0x5A1C00FF, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, REGDB_E_CLASSNOTREG},
        // A plain name the library path would find is still never searched for.
        {"plain library name", kServerName, CLSID_TestWidget, kModuleNotFound},
        {"relative path", relative.c_str(), CLSID_TestWidget, kModuleNotFound},
        {"missing file", missing.c_str(), CLSID_TestWidget, kModuleNotFound},
        {"a folder", folder.c_str(), CLSID_TestWidget, kModuleNotFound},
        {"empty", "", CLSID_TestWidget, kModuleNotFound},
        {"a library that is no server", notAServer.c_str(), CLSID_TestWidget, CO_E_ERRORINDLL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one registry. Each row with a path overwrites the path of the row before,
        // and the one without comes first, so no row sees another's setting.
        if (c.serverPath) setServerPath(ZC_TEST_WIDGET_ID, c.serverPath);
        HRESULT hr = S_OK;
        EXPECT_EQ(create<IUnknown>(c.clsid, IID_IUnknown, &hr), nullptr);
        EXPECT_EQ(hr, c.expected);
        EXPECT_FALSE(serverLoaded());
        EXPECT_EQ(ZsModules::loadsHeld(kServerFile), 0);
    }
    // No attach was recorded over all the rows, so the server was not even loaded briefly and
    // dropped again.
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_ATTACH), attaches);
}

TEST_F(ZcServerTest, NothingIsCreatedOutsideAnApartment) {
    HRESULT outside = S_OK;
    // The fixture's apartment belongs to the test thread, so this new thread has none. The join
    // comes before the result is read.
    std::thread([&] { create<IUnknown>(CLSID_TestWidget, IID_IUnknown, &outside); }).join();
    EXPECT_EQ(outside, CO_E_NOTINITIALIZED);

    HRESULT refused = S_OK;
    HRESULT after = S_OK;
    // Makes CoInitialize fail with this code. A thread whose initialization failed has to be
    // treated like one that never called it, which the second creation shows. S_OK turns the
    // failure off again, before the test thread calls CoInitialize below.
    ZcApartment::failInitialize(E_OUTOFMEMORY);
    std::thread([&] {
        refused = CoInitialize(nullptr);
        create<IUnknown>(CLSID_TestWidget, IID_IUnknown, &after);
    }).join();
    ZcApartment::failInitialize(S_OK);
    EXPECT_EQ(refused, E_OUTOFMEMORY);
    EXPECT_EQ(after, CO_E_NOTINITIALIZED);
    EXPECT_FALSE(serverLoaded());

    EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "a second call on a thread counts";
    // Balances only the nested call. The fixture's own initialization stays in force until
    // TearDown.
    CoUninitialize();
}

TEST_F(ZcServerTest, AggregationWhereTheClassAllowsIt) {
    Outer outer;
    void* inner = nullptr;
    // The widget's class refuses any outer object. The gadget's class accepts one, but only when
    // IUnknown is asked for, since the outer object needs the inner one's own IUnknown to control
    // its lifetime.
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &inner),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_TestGadget, &outer, CLSCTX_INPROC_SERVER, IID_ITestGadget, &inner),
              CLASS_E_NOAGGREGATION)
        << "an outer object must ask for the inner IUnknown";
    ASSERT_EQ(CoCreateInstance(CLSID_TestGadget, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &inner), S_OK);
    outer.inner = static_cast<IUnknown*>(inner);
    // If the inner object counted a reference on its outer, each would keep the other alive.
    EXPECT_EQ(outer.refs, 1) << "the inner object holds no reference on its outer";

    void* gadget = nullptr;
    // The request goes to the inner object, whose interface counts on the outer one, so the outer
    // count moves from 1 to 2.
    ASSERT_EQ(outer.QueryInterface(IID_ITestGadget, &gadget), S_OK);
    EXPECT_EQ(outer.refs, 2) << "the gadget's references are the outer object's";
    int32_t value = 0;
    static_cast<ITestGadget*>(gadget)->getValue(&value);
    EXPECT_EQ(value, 42);
    void* identity = nullptr;
    // Asking the gadget for IUnknown leads back to the outer object and brings its count to 3. The
    // two releases below take it through 2 back to 1.
    ASSERT_EQ(static_cast<ITestGadget*>(gadget)->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "one identity: the outer object's";
    static_cast<IUnknown*>(identity)->Release();
    static_cast<ITestGadget*>(gadget)->Release();
    EXPECT_EQ(outer.refs, 1);

    // This is the inner object's own IUnknown, the one pointer whose Release does not go to the
    // outer object. It ends the inner object and with it the last reason to keep the server.
    outer.inner->Release();
    outer.inner = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_FALSE(serverLoaded()) << "releasing the inner object ended it";
}

TEST_F(ZcServerTest, RegisteredClassObjectsComeFirst) {
    // A module inside the test program, separate from the one in the server library, so its count
    // covers only what is made here.
    ZcModule local;
    IClassFactory* ours = ZcClassFactory<TestWidget>::make(local);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_TestWidget, ours, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    ITestWidget* widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
    ASSERT_NE(widget, nullptr);
    // The widget came from the factory registered in the process. Had the registry's server made
    // it, this count would be 1 and the library would be loaded.
    EXPECT_EQ(local.lockCount(), 2) << "our factory and our widget";
    EXPECT_FALSE(serverLoaded());
    widget->Release();

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    // Revoking gave back the registration's reference; this gives back the one from make. Only
    // then can the count reach 0.
    ours->Release();
    EXPECT_EQ(local.lockCount(), 0);
    widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(serverLoaded()) << "after revoking, the registry's server";
    widget->Release();
}

TEST_F(ZcServerTest, TwoThreadsUseTheFactoriesAtOnce) {
    constexpr int kRounds = 200;
    // Both threads add to it, so it has to be atomic. The total is compared once, after both have
    // ended.
    std::atomic<int> failures{0};
    // Both threads finish their work before either leaves its apartment, whose end may unload.
    std::barrier done(2);
    // The seeds keep the numbers apart: one thread writes 0 to 199 and the other 1000 to 1199, so
    // a count that strayed between their widgets cannot match.
    auto work = [&](int seed) {
        if (CoInitialize(nullptr) != S_OK) ++failures;
        for (int i = 0; i < kRounds; ++i) {
            ITestWidget* widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
            if (!widget) {
                ++failures;
                continue;
            }
            widget->put_Count(seed + i);
            int32_t count = -1;
            widget->get_Count(&count);
            if (count != seed + i) ++failures;
            IUnknown* child = nullptr;
            if (widget->makeChild(&child) != S_OK) ++failures;
            // The widget goes before its child, so the child has to live on without its maker.
            widget->Release();
            if (child) child->Release();
            void* factory = nullptr;
            if (CoGetClassObject(CLSID_TestGadget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory) !=
                S_OK) {
                ++failures;
                continue;
            }
            void* gadget = nullptr;
            static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_ITestGadget, &gadget);
            // The factory is released before the gadget, which must not depend on it.
            static_cast<IClassFactory*>(factory)->Release();
            if (!gadget) ++failures;
            else static_cast<ITestGadget*>(gadget)->Release();
        }
        done.arrive_and_wait();
        CoUninitialize();
    };
    std::thread a(work, 0);
    std::thread b(work, 1000);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // All rounds of both threads shared a single load, so two first uses at the same moment did
    // not load the library twice.
    EXPECT_EQ(ZcTestRecord::entries(DLL_PROCESS_ATTACH), attaches + 1);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(serverLoaded());
}

TEST_F(ZcServerTest, TheLastUninitializeUnloadsUnusedServers) {
    ITestWidget* widget = create<ITestWidget>(CLSID_TestWidget, IID_ITestWidget);
    ASSERT_NE(widget, nullptr);
    widget->Release();
    ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    // The widget is released, so nothing but the missing final CoUninitialize keeps the library
    // loaded at this point.
    EXPECT_TRUE(serverLoaded()) << "not the thread's last";
    // The fixture's CoUninitialize is the last; TearDown checks the unload.
}
