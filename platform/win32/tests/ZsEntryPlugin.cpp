// A library with an entry point, loaded in the kernel tests: each call appends its reason to
// the file ZS_ENTRY_LOG names, and the attach fails while ZS_ENTRY_REFUSE is set.
#include <cstdio>
#include <cstdlib>

#include "ZsDllMain.h"

extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (const char* log = std::getenv("ZS_ENTRY_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%u\n", static_cast<unsigned>(reason));
            std::fclose(file);
        }
    }
    return !(reason == DLL_PROCESS_ATTACH && std::getenv("ZS_ENTRY_REFUSE"));
}
