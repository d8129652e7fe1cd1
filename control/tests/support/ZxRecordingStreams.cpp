/*
 * Turns open, write, end and close calls into text entries in one shared list, so a test can check
 * their order across streams; written bytes gather under the record's URL.
 */
#include "ZxRecordingStreams.h"

#include <cstdio>

uint32_t ZxRecordingStreams::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t,
                                        int32_t* mode) {
    calls.push_back("open " + mimeType.str() + " " + record->url.str());
    if (mode) *mode = 0;
    return refuseOpen ? 0xe0000000u : 0x20000000u;
}

int32_t ZxRecordingStreams::getChunkSize(ZpHostStreamRecord*) { return kChunkSize; }

int32_t ZxRecordingStreams::writeStream(ZpHostStreamRecord* record, int32_t offset, int32_t length, void const* data) {
    calls.push_back("write " + std::to_string(offset) + " " + std::to_string(length));
    ++writes;
    // A refused write is already listed and counted, but its bytes are not kept. With
    // refuseWriteAt at 2, the first write is stored and the second and later ones return -1.
    if (refuseWriteAt && writes >= refuseWriteAt) return -1;
    bytes[record->url.str()].append(static_cast<const char*>(data), size_t(length));
    return length;
}

uint32_t ZxRecordingStreams::endStream(ZpHostStreamRecord*, int32_t status) {
    calls.push_back("end " + std::to_string(status));
    return 0x20000000u;
}

uint32_t ZxRecordingStreams::closeStream(ZpHostStreamRecord* record, int32_t status, ZpFetchRequest* request) {
    // A null record or an empty failure adds no reason, so reasons can be shorter than the list of
    // closes.
    if (record && !record->failure.empty()) reasons.push_back(record->failure);
    char text[64];
    std::snprintf(text, sizeof text, "close %d %p", int(status), static_cast<void*>(request));
    calls.emplace_back(text);
    return 0x20000000u;
}

std::vector<std::string> ZxRecordingStreams::only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
}
