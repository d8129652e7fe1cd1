#pragma once

#include "VbString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One named section of user settings, stored as one text file per section under the
// configuration folder: HALVORN_CONFIG, else $XDG_CONFIG_HOME/halvorn, else
// ~/.config/halvorn. Every get sees the file as it is now (it is read again only when it
// changed) and every set rewrites it whole through a temporary file and a rename, so
// several objects on one section see each other's writes and a crash never leaves a
// half-written file. Sets take an advisory lock on the configuration folder and re-read
// the section under it, so that several players storing their own keys at once keep each
// other's. A set changes only the lines of its keys: comments, blank lines, other keys and
// lines that are not settings stay as they stand. A file over 4 MB is not read and never
// replaced (one warning), nor is one that cannot be read, and no set makes a file larger
// than that.
class ZpPreferences {
public:
    // The largest section file that is read.
    static constexpr size_t kMaxFileBytes = size_t(4) << 20;

    // Null (logged) for an empty section name or one that could leave the folder.
    static ZpPreferences* create(const char* section);
    virtual ~ZpPreferences() = default;

    // Each get answers whether the key was found with a value of its type; otherwise
    // out receives the default.
    bool getBool(const char* key, bool& out, bool def) const;
    bool getBool(const char* key, int32_t& out, int32_t def) const;
    bool getBool(const char* key, uint32_t& out, uint32_t def) const;
    bool getInt(const char* key, int32_t& out, int32_t def) const;
    bool getString(const char* key, VbString& out, const VbString& def) const;

    // Each set answers whether the section was written (failures are logged).
    bool setBool(const char* key, bool value);
    bool setInt(const char* key, int32_t value);
    bool setString(const char* key, const char* value);
    bool remove(const char* key);

    // Values collected to be stored together.
    class Batch {
    public:
        struct Entry {
            std::string key;
            std::string text;
            bool onlyWhereMissing = false;
        };
        void setBool(const char* key, bool value);
        void setInt(const char* key, int32_t value);
        void setString(const char* key, const char* value);
        // The value set for key is stored only when the section has none for it: a value the
        // caller did not change, so that what another process stored meanwhile stays.
        void onlyWhereMissing(const std::string& key);
        const std::vector<Entry>& entries() const { return mEntries; }

    private:
        void put(const char* key, std::string text);
        std::vector<Entry> mEntries;
    };
    // Stores every value of the batch in one replacement of the section file: either all
    // of them reach the file or none does (failures are logged; the old file stays whole).
    bool write(const Batch& batch);

    // The section as it is now, read once: gets on the copy agree with each other whatever
    // another process stores meanwhile. The copy stores nothing (its sets fail, logged).
    std::unique_ptr<ZpPreferences> snapshot() const;

    const std::string& getSection() const { return mSection; }
    // The file that holds the section.
    const std::string& getPath() const { return mPath; }
    // The configuration folder as the environment names it now.
    static std::string configFolder();

    // A section as read from its file (known to the implementation only).
    struct Contents;

private:
    ZpPreferences(std::string section, std::string folder);
    bool readRaw(const char* key, std::string& value) const;
    bool writeRaw(const char* key, const std::string* value);
    struct Change {
        std::string key;
        const std::string* value;  // null: remove the key
        bool onlyWhereMissing = false;
    };
    bool writeEntries(const std::vector<Change>& changes);

    std::string mSection;
    std::string mFolder;
    std::string mPath;
    // A snapshot's contents; null for an object on the file.
    std::shared_ptr<const Contents> mFixed;
};
