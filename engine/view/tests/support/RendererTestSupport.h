#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ScopedEnv.h"
#include "TempConfigFolder.h"
#include "ZpPlayerPrefs.h"
#include "ZpRenderTarget.h"

namespace viewtest {

// A private folder, removed with everything in it at the end.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

// The file of a test library built for these tests ("kel11_d3d" -> .../libkel11_d3d.so);
// "inert/kel11_d3d" names the library of that name that does nothing.
std::string fixtureFile(const char* name);

// A fresh configuration (so a fresh registry) and a library folder holding just the
// named test libraries; both on their variables for the life of the object.
class RendererEnvironment {
public:
  explicit RendererEnvironment(std::initializer_list<const char*> libraries);
  // Makes the named test libraries available (or no longer available) from now on, in
  // front of the installed ones.
  void install(const char* library);
  void uninstall(const char* library);
  // Keeps the named back-ends ("D3D", "NoRender", ...) from registering themselves: a copy
  // of their library that cannot register comes first on the library path.
  void blockRegistration(std::initializer_list<const char*> names);
  const std::string& libraryFolder() const { return mLibraries.path(); }

private:
  TempConfigFolder mConfig;
  TempFolder mLibraries;
  ScopedEnv mLibraryVariable;
};

// Registry entries under the renderer root key.
void writeRenderer(const std::string& name, const std::string& path, const char* uiName = nullptr);
// A subkey with a UIName and no path; with debugPath, a `debug_path` too (what the
// back-end's unregistration leaves behind).
void writeRendererWithoutPath(const std::string& name, bool debugPath = false);
void deleteRendererRoot();
bool rendererRootExists();
// A text value of a renderer subkey (as stored, without its terminator), "" when absent.
std::string readRendererText(const std::string& name, const char* value);
// A DWORD value of a renderer subkey, 0 when absent.
uint32_t readRendererDword(const std::string& name, const char* value);

// Preferences the tests set directly; nothing is stored.
class TestPrefs : public ZpPlayerPrefs {
public:
  explicit TestPrefs(const char* renderer = "AUTO", bool forceSoftware = false);
  int show(ZpPrefSheetClient*, int32_t) override { return 0; }
  void close() override {}
};

class TestTarget : public ZpRenderTarget {
public:
  void* getWindow() const override { return nullptr; }
  int32_t getDepth() const override { return 16; }
};

// Whether the library file is mapped into the process now.
bool isLoaded(const std::string& file);

}  // namespace viewtest
