#pragma once

#include <string>

class pxlNameDict;

// Locating, reading and checking the format database file.
namespace pxlDatabaseReader {

// Magic tests by descriptor read at most this many header bytes; an expression that
// needs more is tried only on callers' buffers that are long enough.
constexpr int kMaxHeaderRead = 65536;

// HVPL_DATABASE when set, else "hvpl_database" beside the loaded hvpl_base11; empty
// (with the error reported) when neither can be found.
std::string locate();

// Fills dict from the file; headerLength gets the largest header the entries'
// match expressions need. Reports every failure; the dictionary keeps whatever was
// read before one.
void read(pxlNameDict* dict, int& headerLength);

}  // namespace pxlDatabaseReader
