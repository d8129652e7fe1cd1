/*
 * Keeps each report the owner of its own C heap strings: copying duplicates the texts through
 * setText, and destruction frees them. Two reports therefore never share a text.
 */
#include "ZmDiagnostics.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

ZmDiagnostics::ZmDiagnostics(const ZmDiagnostics& other) {
    *this = other;
}

ZmDiagnostics& ZmDiagnostics::operator=(const ZmDiagnostics& other) {
    if (this == &other) {
        return *this;
    }
    // The old texts are ours: free them rather than leak them under the copies.
    setText(decoderName, other.decoderName);
    setText(soundLibraryName, other.soundLibraryName);
    setText(cardName, other.cardName);
    setText(cardDescription, other.cardDescription);
    decoderVersion = other.decoderVersion;
    soundLibraryVersion = other.soundLibraryVersion;
    midiCapable = other.midiCapable;
    return *this;
}

ZmDiagnostics::~ZmDiagnostics() {
    freeTexts();
}

void ZmDiagnostics::setText(char*& field, const char* value) {
    // Copied before the old text is freed, so value may point into the very text being replaced.
    char* copy = value ? strdup(value) : nullptr;
    std::free(field);
    field = copy;
}

// The fields are set to null as they are freed, so a second call does no harm.
void ZmDiagnostics::freeTexts() {
    for (char** field : {&decoderName, &soundLibraryName, &cardName, &cardDescription}) {
        std::free(*field);
        *field = nullptr;
    }
}
