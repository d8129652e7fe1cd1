/*
 * Gives image tests a temporary folder, a log of error reports and a helper that reads a file
 * through ZpImage into a plain ReadResult. The constructor resets the database state before the
 * test body runs, and the destructor shuts ZpImage down and removes the folder. Reports reach
 * errors_ through a static callback that gets the fixture as its first argument.
 */
#include "support/ImageFormatsTest.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pxlDatabase.h"
#include "pxlError.h"

// handler_ is the last member, so errors_ exists before it is built and outlives it.
ImageFormatsTest::ImageFormatsTest() : handler_(&ImageFormatsTest::collect, this) {
  unsetenv("HVPL_DATABASE");
  pxlShutdown();  // the next lookup reads the installed database
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/hvpl_formats_XXXXXX";
  // On failure dir_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) dir_ = pattern;
}

ImageFormatsTest::~ImageFormatsTest() {
  ZpImage::shutdown();
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

void ImageFormatsTest::collect(void* self, int severity, const char* message, char*) {
  // Lower severities are dropped, so a warning alone leaves the log empty.
  if (severity == pxlSevError || severity == pxlSevFatal)
    static_cast<ImageFormatsTest*>(self)->errors_.push_back(message ? message : "");
}

bool ImageFormatsTest::logged(const std::string& part) const {
  for (const std::string& e : errors_)
    if (e.find(part) != std::string::npos) return true;
  return false;
}

std::string ImageFormatsTest::log() const {
  std::string s;
  for (const std::string& e : errors_) s += e + "\n";
  return s;
}

std::string ImageFormatsTest::write(const std::string& name, const Bytes& bytes) const {
  const std::string path = dir_ + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

Bytes ImageFormatsTest::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string t = s.str();
  return Bytes(t.begin(), t.end());
}

ReadResult ImageFormatsTest::read(const std::string& path, ZpImage::ZpRenderFormat rows) {
  ReadResult r;
  ZpImage image(rows);
  const char* name = path.c_str();
  r.result = image.readImage(name);
  // After a failure the other fields keep their defaults.
  if (r.result != 1) return r;
  r.width = image.getWidth();
  r.height = image.getHeight();
  r.components = image.getComponents();
  r.binaryAlpha = image.getProperty(ZpImage::kBinaryAlpha) != 0;
  // The pixels are copied because image is gone once this function returns.
  if (image.data)
    r.pixels.assign(image.data, image.data + size_t(r.width) * size_t(r.height) * size_t(image.getDepth()) *
                                                 size_t(r.components));
  return r;
}
