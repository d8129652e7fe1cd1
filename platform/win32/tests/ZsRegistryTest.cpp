/*
 * Exercises the registry calls against hive files on disk: result codes, enumeration, deletion,
 * batches, sharing between threads and processes, and hives that are garbled, too large, too deep
 * or in a read-only folder. Tests act through the Win32 functions and often compare the hive's
 * text or inode before and after, so that both the answer and the write are checked. Work in other
 * processes is done in forked children, which report through their exit status because a failure
 * recorded in a child would not reach the parent's results; differing non-zero codes tell which
 * step failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZsRegistryBatch.h"
#include "ZsTestSupport.h"
#include "ZsWin32.h"

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so comparisons
// against it need expected text that is not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ZsRegistryTest : public ZsConfigTest {
protected:
    // Opens the key if it exists already. A failure is recorded but does not stop the test, and
    // the caller closes the handle.
    HKEY create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
                  0);
        return key;
    }
    // Passes the string's length without a terminating null, so the stored data is exactly the
    // bytes given, embedded nulls included. Being static, it can also be called from the lambdas
    // that capture nothing.
    static LONG setString(HKEY key, const char* name, const std::string& data) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }
    // Runs checks in a child as an ordinary user (the superuser writes anywhere) while the
    // registry's folder is read-only, and expects them all to hold (the child's status 0).
    void expectInReadOnlyFolder(const std::function<int()>& checks) {
        // Without write permission on the folder no file can be created, renamed or removed in it,
        // while files already there can still be opened.
        ASSERT_EQ(chmod(registryFolder().c_str(), 0555), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Status 2 means that the change of user failed, so the checks use codes from 3 up for
            // their own steps.
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            // _exit ends the child at once, without the exit handlers and stream flushing it
            // inherited from the test process.
            _exit(checks());
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The parent never changed user, so it can restore the folder. That comes before the
        // expectation so that later steps can write again.
        chmod(registryFolder().c_str(), 0755);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << WEXITSTATUS(status);
    }
};

TEST_F(ZsRegistryTest, QueryAndSetAnswerTheirCodes) {
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Test");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(setString(key, "path", "/lib/x.so"), 0);  // written without its null
    DWORD four = 7;
    ASSERT_EQ(RegSetValueExA(key, "count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&four), 4), 0);

    DWORD type = 0, size = 0;
    // With no buffer the call succeeds and reports the length: the nine bytes of the path, with no
    // null added.
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, nullptr, &size), 0);  // size query
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 9u);

    char buffer[32];
    // The filler makes untouched bytes visible: in the ten-byte read below, the tenth must still
    // be 'x'.
    std::memset(buffer, 'x', sizeof buffer);
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 9u);  // the size needed

    size = 10;  // the reader's size + 1: the data comes back exactly, the rest untouched
    // Value names match whatever their case.
    EXPECT_EQ(RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), 0);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::string(buffer, 10), std::string("/lib/x.sox"));

    EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // A DWORD must be exactly four bytes.
    EXPECT_EQ(RegSetValueExA(key, "short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&four), 3),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));

    DWORD value = 0;
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);

    HKEY reader = nullptr;
    // Key names match in any case as well. The handle is opened for reading, so both changes
    // through it are denied even though the key can be written through the other handle.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TEST", 0, KEY_READ, &reader), 0);
    EXPECT_EQ(setString(reader, "other", "x"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueA(reader, "path"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &reader),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));

    EXPECT_EQ(RegCloseKey(key), 0);
    // A closed handle is recognised as invalid, both by a query and by a second close.
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(ZsRegistryTest, SubkeysEnumerateByNameValuesByCreation) {
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
    for (const char* name : {"b", "A", "c"}) RegCloseKey(create(key, name));
    // Each value's data is its own name, which the longest-data check below relies on. The order
    // is not alphabetical, so a sorted enumeration would be noticed.
    for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_EQ(setString(key, name, name), 0);

    std::vector<std::string> keys;
    char name[8];
    DWORD index = 0;
    LONG code;
    while ((code = RegEnumKeyA(key, index++, name, sizeof name)) == 0) keys.push_back(name);
    EXPECT_EQ(code, static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "b", "c"}));

    std::vector<std::string> values;
    for (index = 0;; ++index) {
        // The length goes in as the buffer's size and comes out as the name's length without its
        // null, so it has to be set again on each turn.
        DWORD length = sizeof name;
        code = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (code != 0) break;
        EXPECT_EQ(length, std::strlen(name));
        values.push_back(name);
    }
    EXPECT_EQ(code, static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "mid"}));

    DWORD small = 3;  // "zeta" needs 5 with its null
    EXPECT_EQ(RegEnumValueA(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_MORE_DATA));
    DWORD subKeys = 0, longestKey = 0, valueCount = 0, longestName = 0, longestData = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount,
                               &longestName, &longestData, nullptr, nullptr),
              0);
    EXPECT_EQ(subKeys, 3u);
    // Lengths are counted without the null: 1 for a one-letter key, and 5 for "Alpha" both as a
    // name and as data.
    EXPECT_EQ(longestKey, 1u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(longestName, 5u);
    EXPECT_EQ(longestData, 5u);

    // Deleting every value from the last index down leaves an empty key.
    for (DWORD i = valueCount; i-- > 0;) {
        DWORD length = sizeof name;
        ASSERT_EQ(RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(RegDeleteValueA(key, name), 0);
    }
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr,
                               nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(valueCount, 0u);
    EXPECT_EQ(RegDeleteValueA(key, "zeta"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);
}

TEST_F(ZsRegistryTest, OnlyLeafKeysAreDeleted) {
    // One call makes all three levels.
    HKEY key = create(HKEY_CURRENT_USER, "Tree\\Branch\\Leaf");
    RegCloseKey(key);
    // Branch still has a subkey, so it is refused here and accepted further down, once Leaf is
    // gone.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Branch"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Branch\\LEAF"), 0);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Branch\\Leaf"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Tree\\Branch"), 0);
    // A handle on a deleted key answers that it is gone.
    HKEY tree = create(HKEY_CURRENT_USER, "Tree");
    HKEY doomed = create(tree, "Doomed");
    ASSERT_EQ(RegDeleteKeyA(tree, "Doomed"), 0);
    EXPECT_EQ(setString(doomed, "x", "y"), static_cast<LONG>(ERROR_KEY_DELETED));
    RegCloseKey(doomed);
    RegCloseKey(tree);
}

TEST_F(ZsRegistryTest, FreshMachineHiveHoldsTheRendererRoot) {
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvorn\\KelRenderer\\1.0", 0, KEY_READ, &root), 0);
    // Non-zero starting values show that the zeros come from the call.
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              0);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    RegCloseKey(root);

    // A registered back-end is written through to the hive file, spelling kept.
    HKEY d3d = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvorn\\KelRenderer\\1.0\\D3D");
    // The explicit count of 24 keeps the null in the string: 23 characters of text and the
    // terminator.
    ASSERT_EQ(setString(d3d, "UIName", std::string("Software Renderer (D3D)\0", 24)), 0);
    RegCloseKey(d3d);
    // The file is read right after the handle is closed, with no flush call in between.
    std::string text = readFile(registryFolder() + "/local_machine.hive");
    // The hive file doubles its backslashes, and the C++ literal doubles them once more.
    EXPECT_NE(text.find("KelRenderer\\\\1.0\\\\D3D"), std::string::npos) << text;
    EXPECT_NE(text.find("\"UIName\""), std::string::npos) << text;
}

// Every write replaces the hive by a renamed new file, so its inode tells whether one happened.
TEST_F(ZsRegistryTest, SettingWhatIsHeldWritesNothing) {
    HKEY key = create(HKEY_CURRENT_USER, "Same");
    ASSERT_EQ(setString(key, "depth", "32"), 0);
    std::string const hive = registryFolder() + "/current_user.hive";
    // The replacement is made while the old file still exists, so one write cannot end up with the
    // same inode number.
    auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(stat(hive.c_str(), &info), 0);
        return info.st_ino;
    };
    ino_t const first = inode();
    EXPECT_EQ(setString(key, "depth", "32"), 0);
    // Opening an existing key through the create call must not count as a change.
    RegCloseKey(create(HKEY_CURRENT_USER, "Same"));
    EXPECT_EQ(inode(), first) << "the same value and an existing key were written again";
    EXPECT_EQ(setString(key, "depth", "16"), 0);
    EXPECT_NE(inode(), first) << "a changed value was not written";
    // The value was stored without a null, so the zeroed buffer supplies the one EXPECT_STREQ
    // needs.
    char data[8] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "depth", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), 0);
    EXPECT_STREQ(data, "16");
    RegCloseKey(key);
}

TEST_F(ZsRegistryTest, TwoProcessesAddingValuesKeepBoth) {
    // Made before the fork, so both children can open it without creating it.
    RegCloseKey(create(HKEY_CURRENT_USER, "Shared"));
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Shared", 0, KEY_ALL_ACCESS, &key) != 0) _exit(2);
            // Both children change the same hive at once. Had either written from an image that
            // missed the other's latest values, some of the 80 would be gone at the end.
            for (int i = 0; i < 40; ++i) {
                std::string name = "p" + std::to_string(c) + "-" + std::to_string(i);
                if (setString(key, name.c_str(), name) != 0) _exit(3);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The parent last touched the hive before the children did, so it must pick up what they wrote
    // rather than answer from what it held.
    HKEY key = create(HKEY_CURRENT_USER, "Shared");
    std::set<std::string> names;
    char name[16];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 80u);
    EXPECT_TRUE(names.count("p0-39") && names.count("p1-0"));
    RegCloseKey(key);
}

// What a registration does: the key goes whole and comes back with its values, all
// naming one writer. Writers and readers in processes of their own, each in a batch; a
// reader that finds the key finds it whole.
TEST_F(ZsRegistryTest, OtherProcessesSeeABatchWholeOrNotAtAll) {
    RegCloseKey(create(HKEY_CLASSES_ROOT, "CLSID"));
    // Keeps one byte back so that the data always ends in a null. The text for a failed read does
    // not begin with "writer", so it cannot pass for a value.
    auto readString = [](HKEY key, const char* name) {
        char data[32] = {};
        DWORD size = sizeof data - 1;
        return RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == 0
                   ? std::string(data, size)
                   : std::string("(missing)");
    };
    constexpr int kWriters = 4, kReaders = 4, kRounds = 30;
    std::vector<pid_t> children;
    for (int c = 0; c < kWriters + kReaders; ++c) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child != 0) {
            children.push_back(child);
            // The parent goes on to the next fork; everything below in this loop runs in a child
            // and ends in _exit.
            continue;
        }
        const bool writer = c < kWriters;
        const std::string me = "writer" + std::to_string(c);
        for (int round = 0; round < kRounds; ++round) {
            // A new batch each round, ended by leaving the loop body. Readers never commit,
            // because they change nothing and need just an unchanging view across their three
            // reads.
            ZsRegistryBatch batch(HKEY_CLASSES_ROOT);
            if (batch.status() != 0) _exit(2);
            HKEY key = nullptr;
            if (writer) {
                // The subkey goes first, as a key with subkeys cannot be deleted. The results are
                // ignored because in the earliest round there may be nothing to delete.
                RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32");
                RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{1}");
                if (RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key, nullptr) != 0)
                    _exit(3);
                for (const char* name : {"", "ThreadingModel", "Owner"})
                    if (setString(key, name, me) != 0) _exit(4);
                RegCloseKey(key);
                if (batch.commit() != 0) _exit(5);
            } else if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", 0, KEY_READ, &key) == 0) {
                // The first value names the writer, and the other two must name the same one. A
                // mixed or missing value ends in status 6, while a key not found at all is
                // accepted, since no writer may have committed yet.
                const std::string first = readString(key, "");
                for (const char* name : {"ThreadingModel", "Owner"})
                    if (readString(key, name) != first || first.rfind("writer", 0) != 0) _exit(6);
                RegCloseKey(key);
            }
        }
        _exit(0);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << WEXITSTATUS(status);
    }
    HKEY key = nullptr;
    // Whichever writer committed last, the key must be there with its three values, because no
    // commit leaves it deleted.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", 0, KEY_READ, &key), 0);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              0);
    EXPECT_EQ(values, 3u);
    RegCloseKey(key);
}

TEST_F(ZsRegistryTest, ADroppedBatchWritesNothingAndANestedOneUndoesOnlyItsOwn) {
    HKEY key = create(HKEY_CURRENT_USER, "Batch");
    ASSERT_EQ(setString(key, "kept", "yes"), 0);
    std::string const hive = registryFolder() + "/current_user.hive";
    std::string const before = readFile(hive);
    // Without buffer and size the query just tells whether the value exists.
    auto query = [&](const char* name) {
        return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == 0;
    };
    {
        // Leaving this block without a commit undoes the change in memory; the file never received
        // it.
        ZsRegistryBatch dropped(HKEY_CURRENT_USER);
        ASSERT_EQ(dropped.status(), 0);
        EXPECT_EQ(setString(key, "dropped", "x"), 0);
        EXPECT_TRUE(query("dropped")) << "its own thread reads what the batch changed";
        EXPECT_EQ(readFile(hive), before) << "written before the commit";
    }
    EXPECT_FALSE(query("dropped"));
    EXPECT_EQ(readFile(hive), before);

    ZsRegistryBatch outer(HKEY_CURRENT_USER);
    EXPECT_EQ(setString(key, "outer", "x"), 0);
    {
        // Not committed, so its own value is undone when the block ends, while "outer", set before
        // it, stays.
        ZsRegistryBatch inner(HKEY_CURRENT_USER);
        EXPECT_EQ(setString(key, "inner", "x"), 0);
    }
    {
        ZsRegistryBatch joined(HKEY_CURRENT_USER);
        EXPECT_EQ(setString(key, "joined", "x"), 0);
        // An inner commit hands its changes to the enclosing batch. They reach the file with the
        // outer commit, or would be lost with it.
        EXPECT_EQ(joined.commit(), 0);
    }
    EXPECT_EQ(readFile(hive), before) << "an inner commit wrote";
    EXPECT_EQ(outer.commit(), 0);
    EXPECT_TRUE(query("kept") && query("outer") && query("joined"));
    EXPECT_FALSE(query("inner"));
    EXPECT_NE(readFile(hive), before);
    RegCloseKey(key);
}

// Another thread of the process waits for a batch to end and then reads what it left:
// nothing of a dropped one, all of a committed one.
TEST_F(ZsRegistryTest, AnotherThreadReadsWhatABatchLeaves) {
    HKEY key = create(HKEY_CURRENT_USER, "Threads");
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        const std::string name = commit ? "committed" : "dropped";
        // Atomic because both threads use it at the same time; seen can be a plain bool, as it is
        // read after the join.
        std::atomic<bool> reading{false};
        bool seen = false;
        // Declared outside the batch's block so that the join comes after the batch has ended.
        // Joining inside would wait for a thread that is itself waiting for the batch.
        std::thread reader;
        {
            ZsRegistryBatch batch(HKEY_CURRENT_USER);
            ASSERT_EQ(setString(key, name.c_str(), "1"), 0);
            reader = std::thread([&] {
                reading = true;
                seen = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == 0;
            });
            // Waits until the reader is running, so that its query can meet the open batch. If the
            // query comes later, the expected answer is the same.
            EXPECT_TRUE(zsSpinUntil([&] { return reading.load(); }));
            if (commit) {
                EXPECT_EQ(batch.commit(), 0);
            }
        }
        reader.join();
        EXPECT_EQ(seen, commit);
    }
    RegCloseKey(key);
}

// A garbled hive is set aside whole under the first free name: one set aside before is
// never replaced, whatever sits under the names taken.
TEST_F(ZsRegistryTest, GarbledHiveIsReportedAndSetAside) {
    fs::create_directories(registryFolder());
    const std::string hive = registryFolder() + "/current_user.hive";
    const std::string garbled[] = {
        "halvorn-registry 1\nkey \"Software\"\nvalue \"x\" 1 zz\n",
        "halvorn-registry 1\nkey \"Software\"\nkey \"\n",
        "halvorn-registry 2\n",
    };
    // The third name is a folder already: it is passed over too.
    fs::create_directories(hive + ".corrupt.3");
    // The names go from no number to 2 and, past the folder, to 4.
    const std::string keptAs[] = {hive + ".corrupt", hive + ".corrupt.2", hive + ".corrupt.4"};
    const char* atLine[] = {"line 3", "line 3", "line 1"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(garbled[i]);
        std::ofstream(hive, std::ios::binary) << garbled[i];
        ZsLogCapture log;
        HKEY key = nullptr;
        // After setting the file aside the registry starts empty, so the key is simply not found.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
                  static_cast<LONG>(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(log.contains(atLine[i])) << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_TRUE(log.contains("kept as '" + keptAs[i] + "'")) << (log.lines().empty() ? "" : log.lines().front());
        // Checks the earlier files again on each turn: on the third, all three must still hold
        // their own text.
        for (int j = 0; j <= i; ++j) EXPECT_EQ(readFile(keptAs[j]), garbled[j]);
        // The fresh hive must accept changes. This also puts a good file in place, which the next
        // turn replaces with garbled text behind the registry's back.
        key = create(HKEY_CURRENT_USER, "Software");
        EXPECT_EQ(setString(key, "fine", "yes"), 0);
        RegCloseKey(key);
    }
}

// A change that would take the hive past the size a start reads is refused, and the hive
// keeps what it held.
TEST_F(ZsRegistryTest, AValueThatWouldPassTheSizeLimitIsRefused) {
    HKEY key = create(HKEY_CURRENT_USER, "Kept");
    ASSERT_EQ(setString(key, "old", "value"), 0);
    const std::string hive = registryFolder() + "/current_user.hive";
    const std::string before = readFile(hive);
    ZsLogCapture log;
    // Two hex digits a byte: 8 MB of data is past 16 MB of file.
    const std::string large(size_t(8) << 20, 'x');
    EXPECT_EQ(setString(key, "large", large), static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(log.contains("would grow past 16 MB")) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_EQ(readFile(hive), before);
    DWORD size = 0;
    // The refused value must be missing from memory as well, not just from the file.
    EXPECT_EQ(RegQueryValueExA(key, "large", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Half of it fits.
    EXPECT_EQ(setString(key, "large", large.substr(0, large.size() / 2)), 0);
    RegCloseKey(key);
}

// A garbled hive that cannot be set aside (its folder is read-only) is left as it stands and
// never written over: the run goes on with a fresh hive in memory, and its changes fail.
TEST_F(ZsRegistryTest, AGarbledHiveThatCannotBeSetAsideIsNeverWrittenOver) {
    fs::create_directories(registryFolder());
    const std::string hive = registryFolder() + "/current_user.hive";
    const std::string garbled = "halvorn-registry 1\nkey \"Software\"\nvalue \"x\" 1 zz\n";
    std::ofstream(hive, std::ios::binary) << garbled;
    // The child could not create this lock file itself once the folder is read-only, so it has to
    // be there beforehand.
    std::ofstream(hive + ".lock").flush();  // as a player that ran before left it
    expectInReadOnlyFolder([] {
        ZsLogCapture log;
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k) != static_cast<LONG>(ERROR_FILE_NOT_FOUND))
            return 3;
        if (!log.contains("cannot be set aside")) return 4;
        DWORD disposition = 0;
        // Success is the failure here: the key is absent from the fresh hive, so creating it would
        // need a write over the garbled file.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disposition) ==
            0)
            return 5;
        if (!log.contains("not written over")) return 6;
        return 0;
    });
    EXPECT_EQ(readFile(hive), garbled);
    EXPECT_FALSE(fs::exists(hive + ".corrupt"));
}

TEST_F(ZsRegistryTest, WriteIntoReadOnlyFolderFailsAndKeepsTheHive) {
    HKEY key = create(HKEY_CURRENT_USER, "Kept");
    ASSERT_EQ(setString(key, "old", "value"), 0);
    RegCloseKey(key);
    std::string hive = registryFolder() + "/current_user.hive";
    std::string before = readFile(hive);
    expectInReadOnlyFolder([] {
        ZsLogCapture log;
        HKEY k = nullptr;
        // Opening with full access works in a read-only folder, because nothing is written until a
        // value is set.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_ALL_ACCESS, &k) != 0) return 3;
        char data[8];
        DWORD size = sizeof data;
        if (RegQueryValueExA(k, "old", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) != 0) return 4;
        if (setString(k, "new", "value") == 0) return 5;
        size = sizeof data;
        // The failed write must not leave the new value readable in memory, or this process would
        // see something the file never held.
        if (RegQueryValueExA(k, "new", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
            static_cast<LONG>(ERROR_FILE_NOT_FOUND))
            return 6;
        if (!log.contains("cannot be written")) return 7;
        return 0;
    });
    EXPECT_EQ(readFile(hive), before);
}

}  // namespace

namespace {

// Keys nest at most 512 deep: a hive file with a deeper key is set aside as an unreadable
// one is, and a deeper key is not made; one of 512 is kept and read back.
TEST_F(ZsRegistryTest, KeysNestAtMost512Deep) {
    // Joins that many one-letter keys: depth 3 gives k, k and k with two separators between them.
    // The separator is a parameter because the hive file doubles its backslashes and the API path
    // does not.
    auto path = [](int depth, const char* separator) {
        std::string text = "k";
        for (int i = 1; i < depth; ++i) text += separator + std::string("k");
        return text;
    };
    fs::create_directories(registryFolder());
    const std::string hive = registryFolder() + "/current_user.hive";
    const std::string deep = "halvorn-registry 1\nkey \"" + path(513, "\\\\") + "\"\n";
    std::ofstream(hive, std::ios::binary) << deep;
    ZsLogCapture log;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "k", 0, KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(log.contains("unreadable at line 2")) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_EQ(readFile(hive + ".corrupt"), deep);

    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path(513, "\\").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // Depth counts from the root and not from the handle: 256 levels here plus 257 below make 513
    // and are refused, while 256 plus 256 make 512 and are accepted.
    HKEY half = create(HKEY_CURRENT_USER, path(256, "\\").c_str());
    EXPECT_EQ(RegCreateKeyExA(half, path(257, "\\").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    RegCloseKey(create(half, path(256, "\\").c_str()));
    RegCloseKey(half);
    EXPECT_NE(readFile(hive).find("key \"" + path(512, "\\\\") + "\"\n"), std::string::npos);
}

}  // namespace
