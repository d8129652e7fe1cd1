// The reader on any bytes: a clear result, and the tempo map answers for every tick.
#include "FuzzInputFile.h"
#include "ZmWin32NewMidiParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzInputFile(data, size);
    if (!path) {
        return 0;
    }
    ZmWin32NewMidiParser reader;
    ZmResult result = reader.load(path);
    if (result == ZM_OK) {
        int64_t last = reader.lastTick();
        reader.getTempoMap().ticksToNanoseconds(last < 0 ? 0 : last, reader.getDivision());
    } else if (result != ZM_FAIL && result != ZM_OUT_OF_MEMORY) {
        __builtin_trap();
    }
    return 0;
}
