#pragma once

#include <string>

#include "ZmDataSource.h"
#include "ZmPullDataSource.h"
#include "ZpLogOwner.h"

// While it lives, warnings posted on this thread name the media's owner, and its local file
// (a download's temporary file) by the name the user knows. Made again where a player opens
// the file: a download may finish during the turn that began without its file.
class ZmMediaNaming {
public:
    explicit ZmMediaNaming(ZmDataSource* source)
        : path_(localFile(source)),
          shown_(source != nullptr && !path_.empty() ? source->getShownName() : std::string()),
          owner_(source != nullptr ? source->getOwner() : none(), path_, shown_) {}

private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    static std::string localFile(ZmDataSource* source) {
        auto* pull = dynamic_cast<ZmPullDataSource*>(source);
        const char* file = pull != nullptr ? pull->getLocalFileName() : nullptr;
        return file != nullptr ? file : "";
    }

    const std::string path_;
    const std::string shown_;
    ZpLogOwner owner_;
};
