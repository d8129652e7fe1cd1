#pragma once
// Stands in for the scene's stream operations: writes down every call, keeps the bytes of
// each stream, and answers as told.
#include <map>
#include <string>
#include <vector>

#include "ZpHostStreamRecord.h"
#include "ZpStreamReceiver.h"

class ZxRecordingStreams : public ZpStreamReceiver {
public:
    // "open <mime> <url>", "write <offset> <length>", "end <status>", "close <status> <request>".
    std::vector<std::string> calls;
    // Bytes written per URL.
    std::map<std::string, std::string> bytes;
    // The reasons the host gave for the downloads it failed, in order.
    std::vector<std::string> reasons;
    // openStream fails while set.
    bool refuseOpen = false;
    // writeStream answers -1 from this write on (1 is the first); 0 never.
    int refuseWriteAt = 0;
    int writes = 0;

    uint32_t openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused,
                        int32_t* mode) override;
    int32_t getChunkSize(ZpHostStreamRecord* record = nullptr) override;
    int32_t writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* data) override;
    uint32_t endStream(ZpHostStreamRecord* record, int32_t status) override;
    uint32_t closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) override;

    // The calls whose text begins with prefix.
    std::vector<std::string> only(const std::string& prefix) const;
};
