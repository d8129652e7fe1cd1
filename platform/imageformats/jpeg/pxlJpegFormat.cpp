#include "pxlJpegFormat.h"

#include <new>

#include "pxlJpegFile.h"

namespace {

// Registers the format with its database entry when the plug-in is loaded.
pxlJpegFormat gFormat;

}  // namespace

pxlJpegFormat::pxlJpegFormat() : pxlReadOnlyFormat("JPEG") {}

pxlJpegFormat::~pxlJpegFormat() = default;

pxlFile* pxlJpegFormat::newFileObj() { return new (std::nothrow) pxlJpegFile; }
