/*
 * Holds the registry rows as one constant table and hands them out as a span; nothing is written
 * to the registry here. A row gives a key path, a value name (null for the key's default value),
 * the value's text (null for none) and, for some keys, a mode. %MODULE% marks the places where the
 * path of the control's own binary belongs.
 */
#include "ZxRegistration.h"

#include "AXHVPLib.h"

namespace {

// These prefixes join with the literals beside them at compile time, so the identifier macros must
// be string literals too. One definition keeps all the rows of a class under the same key.
#define ZX_HVP "CLSID\\" ZX_CLSID_HVP
#define ZX_PROP "CLSID\\" ZX_CLSID_HVPPROP
#define ZX_LIB "TypeLib\\" ZX_LIBID_AXHVPLIB "\\1.0"

// CLSID and TypeLib are shared with all the other COM components on the machine, so they are
// noRemove: taking them away would unregister everything else. The keys named by the control's own
// identifiers are forceRemove. Keep each such row ahead of the rows below its key, so that the
// mode is met before the subkeys are.
constexpr ZcRegistrarRow kScript[] = {
    // The control.
    {"Halvorn.HalvornPlayer.1", nullptr, "HalvornPlayer Control"},
    {"Halvorn.HalvornPlayer.1\\CLSID", nullptr, ZX_CLSID_HVP},
    {"Halvorn.HalvornPlayer.1\\Insertable", nullptr, nullptr},
    {"Halvorn.HalvornPlayer", nullptr, "HalvornPlayer Control"},
    {"Halvorn.HalvornPlayer\\CurVer", nullptr, "Halvorn.HalvornPlayer.1"},
    {"CLSID", nullptr, nullptr, ZcKeyMode::noRemove},
    {ZX_HVP, nullptr, "HalvornPlayer Control", ZcKeyMode::forceRemove},
    {ZX_HVP "\\ProgID", nullptr, "Halvorn.HalvornPlayer.1"},
    {ZX_HVP "\\VersionIndependentProgID", nullptr, "Halvorn.HalvornPlayer"},
    {ZX_HVP "\\Programmable", nullptr, nullptr},
    {ZX_HVP "\\Control", nullptr, nullptr},
    {ZX_HVP "\\Insertable", nullptr, nullptr},
    {ZX_HVP "\\InprocServer32", nullptr, "%MODULE%"},
    {ZX_HVP "\\InprocServer32", "ThreadingModel", "Apartment"},
    {ZX_HVP "\\EnableFullPage", nullptr, nullptr},
    {ZX_HVP "\\EnableFullPage\\.gz", nullptr, nullptr},
    {ZX_HVP "\\EnableFullPage\\.wrl", nullptr, nullptr},
    {ZX_HVP "\\EnableFullPage\\.wrz", nullptr, nullptr},
    {ZX_HVP "\\ToolboxBitmap32", nullptr, "%MODULE%, 1"},
    {ZX_HVP "\\MiscStatus", nullptr, "0"},
    {ZX_HVP "\\MiscStatus\\1", nullptr, "131473"},
    {ZX_HVP "\\TypeLib", nullptr, ZX_LIBID_AXHVPLIB},
    {ZX_HVP "\\Version", nullptr, "2.0"},
    // Its property page.
    {"HalvornPlayer.Property.2", nullptr, "HvpProp Class"},
    {"HalvornPlayer.Property.2\\CLSID", nullptr, ZX_CLSID_HVPPROP},
    {"HalvornPlayer.Property", nullptr, "HvpProp Class"},
    {"HalvornPlayer.Property\\CurVer", nullptr, "HalvornPlayer.Property.2"},
    {ZX_PROP, nullptr, "HvpProp Class", ZcKeyMode::forceRemove},
    {ZX_PROP "\\Programmable", nullptr, nullptr},
    {ZX_PROP "\\InprocServer32", nullptr, "%MODULE%"},
    {ZX_PROP "\\InprocServer32", "ThreadingModel", "Apartment"},
    // The type library.
    {"TypeLib", nullptr, nullptr, ZcKeyMode::noRemove},
    {"TypeLib\\" ZX_LIBID_AXHVPLIB, nullptr, nullptr, ZcKeyMode::forceRemove},
    {ZX_LIB, nullptr, "Halvorn Player 1.0 Type Library"},
    {ZX_LIB "\\0\\win32", nullptr, "%MODULE%"},
    {ZX_LIB "\\FLAGS", nullptr, "0"},
};

}  // namespace

// The span points at static data, so it stays valid while the module is loaded and the caller
// frees nothing.
std::span<const ZcRegistrarRow> ZxRegistration::script() { return kScript; }
