#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ZcApartment.h"
#include "ZcCom.h"
#include "ZcUnknown.h"
#include "ZmRendererFilterIds.h"
#include "ZmWin32Manager.h"

namespace {

class FiltersManager : public ZmWin32Manager {
public:
    FiltersManager() : ZmWin32Manager(nullptr) {}
    using ZmWin32Manager::verifyDshowFilters;
};

// The audio filter's class object as the process's class table holds it: with a class
// factory, or refusing to be one.
class FilterClassObject : public IClassFactory {
public:
    explicit FilterClassObject(bool factory) : factory_(factory) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (!(iid == IID_IUnknown || (factory_ && iid == IID_IClassFactory))) return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT CreateInstance(IUnknown*, REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    ULONG refs() const { return refs_; }

private:
    bool factory_;
    std::atomic<ULONG> refs_{1};
};

enum class ClassObject { none, factory, notAFactory };

struct FilterCase {
    const char* name;
    ClassObject registered;
    const char* library;  // folder of the stand-in library on the library path
    bool comFails;
    char answer;
};

// With the class registered the library is never asked; without it the library is loaded
// by name and its registration decides. COM that cannot start answers no.
TEST(ZmWin32ManagerFiltersTest, TheFiltersAreUsableWhenRegisteredOrRegisteredByTheirLibrary) {
    const FilterCase cases[] = {
        {"the class is registered", ClassObject::factory, "refuses", false, 1},
        {"the class object is no factory", ClassObject::notAFactory, "registers", false, 0},
        {"the library registers the class", ClassObject::none, "registers", false, 1},
        {"the library refuses", ClassObject::none, "refuses", false, 0},
        {"the library lacks the entry", ClassObject::none, "bare", false, 0},
        {"the library's entry throws", ClassObject::none, "throws", false, 0},
        // The folder holds no stand-in, so the filter library built beside the player is loaded.
        {"only the player's own library", ClassObject::none, "missing", false, 1},
        {"COM does not start", ClassObject::none, "registers", true, 0},
    };
    const char* const oldPath = std::getenv("HALVORN_LIBRARY_PATH");
    const std::string kept = oldPath ? oldPath : "";
    // A registry of this run's own: the filter library registers its class there, and a
    // class left by an earlier run would answer for the cases that expect none.
    const char* const oldConfig = std::getenv("HALVORN_CONFIG");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("zm_filters_" + std::to_string(getpid()));
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    setenv("HALVORN_CONFIG", config.c_str(), 1);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HALVORN_LIBRARY_PATH", (std::string(MEDIA_TEST_LIBS) + "/" + c.library).c_str(), 1);
        FilterClassObject classObject(c.registered == ClassObject::factory);
        DWORD cookie = 0;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        if (c.registered != ClassObject::none) {
            ASSERT_EQ(CoRegisterClassObject(CLSID_ZmAMAudio, &classObject, CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
        }
        if (c.comFails) ZcApartment::failInitialize(E_FAIL);
        auto* manager = new FiltersManager();
        EXPECT_EQ(manager->verifyDshowFilters(), c.answer);
        manager->closeManager();
        ZcApartment::failInitialize(S_OK);
        if (c.registered != ClassObject::none) {
            EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
        }
        CoUninitialize();
        // The apartment is left as it was found.
        EXPECT_FALSE(ZcApartment::isEntered());
        EXPECT_EQ(classObject.refs(), 1u) << "every reference taken was given back";
    }
    if (oldPath) {
        setenv("HALVORN_LIBRARY_PATH", kept.c_str(), 1);
    } else {
        unsetenv("HALVORN_LIBRARY_PATH");
    }
    if (oldConfig) {
        setenv("HALVORN_CONFIG", keptConfig.c_str(), 1);
    } else {
        unsetenv("HALVORN_CONFIG");
    }
    std::filesystem::remove_all(config);
}

}  // namespace
