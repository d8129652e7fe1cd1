#pragma once
// A local file read into the scene a block at a time, one block a turn of the control
// window's loop: while a big world is read and parsed, its window goes on painting and its
// host goes on telling the user how much came.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZpHostStreamRecord.h"
#include "ZxDownloads.h"

class ZxLocalRead final : public ZxDownload {
public:
    // Reads the open file into the scene as the download of record, of kind. Takes the file.
    static void start(ZxDownloads& owner, FILE* file, const ZpHostStreamRecord& record, ZxFetchKind kind);

    ~ZxLocalRead() override;
    // The scene has gone: the next turn only lets go of the file.
    void abort() override { mAborted = true; }

private:
    ZxLocalRead(ZxDownloads& owner, FILE* file, const ZpHostStreamRecord& record, ZxFetchKind kind);
    ZxLocalRead(const ZxLocalRead&) = delete;
    ZxLocalRead& operator=(const ZxLocalRead&) = delete;

    // The read's next turn: posted to the window's loop when there is one, else run at once.
    void next();
    // Reads one block into the scene; false once the read is over (this is then deleted).
    bool readBlock();
    // Ends the download (why: the reason of a failure) and deletes this.
    void finish(bool failed, const std::string& why = {});
    static void step(void* read);
    static void drop(void* read);

    ZxDownloads& mOwner;
    FILE* mFile;
    // The download's record, kept as the scene and the links know it for the whole read.
    ZpHostStreamRecord mRecord;
    ZxFetchKind mKind;
    bool mAborted = false;
    uint64_t mOffset = 0;
    std::vector<char> mBuffer;
};
