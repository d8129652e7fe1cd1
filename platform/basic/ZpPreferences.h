#pragma once

#include "VbString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One named section of user settings, stored as one text file per section under the
// configuration folder: HALVORN_CONFIG, else $XDG_CONFIG_HOME/halvorn, else
// ~/.config/halvorn. Every get reads the file and every set rewrites it whole through
// a temporary file and a rename, so several objects on one section see each other's
// writes and a crash never leaves a half-written file.
class ZpPreferences {
public:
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
        void setBool(const char* key, bool value);
        void setInt(const char* key, int32_t value);
        void setString(const char* key, const char* value);
        const std::vector<std::pair<std::string, std::string>>& values() const { return mValues; }

    private:
        void put(const char* key, std::string text);
        std::vector<std::pair<std::string, std::string>> mValues;
    };
    // Stores every value of the batch in one replacement of the section file: either all
    // of them reach the file or none does (failures are logged; the old file stays whole).
    bool write(const Batch& batch);

    const std::string& getSection() const { return mSection; }
    // The file that holds the section.
    const std::string& getPath() const { return mPath; }
    // The configuration folder as the environment names it now.
    static std::string configFolder();

private:
    ZpPreferences(std::string section, std::string folder);
    bool readRaw(const char* key, std::string& value) const;
    bool writeRaw(const char* key, const std::string* value);
    bool writeEntries(const std::vector<std::pair<std::string, const std::string*>>& changes);

    std::string mSection;
    std::string mFolder;
    std::string mPath;
};
