/*
 * Reads a run's results without a parser: the log is searched as plain text, and a picture is
 * judged by a pixel whose channels are compared with wide thresholds.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PngImage.h"

// Small checks of what a player run leaves: its log, and the colours of its picture.

inline void writeFile(std::filesystem::path const& path, std::string const& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The piece must not be empty,
// because the search moves on by its length.
inline size_t countOf(std::string const& text, std::string const& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// The size test comes first so that the subtraction cannot wrap on a short log. The newline is
// part of the match.
inline bool lastLineIs(std::string const& log, std::string const& line) {
  return log.size() >= line.size() + 1 && log.compare(log.size() - line.size() - 1, line.size() + 1, line + "\n") == 0;
}

struct Colour {
  int r, g, b;
};

// The pixel 0x00FF8000 gives 255, 128, 0. The caller keeps x and y inside the picture.
inline Colour colourAt(PngImage const& picture, uint32_t x, uint32_t y) {
  uint32_t const p = picture.pixels[size_t(y) * picture.width + x];
  return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

inline Colour middleOf(PngImage const& picture) { return colourAt(picture, picture.width / 2, picture.height / 2); }

// Clearly one primary colour, lit or not.
inline bool isRed(Colour c) { return c.r > 100 && c.g < 60 && c.b < 60; }
inline bool isGreen(Colour c) { return c.g > 100 && c.r < 60 && c.b < 60; }
inline bool isBlue(Colour c) { return c.b > 100 && c.r < 60 && c.g < 60; }
