#pragma once
// The audio/video support report filled from the mixer. The record owns its texts (C heap)
// and frees them itself; readers must not free them.
#include <cstdint>

class ZmDiagnostics {
public:
    ZmDiagnostics() = default;
    ZmDiagnostics(const ZmDiagnostics& other);
    ZmDiagnostics& operator=(const ZmDiagnostics& other);
    ~ZmDiagnostics();

    // Replaces one text with a copy of value (null clears it).
    static void setText(char*& field, const char* value);

    char* decoderName = nullptr;
    int32_t decoderVersion = 0;
    char* soundLibraryName = nullptr;
    int32_t soundLibraryVersion = 0;
    char* cardName = nullptr;
    char* cardDescription = nullptr;
    uint8_t midiCapable = 0;

private:
    void freeTexts();
};
