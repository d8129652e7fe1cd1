#pragma once

#include <string>
#include <vector>

// The renderer entries the Graphics page lists and the two usability probes behind the
// software-only option.
struct ZpPrefRenderers {
  std::vector<std::string> names;
  std::vector<std::string> uiNames;
  bool openGLUsable = false;
  bool direct3DUsable = false;

  // The entries of the application's renderer manager, or none without one.
  static ZpPrefRenderers fromApplication();
  // Whether "Force Software-only Rendering" means anything for the renderer in force.
  static bool softwareOptionAvailable(const std::string& renderer, bool openGLUsable, bool direct3DUsable);
};
