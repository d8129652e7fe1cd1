/*
 * Registers the object's own address with the log on construction, so a static callback can add
 * each text to lines until destruction.
 */
#pragma once
// Holds the log for one test and keeps every line it posts.
#include <string>
#include <vector>

#include "ZpLog.h"

struct ZxLogLines {
    ZxLogLines() { ZpLog::create("control-test", &ZxLogLines::receive, this); }
    ~ZxLogLines() { ZpLog::destroy(); }
    // The log keeps this object's address, so a copy would receive nothing and its destructor
    // would destroy the log too.
    ZxLogLines(const ZxLogLines&) = delete;
    ZxLogLines& operator=(const ZxLogLines&) = delete;
    static void receive(void* self, ZpLevel, const char* text) {
        static_cast<ZxLogLines*>(self)->lines.emplace_back(text);
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};
