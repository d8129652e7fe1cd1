#pragma once
// What a player is made for: media named by a URL, typed by its MIME type (which chooses
// the kind of player) and offered to the players by the source's variant. Not reference
// counted: its creator owns it and keeps it alive longer than the player made for it.
#include <string>
#include <utility>

#include "ZmResult.h"

class ZmManager;

class ZmDataSource {
public:
    enum SourceTypes { kPush = 0, kPull = 1 };

    ZmDataSource() = default;
    ZmDataSource(ZmManager* manager, const char* url) : url_(url), manager_(manager) {}
    ZmDataSource(const ZmDataSource&) = delete;
    ZmDataSource& operator=(const ZmDataSource&) = delete;
    virtual ~ZmDataSource();

    virtual SourceTypes getSourceType() { return sourceType_; }
    virtual ZmResult close() = 0;
    virtual ZmResult connect() = 0;
    virtual ZmResult start() = 0;
    virtual ZmResult stop() = 0;
    // May be null.
    virtual const char* getURL() = 0;
    virtual const char* getContentName() = 0;

    ZmManager* getManager() const { return manager_; }
    // Whose media this is, for the warnings its players give ("AudioClip at line 2 of
    // 'file:///w.wrl'"); empty when no one's. Set before any player is made for it.
    void setOwner(std::string owner) { owner_ = std::move(owner); }
    const std::string& getOwner() const { return owner_; }
    // What the user calls the file the players read (the URL of a download kept in a
    // temporary file); empty when it is its own name.
    virtual std::string getShownName() { return {}; }

protected:
    SourceTypes sourceType_ = kPush;
    const char* url_ = nullptr;  // not copied
    ZmManager* manager_ = nullptr;

private:
    std::string owner_;
};
