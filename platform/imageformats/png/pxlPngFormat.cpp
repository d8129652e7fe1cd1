#include "pxlPngFormat.h"

#include <new>

#include "pxlPngFile.h"

namespace {

// Registers the format with its database entry when the plug-in is loaded.
pxlPngFormat gFormat;

}  // namespace

pxlPngFormat::pxlPngFormat() : pxlReadOnlyFormat("PNG") {}

pxlPngFormat::~pxlPngFormat() = default;

pxlFile* pxlPngFormat::newFileObj() { return new (std::nothrow) pxlPngFile; }
