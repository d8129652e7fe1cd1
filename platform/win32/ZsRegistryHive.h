#pragma once
// One registry hive kept as one text file. Every change re-reads the file when another
// process changed it, applies the change to a copy, writes the copy whole to a temporary
// file and renames it over the hive under an advisory lock; the copy is kept only when the
// write succeeded. Names match without case and keep their spelling.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    // file: full path of the hive file; seedPaths: keys a fresh hive holds.
    ZsRegistryHive(std::string file, std::vector<std::string> seedPaths);

    const std::string& file() const { return mFile; }
    // f sees the current contents; its answer is returned.
    LONG read(const std::function<LONG(const Key& root)>& f);
    // f changes a copy; when it answers ERROR_SUCCESS the copy is written and kept.
    LONG modify(const std::function<LONG(Key& root)>& f);

    static std::string lower(const std::string& s);
    // Splits "A\\B" into its components; false for an empty component.
    static bool split(const char* text, std::vector<std::string>& parts);
    static Key* find(const Key& root, const Path& path);

private:
    struct FileStamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    int lockFile();
    void refresh();
    std::unique_ptr<Key> fresh() const;
    bool parse(const std::string& text, std::unique_ptr<Key>& root, int& badLine) const;
    std::string serialize(const Key& root) const;
    bool write(const std::string& text, int& error);
    FileStamp stamp() const;

    std::string mFile;
    std::vector<std::string> mSeedPaths;
    std::mutex mMutex;
    std::unique_ptr<Key> mRoot;
    FileStamp mStamp;
    bool mLoaded = false;
};
