#pragma once
// A module's resources: a library that has some exports ZsResourceTable, answering its
// entries. Types and names are texts; a numbered one is written "#237".
#include <cstddef>

struct ZsResourceEntry {
    const char* type;
    const char* name;
    const unsigned char* data;
    size_t size;
};

extern "C" {
using ZsResourceTableProc = const ZsResourceEntry* (*)(size_t* count);
}
