#pragma once
// Where OutputDebugStringA goes: nowhere unless HALVORN_DEBUG_OUTPUT is "stderr" or a file
// name (appended to), read at each call. Tests capture the text instead.
#include <functional>
#include <string>

class ZsDebugOutput {
public:
    static void write(const char* text);
    // While a capture is set, every text goes to it and nowhere else; null ends it.
    using Capture = std::function<void(const std::string&)>;
    static void setCapture(Capture capture);
};
