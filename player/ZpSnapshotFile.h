#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A frame written as an 8-bit RGB PNG. The file is written under a temporary name in the
// target folder and renamed over the target, so a failed write leaves no partial file and
// an existing file is replaced whole or not at all.
class ZpSnapshotFile {
public:
  // pixels: width * height words 0x00RRGGBB, rows top down. False with the reason in error.
  static bool write(std::string const& path, std::vector<uint32_t> const& pixels, int32_t width, int32_t height,
                    std::string& error);
};
