#include "pxlGzipFormat.h"

#include <new>

#include "pxlGzipFile.h"

namespace {

// Registers the format with its database entry when the plug-in is loaded.
pxlGzipFormat gFormat;

}  // namespace

pxlGzipFormat::pxlGzipFormat() : pxlFormat("gzip") {}

pxlGzipFormat::~pxlGzipFormat() = default;

void pxlGzipFormat::getPreferredPageSize(int x, int y, int z, int c, int& px, int& py, int& pz, int& pc,
                                         pxlOrientation) {
  px = x > 0 ? x : 1;
  py = y > 0 ? y : 1;
  pz = z > 0 ? z : 1;
  pc = c > 0 ? c : 1;
}

pxlFile* pxlGzipFormat::newFileObj() { return new (std::nothrow) pxlGzipFile; }
