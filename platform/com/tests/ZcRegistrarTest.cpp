/*
 * Runs a registration script against a throwaway registry and compares the whole of
 * HKEY_CLASSES_ROOT, rendered as text, with what is expected. The fixture points HALVORN_CONFIG at
 * a new empty folder, so a test begins without keys and can start over with another folder midway.
 * Snapshots taken before and after a call show at once what was added, kept or lost. The tests
 * cover the exact keys written, the treatment of keys that belong to other software, and the
 * return to the earlier state when a write fails partway.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ZcCom.h"
#include "ZcRegistrar.h"
#include "ZsWin32.h"

namespace {

// Macros and not constants, because the rows and tests build longer paths by placing string
// literals side by side, which the compiler joins.
#define CLASS_KEY "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}"
#define NEIGHBOUR_KEY "CLSID\\{0A1B2C3D-0000-4000-8000-0000000000FF}"

// A row names a key, a value in it (null for the default value), the text and a mode. Null text
// creates the key without a value. %MODULE% is replaced by the path given at registration, so
// "%MODULE%, 1" becomes "/opt/halvorn/lib/libthing.so, 1". The noRemove key survives
// unregistering; the forceRemove key is cleared with everything below it, both before it is
// written and when unregistering.
constexpr ZcRegistrarRow kScript[] = {
    {"Halvorn.Thing.1", nullptr, "Thing Class"},
    {"Halvorn.Thing.1\\CLSID", nullptr, "{0A1B2C3D-0000-4000-8000-000000000001}"},
    {"Halvorn.Thing", nullptr, "Thing Class"},
    {"Halvorn.Thing\\CurVer", nullptr, "Halvorn.Thing.1"},
    {"CLSID", nullptr, nullptr, ZcKeyMode::noRemove},
    {CLASS_KEY, nullptr, "Thing Class", ZcKeyMode::forceRemove},
    {CLASS_KEY "\\Programmable", nullptr, nullptr},
    {CLASS_KEY "\\InprocServer32", nullptr, "%MODULE%"},
    {CLASS_KEY "\\InprocServer32", "ThreadingModel", "Apartment"},
    {CLASS_KEY "\\ToolboxBitmap32", nullptr, "%MODULE%, 1"},
};
const char* kModule = "/opt/halvorn/lib/libthing.so";

void writeText(const std::string& path, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Null creates the key alone. With text, the stored size includes the terminator, which the
    // dump shows as \x00.
    if (text)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
}

// Every key and value under the root, values with their type and every byte of their data.
void dump(HKEY key, const std::string& path, std::string& out) {
    // A key's values are listed before its subkeys, and each subkey is followed at once by its own
    // contents. Names and data in the tests have to fit these buffers, because a failed
    // enumeration call ends the listing.
    char name[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i) {
        // Both sizes go in as capacity and come back as the length used, so they have to be set
        // again for each value.
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        out += path + " [" + std::string(name, nameSize) + "] " + std::to_string(type) + " ";
        for (DWORD b = 0; b < dataSize; ++b) {
            // Printable ASCII is copied and other bytes become hex, so a lost or doubled
            // terminator shows in the comparison.
            if (data[b] >= 0x20 && data[b] < 0x7F) {
                out += static_cast<char>(data[b]);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", data[b]);
                out += hex;
            }
        }
        out += "\n";
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string child(name, nameSize);
        // The root has an empty path, so top-level keys are written without a leading backslash.
        std::string childPath = path.empty() ? child : path + "\\" + child;
        out += childPath + "\n";
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            dump(sub, childPath, out);
            RegCloseKey(sub);
        }
    }
}

std::string classesRoot() {
    std::string out;
    dump(HKEY_CLASSES_ROOT, "", out);
    return out;
}

class ZcRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HALVORN_CONFIG");
        // Stops before the folder is cleared below, which would otherwise be a path directly under
        // the file system root.
        ASSERT_TRUE(base && *base) << "the test runs with a configuration folder of its own";
        mBase = base;
        mFolder = mBase + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mFolder);
        freshRegistry();
    }
    // The write failure is switched off and the variable restored because both outlive the test.
    // The next SetUp takes the variable as its base, so without this the folders would nest inside
    // each other.
    void TearDown() override {
        ZcRegistrar::failWriteAfter(-1);
        if (!mBase.empty()) setenv("HALVORN_CONFIG", mBase.c_str(), 1);
    }
    // Points the registry at a new, empty folder.
    void freshRegistry() {
        // The counter gives each call a folder of its own, ending in /0, then /1 and so on, so
        // nothing from an earlier round shows through.
        std::string config = mFolder + "/" + std::to_string(mRuns++);
        std::filesystem::create_directories(config);
        setenv("HALVORN_CONFIG", config.c_str(), 1);
    }
    // What other software wrote: a neighbouring class, a stale subkey of ours, and a subkey
    // of its own in our ProgID.
    void otherSoftware() {
        writeText(NEIGHBOUR_KEY, nullptr, "Neighbour Class");
        writeText(NEIGHBOUR_KEY "\\InprocServer32", nullptr, "/other/lib.so");
        writeText(CLASS_KEY "\\Stale", nullptr, "left from an old version");
        writeText("Halvorn.Thing.1\\Shell", nullptr, "theirs");
    }

private:
    std::string mBase;
    std::string mFolder;
    int mRuns = 0;
};

}  // namespace

TEST_F(ZcRegistrarTest, RegistrationWritesTheKeysByteForByte) {
    ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
    // Keys come out in name order and not in script order: Halvorn.Thing stands before
    // Halvorn.Thing.1 although the script writes it later. In "[] 1" the brackets hold the empty
    // name of the default value, and 1 is the type REG_SZ.
    EXPECT_EQ(classesRoot(),
              "CLSID\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001} [] 1 Thing Class\\x00\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\InprocServer32\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\InprocServer32 [] 1 /opt/halvorn/lib/libthing.so\\x00\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\InprocServer32 [ThreadingModel] 1 Apartment\\x00\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\Programmable\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\ToolboxBitmap32\n"
              "CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}\\ToolboxBitmap32 [] 1 /opt/halvorn/lib/libthing.so, "
              "1\\x00\n"
              "Halvorn.Thing\n"
              "Halvorn.Thing [] 1 Thing Class\\x00\n"
              "Halvorn.Thing\\CurVer\n"
              "Halvorn.Thing\\CurVer [] 1 Halvorn.Thing.1\\x00\n"
              "Halvorn.Thing.1\n"
              "Halvorn.Thing.1 [] 1 Thing Class\\x00\n"
              "Halvorn.Thing.1\\CLSID\n"
              "Halvorn.Thing.1\\CLSID [] 1 {0A1B2C3D-0000-4000-8000-000000000001}\\x00\n");

    // Registering again gives the same keys.
    std::string once = classesRoot();
    ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
    EXPECT_EQ(classesRoot(), once);

    CLSID clsid{};
    // Halvorn.Thing has no CLSID subkey, so the lookup has to follow CurVer to Halvorn.Thing.1 and
    // read the identifier there. Its text ends in 01, which is the last byte of Data4.
    EXPECT_EQ(CLSIDFromProgID(u"Halvorn.Thing", &clsid), S_OK);
    EXPECT_EQ(clsid.Data4[7], 0x01);
}

TEST_F(ZcRegistrarTest, ForceRemoveReplacesTheClassKeyWhole) {
    otherSoftware();
    ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
    std::string after = classesRoot();
    // The stale subkey lay below the forceRemove key and goes with it. Shell lies below a plain
    // key, which is only added to.
    EXPECT_EQ(after.find("Stale"), std::string::npos);
    EXPECT_NE(after.find(NEIGHBOUR_KEY " [] 1 Neighbour Class"), std::string::npos);
    EXPECT_NE(after.find("Halvorn.Thing.1\\Shell"), std::string::npos) << "plain keys keep other subkeys";
}

TEST_F(ZcRegistrarTest, UnregisteringTakesOnlyTheScriptsOwnKeys) {
    // The neighbour is written before the snapshot, so the CLSID key already exists in it and has
    // to be there again at the end.
    writeText(NEIGHBOUR_KEY, nullptr, "Neighbour Class");
    writeText(NEIGHBOUR_KEY "\\InprocServer32", nullptr, "/other/lib.so");
    std::string before = classesRoot();
    ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
    ASSERT_EQ(ZcRegistrar::unregisterScript(kScript), S_OK);
    EXPECT_EQ(classesRoot(), before) << "CLSID and the neighbour stay";

    // A key of the script that other software added to survives without our part of it.
    writeText("Halvorn.Thing.1\\Shell", nullptr, "theirs");
    ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
    // Added after registering, so only unregistering can be what removes it.
    writeText(CLASS_KEY "\\Implemented Categories", nullptr, nullptr);
    ASSERT_EQ(ZcRegistrar::unregisterScript(kScript), S_OK);
    std::string after = classesRoot();
    // The ProgID key itself stays because it still has a subkey the script does not know, while
    // the script's own CLSID subkey below it is gone.
    EXPECT_NE(after.find("Halvorn.Thing.1\\Shell"), std::string::npos);
    EXPECT_EQ(after.find("Halvorn.Thing.1\\CLSID"), std::string::npos);
    EXPECT_EQ(after.find(CLASS_KEY), std::string::npos) << "the force-removed class key goes whole";
    EXPECT_EQ(ZcRegistrar::unregisterScript(kScript), S_OK) << "nothing left to remove";
}

TEST_F(ZcRegistrarTest, AFailedWriteChangesNothing) {
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // Fails each write in turn, until the run needs fewer writes than the one failed.
    int failedRuns = 0;
    // Round 0 fails the first write, round 1 lets one through and fails the second, and so on. The
    // first round that succeeds ends the loop. Each round starts from a new registry with the
    // other software's keys, so the rollback has foreign content to put back, including the stale
    // subkey that forceRemove deletes first.
    for (int writes = 0;; ++writes) {
        SCOPED_TRACE("registering, failing write " + std::to_string(writes));
        freshRegistry();
        otherSoftware();
        std::string before = classesRoot();
        ZcRegistrar::failWriteAfter(writes);
        HRESULT hr = ZcRegistrar::registerScript(kScript, kModule);
        // Switched off at once, before an assertion can leave the test and before the next round
        // prepares its keys.
        ZcRegistrar::failWriteAfter(-1);
        if (hr == S_OK) break;
        ++failedRuns;
        ASSERT_EQ(hr, denied);
        ASSERT_EQ(classesRoot(), before);
    }
    // The script has 10 rows, so this asks for more failing rounds than rows. It also catches a
    // failure switch that does nothing, which would end the loop in round 0.
    EXPECT_GT(failedRuns, 10) << "every key and value is a write";

    failedRuns = 0;
    for (int writes = 0;; ++writes) {
        SCOPED_TRACE("unregistering, failing write " + std::to_string(writes));
        freshRegistry();
        otherSoftware();
        // Registering happens before the failure is armed, so only the writes of unregistering are
        // counted.
        ASSERT_EQ(ZcRegistrar::registerScript(kScript, kModule), S_OK);
        // A foreign branch two levels deep below the class key. Unregistering removes it whole, so
        // a rollback has to rebuild keys and a value that the script does not list.
        writeText(CLASS_KEY "\\Implemented Categories\\{0}", nullptr, "theirs");
        std::string before = classesRoot();
        ZcRegistrar::failWriteAfter(writes);
        HRESULT hr = ZcRegistrar::unregisterScript(kScript);
        ZcRegistrar::failWriteAfter(-1);
        if (hr == S_OK) break;
        ++failedRuns;
        ASSERT_EQ(hr, denied);
        ASSERT_EQ(classesRoot(), before);
    }
    EXPECT_GT(failedRuns, 3);
}
