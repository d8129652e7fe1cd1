// The back-end library as the engine sees it: loaded by name, its factory found by symbol,
// the machine probe, and its entry under the renderer key.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "KelFactory.h"
#include "KelObject.h"
#include "ZptLibrary.h"
#include "ZsModules.h"
#include "ZsWin32.h"
#include "ZxDirectDrawFixture.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Halvorn\\KelRenderer\\1.0\\D3D";

// Each test opens the library afresh by name and takes the factory and the two registration entry
// points from its symbols. All three are borrowed pointers into the library, good from the end of
// SetUp until TearDown drops it, so an object made by the factory has to be released within its
// own test.
class KelD3DFactoryTest : public ZxDirectDrawFixture {
protected:
    void SetUp() override {
        // The base comes up first and goes down last, so the library is loaded and dropped while
        // the base fixture's set-up still stands.
        ZxDirectDrawFixture::SetUp();
        library.reset(ZptLibrary::open("kel11_d3d"));
        ASSERT_NE(library, nullptr);
        factory = static_cast<KelFactory*>(library->symbol("StaticKelFactory"));
        ASSERT_NE(factory, nullptr);
        registerServer = reinterpret_cast<HRESULT (*)()>(library->symbol("DllRegisterServer"));
        unregisterServer = reinterpret_cast<HRESULT (*)()>(library->symbol("DllUnregisterServer"));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_NE(unregisterServer, nullptr);
    }
    void TearDown() override {
        library.reset();
        ZxDirectDrawFixture::TearDown();
    }

    static bool keyExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // The value's bytes and stored size; false when it is missing.
    static bool readValue(const char* name, std::string& data, DWORD& size) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        char buffer[512] = {};
        DWORD type = 0;
        // Goes in as the buffer's capacity and comes back as the stored byte count. A value longer
        // than 512 bytes makes the query fail and so reads as missing.
        size = sizeof buffer;
        LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || type != REG_SZ) return false;
        // Takes the stored bytes as they are, so a terminating null that was written becomes part
        // of the string; callers compare through c_str().
        data.assign(buffer, size);
        return true;
    }
    static void writeValue(const char* name, const char* text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The length counts the terminating null, which belongs to a REG_SZ value.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::unique_ptr<ZptLibrary> library;
    KelFactory* factory = nullptr;
    HRESULT (*registerServer)() = nullptr;
    HRESULT (*unregisterServer)() = nullptr;
};

TEST_F(KelD3DFactoryTest, CreatesByTypeId) {
    for (int id : {0, -1, 20, 4, 8, 10, 17}) EXPECT_EQ(factory->create(id), nullptr) << id;
    KelObject* picker = factory->create(18);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getTypeId(), 18);
    // A new object carries one reference, owned by the caller, so a single release balances each
    // create.
    EXPECT_EQ(picker->getRefCount(), 1);
    picker->release();
    for (int id : {5, 6, 12, 16}) {
        KelObject* array = factory->create(id);
        ASSERT_NE(array, nullptr) << id;
        EXPECT_EQ(array->getTypeId(), id);
        array->release();
    }
    // Runs past both ends of the range 1 to 19. With the four gaps taken out 15 ids remain, and
    // isSupported has to agree with what create really does for each.
    for (int id = -1; id <= 20; ++id) {
        bool supported = id >= 1 && id <= 19 && id != 4 && id != 8 && id != 10 && id != 17;
        EXPECT_EQ(factory->isSupported(id), supported) << id;
        // Every supported type is made, of its own type id.
        KelObject* object = factory->create(id);
        EXPECT_EQ(object != nullptr, supported) << id;
        if (!object) continue;
        EXPECT_EQ(object->getTypeId(), id);
        object->release();
    }
}

TEST_F(KelD3DFactoryTest, VersionAndNames) {
    EXPECT_EQ(factory->getVersion(), 0x160001u);
    // Accepted values share the upper half 0x16 and have a lower half of at most 1. 0x160002 and
    // 0x16FFFF fail on the lower half; 0x170001, 0x60001 and 0 fail on the upper one.
    for (uint32_t v : {0x160001u, 0x160000u}) EXPECT_TRUE(factory->isCompatible(v)) << std::hex << v;
    for (uint32_t v : {0x160002u, 0x170001u, 0u, 0x16FFFFu, 0x60001u}) EXPECT_FALSE(factory->isCompatible(v)) << std::hex << v;
    EXPECT_STREQ(factory->getName(), "Software 8-24 bpp");
    EXPECT_STREQ(factory->getDescription(), "256, High, and True Color software renderer of Halvorn Player");
    EXPECT_EQ(factory->reserved(5), 0);
}

TEST_F(KelD3DFactoryTest, WorkableProbeLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool workable;
    };
    const Case cases[] = {
        {"default machine", [] {}, true},
        {"Windows NT 4", [] { ZsVersion::set(4, 0, 1381, VER_PLATFORM_WIN32_NT); }, false},
        {"Windows 95 family", [] { ZsVersion::set(4, 0, 950, VER_PLATFORM_WIN32_WINDOWS); }, true},
        {"no DirectDraw", [] { ZxMachine::setModuleAbsent(true); }, false},
        {"DirectX 3", [] { ZxMachine::setDirectX3(true); }, false},
        {"DirectDraw object fails", [] { ZxMachine::forceFailure({"DirectDrawCreate"}); }, false},
        {"cooperative level fails", [] { ZxMachine::forceFailure({"SetCooperativeLevel"}); }, false},
        {"primary surface fails", [] { ZxMachine::forceFailure({"CreateSurface"}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fakes return to their defaults before a case is arranged, otherwise a failure
        // forced for one case would carry over into the next.
        ZxMachine::reset();
        ZsVersion::reset();
        c.arrange();
        EXPECT_EQ(factory->isWorkable(), c.workable);
        // The probe has to give back what it took on each way out: when the primary surface fails,
        // for instance, the DirectDraw object already exists and the library is already loaded.
        EXPECT_EQ(ZxMachine::liveObjects(), 0);
        EXPECT_EQ(ZsModules::loadsHeld("DDRAW.DLL"), 0);
    }
}

TEST_F(KelD3DFactoryTest, RegistersItsPathAndName) {
    ASSERT_EQ(registerServer(), S_OK);
    std::string path, name;
    DWORD pathSize = 0, nameSize = 0;
    ASSERT_TRUE(readValue("path", path, pathSize));
    ASSERT_TRUE(readValue("UIName", name, nameSize));
    // Cuts at the first null, so the equal sizes below show that the path is stored without a
    // terminator.
    std::string file(path.c_str());
    EXPECT_EQ(pathSize, file.size());
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "libkel11_d3d.so");
    // The name's 23 characters plus its terminating null, unlike the path.
    EXPECT_EQ(nameSize, 24u);
    EXPECT_STREQ(name.c_str(), "Software Renderer (D3D)");

    // Without a developer's entry the whole key goes.
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(keyExists());
}

TEST_F(KelD3DFactoryTest, UnregisterWithoutPathChangesNothing) {
    // Creates the key with a name but no path; unregistering then fails and leaves the name in
    // place.
    writeValue("UIName", "Software Renderer (D3D)");
    EXPECT_EQ(unregisterServer(), E_FAIL);
    std::string name;
    DWORD size = 0;
    EXPECT_TRUE(readValue("UIName", name, size));
    // No key at all.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "UIName");
    RegCloseKey(key);
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
    EXPECT_EQ(unregisterServer(), E_FAIL);
}

TEST_F(KelD3DFactoryTest, DeveloperEntryKeepsTheKey) {
    ASSERT_EQ(registerServer(), S_OK);
    // One extra value is enough to keep the key: the path goes, while the display name stays
    // beside this entry.
    writeValue("debug_path", "/home/dev/build/libkel11_d3d.so");
    ASSERT_EQ(unregisterServer(), S_OK);
    std::string data;
    DWORD size = 0;
    EXPECT_FALSE(readValue("path", data, size));
    EXPECT_TRUE(readValue("UIName", data, size));
    EXPECT_TRUE(readValue("debug_path", data, size));
}

}  // namespace
