/*
 * Builds the table of registry rows used for both registering and unregistering the server. The
 * Script constructor expands each class name and CLSID, except the last, into nine rows and then
 * adds the type library's. Rows hold bare character pointers, so the generated texts are kept
 * beside them in the same object, which script() creates once and keeps.
 */
#include "VrmlExRegistration.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "HVPRORARALib.h"

namespace {

// Makes the text and the identifier from one token: VX_CLASS(VrmlExNode) becomes {"VrmlExNode",
// &CLSID_VrmlExNode}.
#define VX_CLASS(name) {#name, &CLSID_##name}
// The last entry is left out of registration by position, so a new class has to go before
// VrmlExFieldBase.
constexpr VrmlExClassName kClasses[] = {
    VX_CLASS(VrmlExBrowser),
    VX_CLASS(VrmlExNode),
    VX_CLASS(VrmlExEventIn),
    VX_CLASS(VrmlExEventInMFColor),
    VX_CLASS(VrmlExEventInMFFloat),
    VX_CLASS(VrmlExEventInMFInt32),
    VX_CLASS(VrmlExEventInMFNode),
    VX_CLASS(VrmlExEventInMFRotation),
    VX_CLASS(VrmlExEventInMFString),
    VX_CLASS(VrmlExEventInMFVec2f),
    VX_CLASS(VrmlExEventInMFVec3f),
    VX_CLASS(VrmlExEventInSFBool),
    VX_CLASS(VrmlExEventInSFColor),
    VX_CLASS(VrmlExEventInSFFloat),
    VX_CLASS(VrmlExEventInSFImage),
    VX_CLASS(VrmlExEventInSFInt32),
    VX_CLASS(VrmlExEventInSFNode),
    VX_CLASS(VrmlExEventInSFRotation),
    VX_CLASS(VrmlExEventInSFString),
    VX_CLASS(VrmlExEventInSFTime),
    VX_CLASS(VrmlExEventInSFVec2f),
    VX_CLASS(VrmlExEventInSFVec3f),
    VX_CLASS(VrmlExEventOut),
    VX_CLASS(VrmlExEventOutObserver),
    VX_CLASS(VrmlExEventOutMField),
    VX_CLASS(VrmlExEventOutMFColor),
    VX_CLASS(VrmlExEventOutMFFloat),
    VX_CLASS(VrmlExEventOutMFInt32),
    VX_CLASS(VrmlExEventOutMFNode),
    VX_CLASS(VrmlExEventOutMFRotation),
    VX_CLASS(VrmlExEventOutMFString),
    VX_CLASS(VrmlExEventOutMFVec2f),
    VX_CLASS(VrmlExEventOutMFVec3f),
    VX_CLASS(VrmlExEventOutSFBool),
    VX_CLASS(VrmlExEventOutSFColor),
    VX_CLASS(VrmlExEventOutSFFloat),
    VX_CLASS(VrmlExEventOutSFImage),
    VX_CLASS(VrmlExEventOutSFInt32),
    VX_CLASS(VrmlExEventOutSFNode),
    VX_CLASS(VrmlExEventOutSFRotation),
    VX_CLASS(VrmlExEventOutSFString),
    VX_CLASS(VrmlExEventOutSFTime),
    VX_CLASS(VrmlExEventOutSFVec2f),
    VX_CLASS(VrmlExEventOutSFVec3f),
    VX_CLASS(VrmlExFieldBase),
};
#undef VX_CLASS

std::string braced(const GUID& id) {
    // The braced form takes 38 characters and a terminator, 39 in all. The zero-padded widths keep
    // that fixed: a Data1 of 0x1F prints as 0000001F.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(id.Data1),
                  unsigned(id.Data2), unsigned(id.Data3), id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3],
                  id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

struct Script {
    // A deque does not move its elements when it grows at the end. In a vector, short strings
    // would move along with the characters stored inside them, leaving earlier rows dangling.
    std::deque<std::string> texts;  // stable addresses for the rows
    std::vector<ZcRegistrarRow> rows;

    const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
    // Only the key is copied into texts. name and data are stored as given, so they must be
    // literals or come from keep().
    void row(std::string key, const char* name, const char* data, ZcKeyMode mode = ZcKeyMode::plain) {
        rows.push_back({keep(std::move(key)), name, data, mode});
    }

    Script() {
        // CLSID is shared with every other COM server, as TypeLib is below, so both are marked to
        // survive unregistration; the server's own keys use forceRemove.
        row("CLSID", nullptr, nullptr, ZcKeyMode::noRemove);
        for (const VrmlExClassName& entry : std::span(kClasses).first(std::size(kClasses) - 1)) {
            std::string name = entry.name;
            // For VrmlExNode this gives VrmlExNode.VrmlExNode, the versioned
            // VrmlExNode.VrmlExNode.1 and the description "VrmlExNode Class".
            std::string progId = name + "." + name;
            const char* description = keep(name + " Class");
            const char* versioned = keep(progId + ".1");
            const char* clsid = keep(braced(*entry.clsid));
            std::string key = std::string("CLSID\\") + clsid;
            row(versioned, nullptr, description);
            row(std::string(versioned) + "\\CLSID", nullptr, clsid);
            row(progId, nullptr, description);
            row(progId + "\\CurVer", nullptr, versioned);
            row(key, nullptr, description, ZcKeyMode::forceRemove);
            row(key + "\\ProgID", nullptr, versioned);
            row(key + "\\VersionIndependentProgID", nullptr, keep(progId));
            // The placeholder stays literal in the table; the library's path is passed separately
            // when the script is registered.
            row(key + "\\InprocServer32", nullptr, "%MODULE%");
            // Apartment tells COM to create the objects in a single-threaded apartment and to
            // marshal calls from other apartments.
            row(key + "\\InprocServer32", "ThreadingModel", "Apartment");
        }
        std::string library = "TypeLib\\" VX_LIBID_HVPRORARALIB;
        row("TypeLib", nullptr, nullptr, ZcKeyMode::noRemove);
        row(library, nullptr, nullptr, ZcKeyMode::forceRemove);
        row(library + "\\1.0", nullptr, kVrmlExTypeLibraryName);
        row(library + "\\1.0\\0\\win32", nullptr, "%MODULE%");
        row(library + "\\1.0\\FLAGS", nullptr, "0");
    }
};

}  // namespace

std::span<const VrmlExClassName> VrmlExRegistration::classes() { return kClasses; }

std::span<const ZcRegistrarRow> VrmlExRegistration::script() {
    // Built on the first call, with initialisation that is thread-safe by the language. It is
    // const, so the rows never move and the returned span stays valid until static destruction.
    static const Script script;
    return script.rows;
}
