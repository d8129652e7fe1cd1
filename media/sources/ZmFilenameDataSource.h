#pragma once
// A pull source over a local file: its URL is "file:" and the path, its MIME type comes from
// the file extension, and players open the path themselves (read is not offered).
#include "ZmPullDataSource.h"

class ZmFilenameDataSource : public ZmPullDataSource {
public:
    // Copies path; a null path gives the URL "file:" and no local file name.
    explicit ZmFilenameDataSource(const char* path);
    ~ZmFilenameDataSource() override;

    ZmResult close() override;
    ZmResult connect() override;
    ZmResult start() override;
    ZmResult stop() override;
    const char* getURL() override;
    // The MIME type for the extension (the text after the last '.', or the whole URL
    // without one): the row of the first table word that is a case-sensitive prefix of the
    // extension; "text/html" when none is.
    const char* getContentName() override;

    char dataAvailable() override;
    long getPosition() override;
    ZmResult setPosition(long position) override;
    // 513: players open getLocalFileName() instead.
    ZmResult read(char* buffer, long* count) override;
    // The path after "file:", or null when there is none.
    const char* getLocalFileName() override;

private:
    char* urlText_;
};
