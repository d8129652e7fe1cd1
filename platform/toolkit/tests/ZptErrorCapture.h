/*
 * Construction installs a recording handler and destruction puts the previous one back; reports go
 * to one mutex-guarded list shared by all instances.
 */
#pragma once
// Collects the toolkit's error reports while in scope, so tests can check them and the
// output stays quiet.
#include <mutex>
#include <string>
#include <vector>

#include "ZptDiagnostics.h"

class ZptErrorCapture {
public:
    ZptErrorCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        // Drops reports left by an earlier capture, so counts start at zero.
        messages().clear();
        previous_ = ZptSetErrorHandler(&record);
    }
    ~ZptErrorCapture() { ZptSetErrorHandler(previous_); }

    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> out;
        // Swapping empties the shared list as it is handed out.
        out.swap(messages());
        return out;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex());
        return messages().size();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& messages() {
        static std::vector<std::string> v;
        return v;
    }
    // Static, so that its address can serve as the handler.
    static void record(const char* message) {
        std::lock_guard<std::mutex> lock(mutex());
        messages().emplace_back(message);
    }
    ZptErrorHandler previous_;
};
