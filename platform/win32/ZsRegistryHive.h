#pragma once
// One registry hive kept as one text file, shared by every process of the user. A change
// takes the hive's advisory lock (a lock file beside it), re-reads the file when another
// process replaced it, applies the change to a copy, writes the copy whole to a temporary
// file beside the hive, syncs it and renames it over the hive; the copy is kept only when
// the write succeeded, and readers see the old file or the new one, never a part.
//
// A batch (begin, then commit or abandon) holds the lock across many calls of one thread:
// its reads and changes see a private copy, written once at commit, so that what several
// calls change together reaches other processes together or not at all. Batches of one
// thread nest. Names match without case and keep their spelling.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZpFileStamp.h"
#include "ZsWin32Types.h"

class ZsRegistryHive {
public:
    struct Value {
        std::string name;
        DWORD type = REG_NONE;
        std::vector<uint8_t> data;
    };
    struct Key {
        std::string name;
        std::vector<Value> values;                           // creation order
        std::map<std::string, std::unique_ptr<Key>> subkeys;  // by name without case
        std::unique_ptr<Key> clone() const;
        Value* findValue(const std::string& name);
        Key* child(const std::string& name) const;
        // Walks down the path, making the keys that are missing; created tells whether any was.
        Key* make(const std::vector<std::string>& path, bool* created = nullptr);
    };
    using Path = std::vector<std::string>;  // components without case

    // A hive file larger than this is not read: it is set aside, as an unreadable one is,
    // under the first free name of NAME.corrupt, NAME.corrupt.2, ... NAME.corrupt.1000, so
    // that no file set aside before is replaced. A change that would make the file larger
    // is not stored.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;
    static constexpr int kMaxSetAside = 1000;
    // Keys nest at most this deep.
    static constexpr size_t kMaxDepth = 512;

    // file: full path of the hive file; seedPaths: keys a fresh hive holds.
    ZsRegistryHive(std::string file, std::vector<std::string> seedPaths);
    ~ZsRegistryHive();
    ZsRegistryHive(const ZsRegistryHive&) = delete;
    ZsRegistryHive& operator=(const ZsRegistryHive&) = delete;

    const std::string& file() const { return mFile; }
    // f sees the current contents (the batch's copy in the thread that holds a batch); its
    // answer is returned.
    LONG read(const std::function<LONG(const Key& root)>& f);
    // f changes a copy; when it answers ERROR_SUCCESS the copy is written and kept. In a
    // batch, f changes the batch's copy and must change nothing when it fails.
    LONG modify(const std::function<LONG(Key& root)>& f);

    // Starts a batch in the calling thread (or nests one in its batch); on failure failure
    // says why in words and nothing is held.
    LONG begin(std::string& failure);
    // Ends the innermost batch: the outermost writes what the batch changed.
    LONG commit(std::string& failure);
    // Ends the innermost batch, dropping what it changed.
    void abandon();

    static std::string lower(const std::string& s);
    // Splits "A\\B" into its components; false for an empty component.
    static bool split(const char* text, std::vector<std::string>& parts);
    static Key* find(const Key& root, const Path& path);

private:
    using FileStamp = ZpFileStamp;
    bool inBatch() const { return mOwner.load() == std::this_thread::get_id(); }
    int lockFile();
    void refresh();
    // Keeps fd as the file mRoot came from, with its stamp.
    void hold(int fd);
    std::unique_ptr<Key> fresh() const;
    // Moves the file to the first free name it is set aside under: that name, or empty
    // (errno set) when it could not be moved.
    std::string setAside() const;
    bool parse(const std::string& text, std::unique_ptr<Key>& root, int& badLine) const;
    std::string serialize(const Key& root) const;
    // The open new hive file, or -1 with error set.
    int write(const std::string& text, int& error);
    // Writes root when it differs from what the hive holds; false (logged, failure set) when
    // the write failed.
    bool store(std::unique_ptr<Key>& root, LONG& result, std::string& failure);
    FileStamp stamp() const;
    void endBatch();

    std::string mFile;
    std::vector<std::string> mSeedPaths;
    std::mutex mMutex;
    std::unique_ptr<Key> mRoot;
    FileStamp mStamp;
    // The file mRoot was read from, held open so that its inode cannot be reused by a later
    // replacement that the stamp would then not tell apart.
    int mHeld = -1;
    bool mLoaded = false;
    // The file could not be read nor set aside: it is held, never written over.
    bool mKeepFile = false;

    // The batch: its thread, its depth, its copy, the copies its nested batches started
    // from, whether it changed anything, and the lock file it holds.
    std::atomic<std::thread::id> mOwner{};
    int mDepth = 0;
    std::unique_ptr<Key> mWork;
    std::vector<std::unique_ptr<Key>> mNestedFrom;
    bool mChanged = false;
    int mLockFd = -1;
};
