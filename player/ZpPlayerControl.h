#pragma once
// The player control as the player command hosts it: loaded from the library beside the
// player (registered there first when the registry names none or another file), created
// by its ProgID, given the player's site and the page's parameters, activated in the
// player's window, and closed again. User-interface thread only.
#include <string>

#include "AXHVPLib.h"
#include "ZcOleControl.h"
#include "ZcPropertyPages.h"

class ZpPropertyBag;

class ZpPlayerControl {
public:
  ZpPlayerControl() = default;
  ~ZpPlayerControl();
  ZpPlayerControl(ZpPlayerControl const&) = delete;
  ZpPlayerControl& operator=(ZpPlayerControl const&) = delete;

  // The control's library beside the player's own.
  static std::string libraryPath();
  // Registers the library when HKEY_CLASSES_ROOT lacks the control's ProgID or names
  // another file for it; true when it is registered afterwards, else failure says why.
  static bool registerIfNeeded(std::string const& library, std::string& failure);

  // Loads and registers the library, enters the apartment and creates the control with the
  // site; false (logged) when the control cannot be made. Whether the engine started is
  // another matter: see hasEngine.
  bool create(IOleClientSite* site);
  // Whether the library started the engine.
  static bool hasEngine();
  // Why create failed to register the library ("" when it did not fail there).
  std::string const& registrationFailure() const { return registrationFailure_; }
  HRESULT load(ZpPropertyBag& parameters);
  // In-place activation in the site's window, which opens the scene.
  HRESULT activate();
  // The control's window takes the whole client area of the site's window.
  void resize(int32_t width, int32_t height);
  // The control's window; null before activation.
  HWND window() const;
  // Deactivates, lets go of the control, leaves the apartment and the library.
  void close();

  IZxPlayerHost* host() const { return host_; }
  IUzp2* control() const { return control_; }

private:
  HMODULE library_ = nullptr;
  bool inApartment_ = false;
  IOleClientSite* site_ = nullptr;
  IOleObject* object_ = nullptr;
  IZxPlayerHost* host_ = nullptr;
  IUzp2* control_ = nullptr;
  std::string registrationFailure_;
};
