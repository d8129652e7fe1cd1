#pragma once
// Both readers open files by name: each input is written to one file of this process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// In memory where the machine has it: a disk write a run was most of a run. Removed at exit,
// as fork mode starts a process, and so a file, for every job.
inline const char* fuzzInputFile(const uint8_t* data, size_t size) {
    static const char* const path = [] {
        static const std::string* const name =
            new std::string(std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                            "/halvorn-midi-fuzz-" + std::to_string(getpid()) + ".mid");
        std::atexit([] { std::remove(name->c_str()); });
        return name->c_str();
    }();
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        return nullptr;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
