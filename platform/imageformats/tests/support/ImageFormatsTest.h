#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpImage.h"
#include "pxlSetLocalErrorHandler.h"

using Bytes = std::vector<unsigned char>;

// What ZpImage made of a file.
struct ReadResult {
  long result = 0;
  int width = 0, height = 0, components = 0;
  Bytes pixels;
  bool binaryAlpha = false;
};

// Tests over the installed database and the real plug-ins: a private folder for
// the fixtures, the database read afresh, and the library's reports collected.
class ImageFormatsTest : public ::testing::Test {
 protected:
  ImageFormatsTest();
  ~ImageFormatsTest() override;

  std::string write(const std::string& name, const Bytes& bytes) const;
  static Bytes readFile(const std::string& path);
  static ReadResult read(const std::string& path, ZpImage::ZpRenderFormat rows = ZpImage::kFileRows);

  // Reports at error severity since the last clear.
  const std::vector<std::string>& errors() const { return errors_; }
  bool logged(const std::string& part) const;
  void clearLog() { errors_.clear(); }
  std::string log() const;

 private:
  static void collect(void* self, int severity, const char* message, char*);

  std::string dir_;
  std::vector<std::string> errors_;
  pxlSetLocalErrorHandler handler_;
};
