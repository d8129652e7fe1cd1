#include "ZpPlayerControl.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ZcCom.h"
#include "ZcModule.h"
#include "ZcText.h"
#include "ZpApp.h"
#include "ZpLog.h"
#include "ZpPropertyBag.h"
#include "ZsWin32.h"

namespace {

constexpr LONG kVerbInPlaceActivate = -5;
// The notices of cancelled downloads come within moments; past this the library is kept.
constexpr std::chrono::seconds kCallbackWait{20};

// Dispatches this thread's messages until the library may be unloaded (its objects that
// downloads call back have all heard their last notice) or kCallbackWait has passed.
bool waitUntilUnloadable(HMODULE library) {
  auto const canUnloadNow = reinterpret_cast<ZcCanUnloadNowProc>(GetProcAddress(library, "DllCanUnloadNow"));
  if (canUnloadNow == nullptr) return true;
  auto const deadline = std::chrono::steady_clock::now() + kCallbackWait;
  for (;;) {
    MSG msg;
    while (canUnloadNow() != S_OK && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (canUnloadNow() == S_OK) return true;
    auto const now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 100)), QS_ALLINPUT);
  }
}

// The file HKEY_CLASSES_ROOT names for the control's ProgID; "" when none.
std::string registeredFile() {
  std::u16string const progId = ZcText::widen(kHvpProgId);
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) return {};
  OLECHAR text[40];
  if (StringFromGUID2(clsid, text, 40) == 0) return {};
  std::string const key = "CLSID\\" + ZcText::narrow(text) + "\\InprocServer32";
  HKEY server = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &server) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::string file;
  if (RegQueryValueExA(server, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
    std::vector<char> data(size + 1, 0);
    if (RegQueryValueExA(server, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS)
      file = data.data();
  }
  RegCloseKey(server);
  return file;
}

bool sameFile(std::string const& a, std::string const& b) {
  std::error_code error;
  return !a.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

// An object of the class from the library this player holds, not from the one the registry
// names: the registry is shared by every build of the user, and another build starting at
// the same instant may register its own copy between this player's registration and this.
HRESULT createFrom(HMODULE library, REFCLSID clsid, IUnknown** out) {
  auto const getClassObject = reinterpret_cast<ZcGetClassObjectProc>(GetProcAddress(library, "DllGetClassObject"));
  if (getClassObject == nullptr) return CO_E_ERRORINDLL;
  void* made = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, &made);
  if (FAILED(hr)) return hr;
  auto* const factory = static_cast<IClassFactory*>(made);
  hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
  factory->Release();
  return hr;
}

}  // namespace

ZpPlayerControl::~ZpPlayerControl() { close(); }

std::string ZpPlayerControl::libraryPath() {
  std::string const own = ZcModule::fileOf(reinterpret_cast<void const*>(&ZpPlayerControl::libraryPath));
  std::filesystem::path const library = std::filesystem::path(own).parent_path() / "libhv10_axuzp.so";
  std::error_code error;
  std::filesystem::path const canonical = std::filesystem::weakly_canonical(library, error);
  return (error ? library : canonical).string();
}

bool ZpPlayerControl::registerIfNeeded(std::string const& library, std::string& failure) {
  std::string const named = registeredFile();
  if (sameFile(named, library)) return true;
  ZpLog::postTrace(named.empty() ? "Registering the player control '%s': it is not registered\n"
                                 : "Registering the player control '%s': the registry names '%s'\n",
                   library.c_str(), named.c_str());
  HMODULE const module = LoadLibraryA(library.c_str());
  // A library that does not load is a broken install, not a failed registration.
  if (module == nullptr) return false;
  auto const registerServer = reinterpret_cast<ZcRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
  SetErrorInfo(0, nullptr);
  HRESULT const hr = registerServer != nullptr ? registerServer() : E_FAIL;
  FreeLibrary(module);
  if (SUCCEEDED(hr)) return true;
  ZpLog::postError(0xc00006dbu, "Unable to register the player control '%s' (0x%08x)", library.c_str(),
                   static_cast<unsigned>(hr));
  // The server leaves the key and the reason as the thread's error information.
  IErrorInfo* info = nullptr;
  BSTR description = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    info->GetDescription(&description);
    info->Release();
  }
  failure = description != nullptr ? ZcText::narrow(description) : "";
  SysFreeString(description);
  if (failure.empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    failure = registerServer != nullptr ? std::string("its registration answered ") + code
                                        : "'" + library + "' has no DllRegisterServer";
  }
  return false;
}

bool ZpPlayerControl::hasEngine() { return getZpApp(ZpAppTypeApp) != nullptr; }

bool ZpPlayerControl::create(IOleClientSite* site) {
  std::string const library = libraryPath();
  // Held for the whole run, so that the engine it starts is started once.
  library_ = LoadLibraryA(library.c_str());
  if (library_ == nullptr) {
    ZpLog::postError(0xc00006dbu, "Unable to load the player control '%s'", library.c_str());
    return false;
  }
  registrationFailure_.clear();
  if (!registerIfNeeded(library, registrationFailure_)) return false;
  inApartment_ = SUCCEEDED(CoInitialize(nullptr));
  std::u16string const progId = ZcText::widen(kHvpProgId);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
  IUnknown* object = nullptr;
  if (SUCCEEDED(hr))
    hr = createFrom(library_, clsid, &object);
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object_));
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IZxPlayerHost, reinterpret_cast<void**>(&host_));
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IUzp2, reinterpret_cast<void**>(&control_));
  if (object != nullptr) object->Release();
  if (SUCCEEDED(hr) && site != nullptr) {
    site_ = site;
    site_->AddRef();
    hr = object_->SetClientSite(site_);
  }
  if (FAILED(hr)) {
    ZpLog::postError(0xc00006dbu, "Unable to create the player control %s (0x%08x)", kHvpProgId,
                     static_cast<unsigned>(hr));
    return false;
  }
  return true;
}

HRESULT ZpPlayerControl::load(ZpPropertyBag& parameters) {
  if (object_ == nullptr) return E_FAIL;
  IPersistPropertyBag* persist = nullptr;
  HRESULT hr = object_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist));
  if (FAILED(hr)) return hr;
  hr = persist->Load(&parameters, nullptr);
  persist->Release();
  return hr;
}

HRESULT ZpPlayerControl::activate() {
  if (object_ == nullptr) return E_FAIL;
  return object_->DoVerb(kVerbInPlaceActivate, nullptr, site_, 0, nullptr, nullptr);
}

void ZpPlayerControl::resize(int32_t width, int32_t height) {
  if (object_ == nullptr) return;
  IOleInPlaceObject* inPlace = nullptr;
  if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) return;
  RECT const area{0, 0, width, height};
  inPlace->SetObjectRects(&area, &area);
  inPlace->Release();
}

HWND ZpPlayerControl::window() const {
  if (object_ == nullptr) return nullptr;
  IOleInPlaceObject* inPlace = nullptr;
  if (FAILED(object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) return nullptr;
  HWND window = nullptr;
  inPlace->GetWindow(&window);
  inPlace->Release();
  return window;
}

void ZpPlayerControl::close() {
  if (object_ != nullptr) {
    object_->Close(0);
    object_->SetClientSite(nullptr);
  }
  if (host_ != nullptr) host_->Release();
  if (control_ != nullptr) control_->Release();
  if (object_ != nullptr) object_->Release();
  host_ = nullptr;
  control_ = nullptr;
  object_ = nullptr;
  if (site_ != nullptr) site_->Release();
  site_ = nullptr;
  // Closing cancelled the control's downloads; their notices still call into the library.
  bool const unloadable = library_ == nullptr || waitUntilUnloadable(library_);
  if (!unloadable)
    ZpLog::postTrace("The player control's downloads did not end within %lld s: its library stays loaded\n",
                     static_cast<long long>(kCallbackWait.count()));
  if (inApartment_) CoUninitialize();
  inApartment_ = false;
  // The last hold on the library: the engine it started ends here.
  if (library_ != nullptr && unloadable) FreeLibrary(library_);
  library_ = nullptr;
}
