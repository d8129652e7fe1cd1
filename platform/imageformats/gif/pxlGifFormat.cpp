#include "pxlGifFormat.h"

#include <new>

#include "pxlGifFile.h"

namespace {

// Registers the format with its database entry when the plug-in is loaded.
pxlGifFormat gFormat;

}  // namespace

pxlGifFormat::pxlGifFormat() : pxlReadOnlyFormat("GIF") {}

pxlGifFormat::~pxlGifFormat() = default;

pxlFile* pxlGifFormat::newFileObj() { return new (std::nothrow) pxlGifFile; }
