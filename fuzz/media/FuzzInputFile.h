#pragma once
// Both readers open files by name: each input is written to one file of this process, in
// memory and in no folder (memfd), so that nothing is left behind however the process ends.
// Readers open it by its /proc name, each with a position of its own.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

inline const char* fuzzInputFile(const uint8_t* data, size_t size) {
    static const int descriptor = memfd_create("media_fuzz", 0);
    static const std::string* const path = new std::string("/proc/self/fd/" + std::to_string(descriptor));
    if (descriptor < 0 || ftruncate(descriptor, 0) != 0) return nullptr;
    for (size_t done = 0; done < size;) {
        ssize_t wrote = pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) return nullptr;
        done += static_cast<size_t>(wrote);
    }
    return path->c_str();
}
