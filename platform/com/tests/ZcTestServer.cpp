// The test server library: two classes, registered by DllRegisterServer, and a DllMain that
// reports to ZcTestRecord.
#include "ZcClassFactory.h"
#include "ZcCom.h"
#include "ZcRegistrar.h"
#include "ZcTestClasses.h"
#include "ZcTestRecord.h"
#include "ZsDllMain.h"

namespace {

// DllGetClassObject and DllCanUnloadNow have to use the same module object, so that the answer
// about unloading concerns the objects handed out here.
ZcModule gModule;

// Only the classes listed here can be created. Registration works from kScript, so a new class
// needs an entry in both tables.
constexpr ZcClassEntry kClasses[] = {
    zcClassEntry<TestWidget>(CLSID_TestWidget),
    zcClassEntry<TestGadget>(CLSID_TestGadget),
};

// Each row gives a key, a value name (null for the key's default value) and the text. CLSID and
// TypeLib are shared with other servers, so they are marked noRemove; the keys of the two class
// ids belong to this library and are marked forceRemove. %MODULE% stands where the library's path
// belongs, and DllRegisterServer passes that path along with the script.
constexpr ZcRegistrarRow kScript[] = {
    {"Halvorn.TestWidget.1", nullptr, "TestWidget Class"},
    {"Halvorn.TestWidget.1\\CLSID", nullptr, ZC_TEST_WIDGET_ID},
    {"Halvorn.TestWidget", nullptr, "TestWidget Class"},
    {"Halvorn.TestWidget\\CurVer", nullptr, "Halvorn.TestWidget.1"},
    {"Halvorn.TestGadget.1", nullptr, "TestGadget Class"},
    {"Halvorn.TestGadget.1\\CLSID", nullptr, ZC_TEST_GADGET_ID},
    {"CLSID", nullptr, nullptr, ZcKeyMode::noRemove},
    {"CLSID\\" ZC_TEST_WIDGET_ID, nullptr, "TestWidget Class", ZcKeyMode::forceRemove},
    {"CLSID\\" ZC_TEST_WIDGET_ID "\\ProgID", nullptr, "Halvorn.TestWidget.1"},
    {"CLSID\\" ZC_TEST_WIDGET_ID "\\VersionIndependentProgID", nullptr, "Halvorn.TestWidget"},
    {"CLSID\\" ZC_TEST_WIDGET_ID "\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\" ZC_TEST_WIDGET_ID "\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\" ZC_TEST_WIDGET_ID "\\TypeLib", nullptr, ZC_TEST_LIBRARY_ID},
    {"CLSID\\" ZC_TEST_GADGET_ID, nullptr, "TestGadget Class", ZcKeyMode::forceRemove},
    {"CLSID\\" ZC_TEST_GADGET_ID "\\ProgID", nullptr, "Halvorn.TestGadget.1"},
    {"CLSID\\" ZC_TEST_GADGET_ID "\\InprocServer32", nullptr, "%MODULE%"},
    {"CLSID\\" ZC_TEST_GADGET_ID "\\InprocServer32", "ThreadingModel", "Apartment"},
    {"TypeLib", nullptr, nullptr, ZcKeyMode::noRemove},
    {"TypeLib\\" ZC_TEST_LIBRARY_ID "\\1.0", nullptr, "Halvorn Test 1.0 Type Library"},
    {"TypeLib\\" ZC_TEST_LIBRARY_ID "\\1.0\\0\\win32", nullptr, "%MODULE%"},
};

// The function's own address lies inside this library, so the lookup finds the library's file and
// not that of the program that loaded it.
std::string ownFile() { return ZcModule::fileOf(reinterpret_cast<const void*>(&ownFile)); }

}  // namespace

// Returning FALSE on process attach would make the load fail.
extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    ZcTestRecord::noteEntry(reason);
    return TRUE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    return gModule.getClassObject(kClasses, clsid, iid, out);
}

extern "C" HRESULT DllCanUnloadNow() { return gModule.canUnloadNow(); }

extern "C" HRESULT DllRegisterServer() { return ZcRegistrar::registerScript(kScript, ownFile()); }

// Needs no path, unlike registration, because removal goes by the keys.
extern "C" HRESULT DllUnregisterServer() { return ZcRegistrar::unregisterScript(kScript); }
