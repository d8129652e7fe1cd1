/*
 * Builds the surroundings a renderer test runs in: a temporary library folder filled with symbolic
 * links to test libraries, and registry entries describing renderers. RendererEnvironment has to
 * exist before the registry helpers are used, because it supplies the fresh configuration they
 * write to. The write helpers create keys under one root, the read helpers turn a missing key or
 * value into an empty result, and deleteRendererRoot clears the whole tree. Setup problems are
 * mostly reported through non-fatal expectations, so a test carries on after them.
 */
#include "RendererTestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace viewtest {

namespace fs = std::filesystem;

namespace {
constexpr const char* kRoot = "SOFTWARE\\Halvorn\\KelRenderer\\1.0";

// Opens the key if it exists and otherwise creates it with its missing parents, so writing works
// on an empty registry. The caller closes the key.
HKEY createKey(const std::string& subkey)
{
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  return key;
}

void setText(HKEY key, const char* value, const std::string& text)
{
  // The size counts the terminating null, unlike the path value in writeRenderer.
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}
}  // namespace

TempFolder::TempFolder()
{
  std::string pattern = (fs::temp_directory_path() / "halvorn-view-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. On
  // failure mPath stays empty and the destructor has nothing to remove.
  if (mkdtemp(pattern.data())) mPath = pattern;
  EXPECT_FALSE(mPath.empty());
}

TempFolder::~TempFolder()
{
  std::error_code ignored;
  // The error code overload keeps the destructor from throwing. Links are removed as links, so the
  // libraries they point to survive.
  if (!mPath.empty()) fs::remove_all(mPath, ignored);
}

// The "lib" prefix goes after the folder part: "inert/kel11_d3d" splits into "inert/" and
// "kel11_d3d" and ends in "/inert/libkel11_d3d.so".
std::string fixtureFile(const char* name)
{
  std::string text = name;
  size_t slash = text.rfind('/');
  std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  return std::string(HALVORN_TEST_VIEW_LIBS) + "/" + folder + "lib" + text.substr(folder.size()) + ".so";
}

// Relies on the member order in the class: mLibraries must be built before its path goes into the
// variable, and on destruction the variable goes before the folder.
RendererEnvironment::RendererEnvironment(std::initializer_list<const char*> libraries)
    : mLibraryVariable("HALVORN_LIBRARY_PATH", mLibraries.path().c_str())
{
  for (const char* library : libraries) install(library);
  // One screen depth for every probe.
  ZsTestDriver::useHeadlessScreen(640, 480, 16);
}

namespace {
// "inert/kel11_d3d" -> the folder part and the library name.
std::pair<std::string, std::string> splitLibrary(const char* library)
{
  std::string text = library;
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {"", text};
  // The folder keeps its slash, so joining both parts gives the original name back.
  return {text.substr(0, slash + 1), text.substr(slash + 1)};
}
}  // namespace

void RendererEnvironment::install(const char* library)
{
  auto [folder, name] = splitLibrary(library);
  // The link drops the folder part, so "inert/kel11_d3d" and "kel11_d3d" compete for the same
  // libkel11_d3d.so. Installing one while the other is present fails the expectation; uninstall it
  // first.
  fs::path link = fs::path(mLibraries.path()) / ("lib" + name + ".so");
  std::error_code error;
  fs::create_symlink(fixtureFile((folder + name).c_str()), link, error);
  EXPECT_FALSE(error) << error.message();
}

void RendererEnvironment::uninstall(const char* library)
{
  fs::remove(fs::path(mLibraries.path()) / ("lib" + splitLibrary(library).second + ".so"));
}

// Names missing from the table are passed over. A listed library must not be installed already,
// since install cannot replace a link.
void RendererEnvironment::blockRegistration(std::initializer_list<const char*> names)
{
  static const std::pair<const char*, const char*> kLibraries[] = {
      {"D3D", "inert/kel11_d3d"}, {"MicrosoftOpenGL", "inert/kel11_msgl"}, {"SpiClops", "inert/kel11_spi"},
      {"NoRender", "inert/kel11_norender"}};
  for (const char* name : names)
    for (const auto& [backEnd, library] : kLibraries)
      if (std::string(name) == backEnd) install(library);
}

void writeRenderer(const std::string& name, const std::string& path, const char* uiName)
{
  HKEY key = createKey(std::string(kRoot) + "\\" + name);
  // As the back-ends store it: without the terminating null.
  RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), static_cast<DWORD>(path.size()));
  if (uiName) setText(key, "UIName", uiName);
  RegCloseKey(key);
}

void writeRendererWithoutPath(const std::string& name, bool debugPath)
{
  HKEY key = createKey(std::string(kRoot) + "\\" + name);
  setText(key, "UIName", name + " without a path");
  if (debugPath) setText(key, "debug_path", "/home/developer/lib" + name + ".so");
  RegCloseKey(key);
}


void deleteRendererRoot()
{
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_ALL_ACCESS, &root) == 0) {
    char name[256];
    // A key with subkeys cannot be deleted, so the children go first. Index 0 is right each time
    // because the rest move up after a deletion; the break prevents an endless loop when one
    // cannot be deleted.
    while (RegEnumKeyA(root, 0, name, sizeof name) == 0)
      if (RegDeleteKeyA(root, name) != 0) break;
    RegCloseKey(root);
  }
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRoot), 0);
}

bool rendererRootExists()
{
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_READ, &root) != 0) return false;
  RegCloseKey(root);
  return true;
}

std::string readRendererText(const std::string& name, const char* value)
{
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kRoot) + "\\" + name).c_str(), 0, KEY_READ, &key) != 0) return "";
  DWORD size = 0;
  std::string text;
  // The first query only asks for the size, the second fetches the bytes. If the second fails,
  // text is cleared and the minimum below keeps it empty whatever size holds.
  if (RegQueryValueExA(key, value, nullptr, nullptr, nullptr, &size) == 0) {
    text.resize(size);
    if (RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) != 0) text.clear();
    text.resize(std::min<size_t>(size, text.size()));
  }
  RegCloseKey(key);
  return text;
}

uint32_t readRendererDword(const std::string& name, const char* value)
{
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kRoot) + "\\" + name).c_str(), 0, KEY_READ, &key) != 0) return 0;
  // Starting from 0 makes a missing value read as 0, the same as a stored 0.
  DWORD data = 0, size = sizeof data;
  RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  return data;
}

TestPrefs::TestPrefs(const char* renderer, bool forceSoftware)
{
  setRenderer(renderer);
  set(ForceSoftwareRendering, forceSoftware ? 1 : 0);
}

bool isLoaded(const std::string& file)
{
  // RTLD_NOLOAD yields a handle only for a library already in the process, so asking does not load
  // it. A successful call adds a reference, which dlclose gives back.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace viewtest
