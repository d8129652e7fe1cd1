#include "ZpWin32KelManager.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "KelFactory.h"
#include "KelRendererEntries.h"
#include "ZpLog.h"
#include "ZpOpenGLOverride.h"
#include "ZpPlayerPrefs.h"
#include "ZpRendererEntryCheck.h"
#include "ZpResource.h"
#include "ZptLibrary.h"
#include "ZptLibraryResolver.h"
#include "ZsRegistryBatch.h"
#include "ZsWin32.h"

namespace {

constexpr const char* kClassName = "ZpWin32KelManager";
constexpr size_t kUINameBytes = 60;


bool sameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

bool succeeded(LONG status) { return status == static_cast<LONG>(ERROR_SUCCESS); }

// A library loaded by name, or null without a word when no copy is installed: absent
// back-ends and probe libraries are the normal case on most machines.
ZptLibrary* openIfInstalled(const char* name)
{
  bool installed = false;
  for (const std::string& candidate : ZptLibraryResolver::candidatePaths(name))
    installed = installed || access(candidate.c_str(), F_OK) == 0;
  return installed ? ZptLibrary::open(name) : nullptr;
}

bool canLoad(const char* name)
{
  ZptLibrary* library = openIfInstalled(name);
  delete library;
  return library != nullptr;
}

// A back-end writes its own entry under the root key.
void registerBackEnd(const char* library)
{
  ZptLibrary* module = openIfInstalled(library);
  if (!module) return;
  if (auto proc = reinterpret_cast<KelRegisterServerEntry>(module->symbol("DllRegisterServer"))) proc();
  delete module;
}

struct KnownBackEnd {
  const char* name;
  const char* library;
};
// In the order they are registered; the last is the view's fallback, which no installer
// writes here.
constexpr KnownBackEnd kKnownBackEnds[] = {
    {"D3D", "kel11_d3d"},
    {"MicrosoftOpenGL", "kel11_msgl"},
    {"SpiClops", "kel11_spi"},
    {"NoRender", "kel11_norender"},
};

bool hasSubkey(HKEY root, const char* name)
{
  HKEY key = nullptr;
  if (!succeeded(RegOpenKeyExA(root, name, 0, KEY_READ, &key))) return false;
  RegCloseKey(key);
  return true;
}

// The `path` of an open renderer key; false when it has none. Back-ends store it without
// its terminating null, so the buffer has room for one.
bool readPath(HKEY key, std::string& path)
{
  DWORD size = 0;
  if (!succeeded(RegQueryValueExA(key, "path", nullptr, nullptr, nullptr, &size))) return false;
  std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
  if (!succeeded(RegQueryValueExA(key, "path", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size)))
    return false;
  path = text.data();
  return true;
}

const KnownBackEnd* knownBackEnd(const char* name)
{
  for (const KnownBackEnd& known : kKnownBackEnds)
    if (sameName(known.name, name)) return &known;
  return nullptr;
}

// The copy of a back-end this player would load by name; "" for back-ends it does not
// carry (their entries are taken as they stand).
std::string installedCopy(const char* name)
{
  const KnownBackEnd* known = knownBackEnd(name);
  return known ? ZpRendererEntryCheck::installedCopy(known->library) : std::string();
}

// What is wrong with the entry of a back-end this player carries; None when it is good or
// when the player carries no copy that could replace it.
ZpRendererEntryCheck::Problem entryProblem(HKEY root, const KnownBackEnd& known)
{
  const std::string installed = ZpRendererEntryCheck::installedCopy(known.library);
  if (installed.empty()) return ZpRendererEntryCheck::Problem::None;
  HKEY key = nullptr;
  if (!succeeded(RegOpenKeyExA(root, known.name, 0, KEY_READ, &key))) return ZpRendererEntryCheck::Problem::NoPath;
  std::string path;
  const bool hasPath = readPath(key, path);
  RegCloseKey(key);
  return ZpRendererEntryCheck::check(hasPath ? path.c_str() : nullptr, installed);
}

// Every entry the table leaves out is told to the user: without it a player that draws
// nothing gives no reason.
void leaveOut(const char* name, const std::string& reason)
{
  ZpLog::postWarn(0x800006c5u, "Renderer '%s' left out: %s", name, reason.c_str());
}

}  // namespace

ZpKelManager* ZpKelManager::create(ZpPlayerPrefs* prefs) { return ZpWin32KelManager::create(prefs); }

ZpWin32KelManager* ZpWin32KelManager::create(ZpPlayerPrefs* prefs)
{
  auto* manager = new ZpWin32KelManager(prefs);
  manager->scanRegistry();
  return manager;
}

ZpWin32KelManager::ZpWin32KelManager(ZpPlayerPrefs* prefs) : mPrefs(prefs) {}

const char* ZpWin32KelManager::getName(int32_t index) const
{
  return index >= 0 && index < getEntryCount() ? mNames[index].c_str() : "";
}

const char* ZpWin32KelManager::getUIName(int32_t index) const
{
  return index >= 0 && index < getEntryCount() ? mUINames[index].c_str() : "";
}

void ZpWin32KelManager::scanRegistry()
{
  // Other players may scan and register at the same moment, this build or another: the
  // whole scan is one batch, so that the entries read are the ones it found or wrote.
  ZsRegistryBatch batch(HKEY_LOCAL_MACHINE);
  HKEY root = nullptr;
  bool registered = false;
  if (!succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_READ, &root))) {
    // A registry without the key has never seen a back-end: let them write it.
    for (const KnownBackEnd& known : kKnownBackEnds) registerBackEnd(known.library);
    registered = true;
    if (!succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_READ, &root))) {
      ZpLog::postTrace("%s: failed to open renderer key %s", kClassName, kRootKey);
      ZpLog::postFatal(1640, " No Renderers are in registry.  Reinstall required.");
      return;
    }
  }
  if (!registered) {
    // The registry is shared by every build and install of the user: an entry that names
    // no usable library, or another copy than the one beside this player, is written again
    // by the back-end this player carries.
    for (const KnownBackEnd& known : kKnownBackEnds) {
      const bool missing = !hasSubkey(root, known.name);
      const ZpRendererEntryCheck::Problem problem =
          missing ? ZpRendererEntryCheck::Problem::None : entryProblem(root, known);
      if (missing) {
        registerBackEnd(known.library);
      } else if (problem != ZpRendererEntryCheck::Problem::None) {
        ZpLog::postTrace("%s: registering %s again from this player's copy", kClassName, known.name);
        registerBackEnd(known.library);
      }
      if (sameName(known.name, "SpiClops")) ZpLog::postTrace(missing ? "SpiClops loaded manually" : "SpiClops loaded");
    }
  }
  readEntries(root);
  RegCloseKey(root);
  if (batch.status() == static_cast<LONG>(ERROR_SUCCESS) && batch.commit() != static_cast<LONG>(ERROR_SUCCESS))
    ZpLog::postWarn(0x800006c5u, "Renderer entries could not be stored: %s", batch.failure().c_str());
}

void ZpWin32KelManager::readEntries(void* rootKey)
{
  HKEY root = static_cast<HKEY>(rootKey);
  DWORD subkeys = 0, longestName = 0;
  if (!succeeded(RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &subkeys, &longestName, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr)))
    subkeys = 0;

  char* autoName = ZpResource::findString(-1, "Automatic Renderer Choice");
  mNames.push_back(kAuto);
  mUINames.push_back(autoName ? autoName : "");
  mPaths.emplace_back();
  ZpResource::freeString(autoName);

  std::vector<char> name(longestName + 1);
  for (DWORD index = 0; index < subkeys; ++index) {
    if (!succeeded(RegEnumKeyA(root, index, name.data(), static_cast<DWORD>(name.size())))) continue;
    HKEY key = nullptr;
    if (!succeeded(RegOpenKeyExA(root, name.data(), 0, KEY_READ, &key))) continue;

    std::string subkey = name.data();
    std::string pathText;
    if (!readPath(key, pathText)) {
      ZpLog::postTrace("%s unable to query registry value %s", kClassName, "path");
      leaveOut(subkey.c_str(), ZpRendererEntryCheck::describe(ZpRendererEntryCheck::Problem::NoPath, nullptr, ""));
      RegCloseKey(key);
      continue;
    }

    // At most 59 characters; absent or longer, the subkey name shows.
    char uiText[kUINameBytes] = {};
    DWORD uiSize = sizeof uiText;
    std::string uiName = subkey.substr(0, kUINameBytes - 1);
    if (succeeded(RegQueryValueExA(key, "UIName", nullptr, nullptr, reinterpret_cast<BYTE*>(uiText), &uiSize))) {
      size_t length = strnlen(uiText, uiSize);
      if (length < kUINameBytes) uiName.assign(uiText, length);
    }
    RegCloseKey(key);

    const char* path = pathText.c_str();
    const std::string installed = installedCopy(subkey.c_str());
    const ZpRendererEntryCheck::Problem problem = ZpRendererEntryCheck::check(path, installed);
    if (problem == ZpRendererEntryCheck::Problem::NotInstalledCopy) {
      // Its own copy could not write the entry again: the one named still serves, but
      // the user should know which.
      ZpLog::postWarn(0x800006c5u, "Renderer '%s' is loaded from '%s', not from the copy installed with this player "
                      "('%s')", subkey.c_str(), path, installed.c_str());
    } else if (problem != ZpRendererEntryCheck::Problem::None) {
      leaveOut(subkey.c_str(), ZpRendererEntryCheck::describe(problem, path, installed));
      continue;
    }
    if (const char* reason = probe(subkey.c_str())) {
      leaveOut(subkey.c_str(), reason);
      continue;
    }

    mNames.push_back(subkey);
    mUINames.push_back(uiName);
    mPaths.emplace_back(path);
  }
}

const char* ZpWin32KelManager::probe(const char* name)
{
  if (sameName(name, "D3D")) return probeDirect3D();
  if (sameName(name, "OpenGL"))
    return canLoad("ZANTHERD11") ? nullptr : "the library ZANTHERD11 it needs is not installed";
  if (sameName(name, "MicrosoftOpenGL"))
    return canLoad("OPENGL32") ? nullptr : "the system's OpenGL library OPENGL32 is not installed";
  if (sameName(name, "SpiClops")) {
    ZpLog::postTrace("SpiClops library found");
    return canLoad("spiclops") ? nullptr : "the library spiclops it needs is not installed";
  }
  return nullptr;
}

const char* ZpWin32KelManager::probeDirect3D()
{
  mD3DHardware = 0;
  ZptLibrary* library = openIfInstalled("kel11_d3dCaps");
  if (!library) return "its probe library kel11_d3dCaps is not installed";
  auto caps = reinterpret_cast<KelRendererCapsEntry>(library->symbol("GetRendererCaps"));
  int32_t usable = 0, hardware = 0, sufficient = 0, unused = 0;
  if (caps) caps(&usable, &hardware, &sufficient, &unused);
  delete library;
  if (!caps) return "its probe library kel11_d3dCaps has no GetRendererCaps";
  mD3DHardware = hardware != 0;
  mD3DSufficient = sufficient != 0;
  return usable != 0 ? nullptr : "Direct3D cannot be used on this machine";
}

bool ZpWin32KelManager::forceSoftware() const
{
  return mPrefs && mPrefs->getBool(ZpPlayerPrefs::ForceSoftwareRendering);
}

bool ZpWin32KelManager::isPresent(const char* name) const { return findPath(name) != nullptr; }

const ZptPath* ZpWin32KelManager::findPath(const char* name) const
{
  for (size_t i = 1; i < mNames.size(); ++i)
    if (sameName(mNames[i].c_str(), name)) return &mPaths[i];
  return nullptr;
}

VbString ZpWin32KelManager::chooseAutomatic(ZpHeadContainer*)
{
  if (!forceSoftware()) {
    if (isPresent("MicrosoftOpenGL") && hasAcceleratedOpenGL() == 1) return "MicrosoftOpenGL";
    if (isPresent("D3D") && mD3DHardware) {
      if (mD3DSufficient) return "D3D";
      ZpLog::postLog(0x400006c2u,
                     "Direct3D hardware has been detected but its reported capabilities are not sufficient for all "
                     "ZanthePlayer requirements.  Since the rendering quality may therefore be less than desirable, "
                     "another renderer will be chosen.");
    }
  }
  for (const char* name : {"SpiClops", "OpenGL", "MicrosoftOpenGL"})
    if (isPresent(name)) return name;
  if (isPresent("D3D") && !mD3DHardware) return "D3D";
  if (mNames.size() > 1) {
    size_t chosen = (sameName(mNames[1].c_str(), "NoRender") && mNames.size() > 2) ? 2 : 1;
    return mNames[chosen].c_str();
  }
  ZpLog::postFatal(1648, "No renderers available.  Reinstall.");
  return VbString();
}

int32_t ZpWin32KelManager::screenColorDepth()
{
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  return static_cast<int32_t>(mode.dmBitsPerPel);
}

int32_t ZpWin32KelManager::hasAcceleratedOpenGL()
{
  if (mOpenGLProbe >= 0) return mOpenGLProbe;
  // Without a window nothing says which display the formats are for.
  if (!mTarget) return 0;
  HDC screen = GetDC(nullptr);
  const DWORD depth = static_cast<DWORD>(screenColorDepth());
  int32_t answer = 0;
  if (ZptLibrary* library = openIfInstalled("OPENGL32")) {
    if (auto describe = reinterpret_cast<KelDescribePixelFormatEntry>(library->symbol("DescribePixelFormat"))) {
      int count = describe(screen, 0, 0, nullptr);
      for (int format = 1; format <= count && !answer; ++format) {
        PIXELFORMATDESCRIPTOR pfd{};
        if (!describe(screen, format, sizeof pfd, &pfd)) continue;
        bool accelerated = (pfd.dwFlags & PFD_GENERIC_ACCELERATED) != 0;
        bool generic = (pfd.dwFlags & PFD_GENERIC_FORMAT) != 0;
        // Generic without acceleration is the software implementation.
        if ((pfd.dwFlags & PFD_SUPPORT_OPENGL) && pfd.cColorBits == depth && accelerated == generic) answer = 1;
      }
    }
    delete library;
  }
  if (screen) ReleaseDC(nullptr, screen);
  mOpenGLProbe = answer;
  return answer;
}

KelFactory* ZpWin32KelManager::openRenderer(ZpRenderTarget* target, ZpHeadContainer*)
{
  mTarget = target;
  KelFactory* factory = loadRequested();
  // The view falls back to NoRender and the run goes on: an error, not the end.
  if (!factory) ZpLog::postError(0xc00006c1u, "Unable to open renderer");
  return factory;
}

KelFactory* ZpWin32KelManager::loadRequested()
{
  VbString name = mPrefs ? mPrefs->getRenderer() : VbString(kAuto);
  if (name.caseInsensitiveIsEqual(kAuto)) {
    name = chooseAutomatic(nullptr);
    // Chosen because nothing else is left: the user sees an empty window and must know why.
    if (sameName(name, "NoRender"))
      ZpLog::postWarn(0x800006c0u, "Loading Nonrendering Renderer: no renderer that draws is available");
  }
  const bool force = forceSoftware();

  if ((sameName(name, "OpenGL") || sameName(name, "SpiClops")) && hasAcceleratedOpenGL() == 1) {
    int32_t override = ZpOpenGLOverride::dispatchSetting();
    if (force && override != 1)
      setenv(ZpOpenGLOverride::kVariable, "1", 1);
    else if (!force && override == 1)
      setenv(ZpOpenGLOverride::kVariable, "0", 1);
  }
  if (sameName(name, "D3D") && !force && mD3DHardware && !mD3DSufficient)
    ZpLog::postLog(0x400006c3u,
                   "The Direct3D hardware's reported capabilities are not sufficient for all ZanthePlayer "
                   "requirements.  Therefore, the rendering quality may be less than desirable.");

  if (const ZptPath* path = findPath(name)) {
    ZpLog::postTrace("Loading requested renderer from %s", path->getText());
    if (KelFactory* factory = openLibrary(*path)) {
      ZpLog::postTrace("Loaded requested renderer from %s", path->getText());
      return factory;
    }
  }
  // Without a name the automatic choice has already said that nothing is available.
  if (!name.isEmpty())
    ZpLog::postError(0xc00006c4u, "Failed to load requested renderer %s.  Check Installation", name.getString());
  return nullptr;
}

KelFactory* ZpWin32KelManager::openLibrary(const ZptPath& path)
{
  if (KelFactory* factory = useLoaded(path.getText())) return factory;
  ZpLog::postTrace("Opening requested renderer from %s", path.getText());
  ZptLibrary* library = takeReleased(path.getText());
  if (!library) library = ZptLibrary::open(path);
  if (!library) return nullptr;

  auto* factory = static_cast<KelFactory*>(library->symbol("StaticKelFactory"));
  if (!factory) {
    delete library;
    ZpLog::postError(0xc000066du, "Kel library had no StaticKelFactory object.");
    return nullptr;
  }
  if (!factory->isWorkable()) {
    delete library;
    ZpLog::postWarn(0x8000066eu, "Loaded Kel library is not workable.");
    return nullptr;
  }
  uint32_t version = factory->getVersion();
  ZpLog::postTrace(" UZP Kel version %x renderer version %x", kKelVersion, version);
  if (!factory->isCompatible(kKelVersion)) {
    ZpLog::postWarn(0x8000066fu, "Loaded Kel library version %x incompatible with ZanthePlayer version %x .", version,
                    kKelVersion);
    delete library;
    return nullptr;
  }
  addLoaded(path.getText(), library, factory);
  return factory;
}
