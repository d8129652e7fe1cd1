#pragma once

#include <string_view>

// The built-in prototype text (EXTERNPROTO declarations of every built-in node type)
// compiled into the engine library. Loading the library registers it as the text
// resource "PROTOS_FILE", where the start-up code looks it up.
class ZpBuiltinProtos {
public:
    static constexpr const char* kResourceName = "PROTOS_FILE";

    // The compiled text, exactly as registered (no terminator counted).
    static std::string_view text();
    // Registers the text again, e.g. after a test removed or replaced the resource.
    static void registerResource();
};
