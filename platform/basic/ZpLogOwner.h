#pragma once

#include <cstdint>
#include <string>

// What a thread works for when it is no node's own code: a media player decoding a node's
// clip, say. While one lives on a thread, a warning posted there that no context named
// ends ", in OWNER" (owner as the engine describes a node: "AudioClip at line 2 of
// 'file:///w.wrl'"); an empty owner adds nothing. A file the work reads under another
// name than the user knows (a download's temporary file) is shown by that name: path
// becomes shown in the warning. The thread's count of warnings and errors tells whether
// some work of it said why it failed.
class ZpLogOwner {
public:
    explicit ZpLogOwner(const std::string& owner);
    // The strings are the caller's and outlive the object.
    ZpLogOwner(const std::string& owner, const std::string& path, const std::string& shown);
    // Only pointers are kept: a temporary would be gone before the first warning.
    explicit ZpLogOwner(std::string&&) = delete;
    ZpLogOwner(std::string&&, const std::string&, const std::string&) = delete;
    ZpLogOwner(const std::string&, std::string&&, const std::string&) = delete;
    ZpLogOwner(const std::string&, const std::string&, std::string&&) = delete;
    ~ZpLogOwner();
    ZpLogOwner(const ZpLogOwner&) = delete;
    ZpLogOwner& operator=(const ZpLogOwner&) = delete;

    // The owner of the calling thread's work; null when none.
    static const std::string* current();
    // Warnings and errors posted on the calling thread so far.
    static uint64_t toldOnThisThread();

private:
    const std::string* mOuter;
    const std::string* mOuterPath;
    const std::string* mOuterShown;
};
