#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

// What tells one version of a file from the next: its device and inode (a file replaced by a
// rename is another file), its size and its modification time. A reader that keeps what it
// read beside the stamp reads again only when the stamp changed.
struct ZpFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const ZpFileStamp&) const = default;

    static ZpFileStamp of(const struct stat& st)
    {
        ZpFileStamp s;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return s;
    }
};
