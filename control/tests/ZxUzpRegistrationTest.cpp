// What the control writes into the registry, and the slot order of its interfaces.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AXHVPLib.h"
#include "ZcCom.h"
#include "ZcSlot.h"
#include "ZcTestRegistration.h"
#include "ZsWin32.h"

namespace {

// Without a name this reads the key's default value. The result tells two cases apart: "(missing)"
// when the key does not exist, and an empty string when it exists with an empty default.
std::string read(const std::string& key, const char* name = nullptr) { return ZcTestRegistration::read(key, name); }

HRESULT callServer(const char* entry) { return ZcTestRegistration::callServer(ZX_CONTROL_LIBRARY, entry); }

TEST(ZxUzpRegistrationTest, BothScriptsWriteTheirKeysAndUnregistrationTakesThemAway) {
    // The registered paths must equal the library this test loads, as InprocServer32,
    // ToolboxBitmap32 and the type library's win32 key are all built from it.
    const std::string module = ZX_CONTROL_LIBRARY;
    // The macros are string literals that the compiler joins to the text beside them, so they
    // cannot be replaced by variables in this form.
    const std::string hvp = "CLSID\\" ZX_CLSID_HVP, prop = "CLSID\\" ZX_CLSID_HVPPROP;
    const std::string library = "TypeLib\\" ZX_LIBID_AXHVPLIB "\\1.0";
    struct Row {
        std::string key;
        // Null stands for the key's default value.
        const char* name;
        std::string value;
    };
    // The table serves twice, for the values after registration and for the absence of the same
    // keys after unregistration. A row with an empty value still proves something, because a key
    // that was not written would read "(missing)".
    const std::vector<Row> rows = {
        {"Halvorn.HalvornPlayer.1", nullptr, "HalvornPlayer Control"},
        {"Halvorn.HalvornPlayer.1\\CLSID", nullptr, ZX_CLSID_HVP},
        {"Halvorn.HalvornPlayer.1\\Insertable", nullptr, ""},
        {"Halvorn.HalvornPlayer", nullptr, "HalvornPlayer Control"},
        {"Halvorn.HalvornPlayer\\CurVer", nullptr, "Halvorn.HalvornPlayer.1"},
        {hvp, nullptr, "HalvornPlayer Control"},
        {hvp + "\\ProgID", nullptr, "Halvorn.HalvornPlayer.1"},
        {hvp + "\\VersionIndependentProgID", nullptr, "Halvorn.HalvornPlayer"},
        {hvp + "\\Programmable", nullptr, ""},
        {hvp + "\\Control", nullptr, ""},
        {hvp + "\\Insertable", nullptr, ""},
        {hvp + "\\InprocServer32", nullptr, module},
        {hvp + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {hvp + "\\EnableFullPage\\.gz", nullptr, ""},
        {hvp + "\\EnableFullPage\\.wrl", nullptr, ""},
        {hvp + "\\EnableFullPage\\.wrz", nullptr, ""},
        {hvp + "\\ToolboxBitmap32", nullptr, module + ", 1"},
        {hvp + "\\MiscStatus", nullptr, "0"},
        {hvp + "\\MiscStatus\\1", nullptr, "131473"},
        {hvp + "\\TypeLib", nullptr, "{980D256B-9AC4-463c-9E71-929AED661AD4}"},
        {hvp + "\\Version", nullptr, "2.0"},
        {"HalvornPlayer.Property.2", nullptr, "HvpProp Class"},
        {"HalvornPlayer.Property.2\\CLSID", nullptr, ZX_CLSID_HVPPROP},
        {"HalvornPlayer.Property", nullptr, "HvpProp Class"},
        {"HalvornPlayer.Property\\CurVer", nullptr, "HalvornPlayer.Property.2"},
        {prop, nullptr, "HvpProp Class"},
        {prop + "\\Programmable", nullptr, ""},
        {prop + "\\InprocServer32", nullptr, module},
        {prop + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {library, nullptr, "Halvorn Player 1.0 Type Library"},
        {library + "\\0\\win32", nullptr, module},
    };
    // An ASSERT, since every later step relies on the keys being there.
    ASSERT_EQ(callServer("DllRegisterServer"), S_OK);
    for (const Row& row : rows) EXPECT_EQ(read(row.key, row.name), row.value) << row.key;

    // Both classes are served through their registration.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUnknown* object = nullptr;
    CLSID clsid{};
    std::u16string progId = u"Halvorn.HalvornPlayer";
    // The name without a version has to resolve to the player's class. The property page class is
    // instead checked by creating it, which loads the library from its InprocServer32 path.
    ASSERT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_Hvp);
    EXPECT_EQ(CoCreateInstance(CLSID_HvpProp, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // The object is released before CoUninitialize, which may unload the library that holds its
    // code.
    if (object) object->Release();
    CoUninitialize();

    ASSERT_EQ(callServer("DllUnregisterServer"), S_OK);
    // The value name is left out here: once the key itself is gone its named values are too, so
    // the ThreadingModel rows need no special case.
    for (const Row& row : rows) EXPECT_EQ(read(row.key), "(missing)") << row.key;
    // Keys other software shares stay.
    EXPECT_EQ(read("CLSID"), "");
    EXPECT_EQ(read("TypeLib"), "");
}

// Clients compiled against the type library call by slot: IUnknown's three first, then
// IDispatch's four, then the stock properties put before get and the control's own get
// before put.
TEST(ZxUzpRegistrationTest, SlotTables) {
    // Slots count from zero, so the first member after IUnknown's three and IDispatch's four is 3
    // + 4 = 7. IUzp2 carries on at 22, right after IUzp's last slot, 21, because it extends IUzp.
    // The IUZP interfaces start at 3, directly after IUnknown. Inserting, removing or reordering a
    // virtual method shifts those behind it and breaks clients already compiled.
    struct Row {
        const char* member;
        size_t slot;
        size_t expected;
    } const rows[] = {
        {"IUzp::put_BackColor", zcSlotOf(&IUzp::put_BackColor), 7},
        {"IUzp::get_BackColor", zcSlotOf(&IUzp::get_BackColor), 8},
        {"IUzp::put_BackStyle", zcSlotOf(&IUzp::put_BackStyle), 9},
        {"IUzp::get_BackStyle", zcSlotOf(&IUzp::get_BackStyle), 10},
        {"IUzp::put_Enabled", zcSlotOf(&IUzp::put_Enabled), 11},
        {"IUzp::get_Enabled", zcSlotOf(&IUzp::get_Enabled), 12},
        {"IUzp::get_Window", zcSlotOf(&IUzp::get_Window), 13},
        {"IUzp::put_MousePointer", zcSlotOf(&IUzp::put_MousePointer), 14},
        {"IUzp::get_MousePointer", zcSlotOf(&IUzp::get_MousePointer), 15},
        {"IUzp::put_Valid", zcSlotOf(&IUzp::put_Valid), 16},
        {"IUzp::get_Valid", zcSlotOf(&IUzp::get_Valid), 17},
        {"IUzp::get_SRC", zcSlotOf(&IUzp::get_SRC), 18},
        {"IUzp::put_SRC", zcSlotOf(&IUzp::put_SRC), 19},
        {"IUzp::get_VisibleUI", zcSlotOf(&IUzp::get_VisibleUI), 20},
        {"IUzp::put_VisibleUI", zcSlotOf(&IUzp::put_VisibleUI), 21},
        {"IUzp2::getVrmlExBrowser", zcSlotOf(&IUzp2::getVrmlExBrowser), 22},
        {"IUzp2::get_vrml_background_color", zcSlotOf(&IUzp2::get_vrml_background_color), 23},
        {"IUzp2::put_vrml_background_color", zcSlotOf(&IUzp2::put_vrml_background_color), 24},
        {"IUzp2::registerFetchServer", zcSlotOf(&IUzp2::registerFetchServer), 25},
        {"IUZPReserved::stepTime", zcSlotOf(&IUZPReserved::stepTime), 3},
        {"IUZPReserved::setTempo", zcSlotOf(&IUZPReserved::setTempo), 4},
        {"IUZPReserved::get_CameraPosition", zcSlotOf(&IUZPReserved::get_CameraPosition), 5},
        {"IUZPReserved::put_CameraPosition", zcSlotOf(&IUZPReserved::put_CameraPosition), 6},
        {"IUZPFetchServer::Download", zcSlotOf(&IUZPFetchServer::Download), 3},
        {"IUZPFetchClient::OnStartBinding", zcSlotOf(&IUZPFetchClient::OnStartBinding), 3},
        {"IUZPFetchClient::OnDataAvailable", zcSlotOf(&IUZPFetchClient::OnDataAvailable), 4},
        {"IUZPFetchClient::OnStopBinding", zcSlotOf(&IUZPFetchClient::OnStopBinding), 5},
    };
    // EXPECT lets the loop go on, so one misplaced method shows up together with all the members
    // it has shifted.
    for (const Row& row : rows) EXPECT_EQ(row.slot, row.expected) << row.member;
}

}  // namespace
