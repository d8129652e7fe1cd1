/*
 * Copies the renderer manager's entries and abilities into a plain struct, so that the Graphics
 * page can list them and decide on its software option without asking the manager again.
 */
#include "ZpPrefRenderers.h"

#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpWin32KelManager.h"

ZpPrefRenderers ZpPrefRenderers::fromApplication()
{
  ZpPrefRenderers result;
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  auto* manager = globals ? dynamic_cast<ZpWin32KelManager*>(globals->getRendererManager()) : nullptr;
  // Missing globals and a manager of another kind both end here, with empty lists and both flags
  // false.
  if (!manager) return result;
  for (int32_t i = 0; i < manager->getEntryCount(); ++i) {
    result.names.emplace_back(manager->getName(i));
    result.uiNames.emplace_back(manager->getUIName(i));
  }
  // An answer other than 1 counts as not usable.
  result.openGLUsable = manager->hasAcceleratedOpenGL() == 1;
  result.direct3DUsable = manager->hasD3DHardware();
  return result;
}

bool ZpPrefRenderers::softwareOptionAvailable(const std::string& renderer, bool openGLUsable, bool direct3DUsable)
{
  VbString name(renderer);
  // AUTO needs just one usable interface. Names match in any case, and unknown ones get no option.
  if (name.caseInsensitiveIsEqual("AUTO")) return openGLUsable || direct3DUsable;
  if (name.caseInsensitiveIsEqual("OpenGL") || name.caseInsensitiveIsEqual("MicrosoftOpenGL")) return openGLUsable;
  if (name.caseInsensitiveIsEqual("D3D")) return direct3DUsable;
  return false;
}
