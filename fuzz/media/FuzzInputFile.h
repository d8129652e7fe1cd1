#pragma once
// Both readers open files by name: each input is written to one file of this process.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const char* fuzzInputFile(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/halvorn-midi-fuzz-" + std::to_string(getpid()) + ".mid";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return nullptr;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path.c_str();
}
