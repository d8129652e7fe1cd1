// The converter on any bytes, with the controls the last input byte chooses: every buffer
// stays within its bounds and holds whole events, and conversion ends.
#include <vector>

#include "FuzzInputFile.h"
#include "ZmWin32MidiParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t choice = data[size - 1];
    const char* path = fuzzInputFile(data, size - 1);
    if (!path) {
        return 0;
    }
    ZmMidiStreamControls controls;
    controls.gain = (choice & 3) / 3.0f;
    controls.tempoScale = (choice >> 2 & 3) * 0.75f;
    ZmWin32MidiParser converter(&controls);
    if (!converter.open(path)) {
        return 0;
    }
    std::vector<char> block(ZmMidiStreamBuffer::kSize + 16, 0x55);
    ZmMidiStreamBuffer buffer;
    buffer.header.lpData = block.data();
    for (int call = 0; call < 100000; ++call) {
        buffer.resetConversion();
        controls.tempoChange = (choice & 0x10) && call % 3 == 0;
        int32_t result = converter.convertToBuffer(call == 0, &buffer);
        if (buffer.bytesRecorded > ZmMidiStreamBuffer::kSize || buffer.bytesRecorded % 12 != 0 ||
            block[ZmMidiStreamBuffer::kSize] != 0x55) {
            __builtin_trap();
        }
        if (result != 0) {
            break;
        }
    }
    return 0;
}
