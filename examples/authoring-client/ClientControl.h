#pragma once
// The player control as a host holds it: made by its ProgID, given the host's site, shown
// without the dashboard (the whole window is the view), given a world as SRC and activated
// in place in the site's window; its window and its authoring browser. Each step answers ""
// when it held, else what failed and why.
#include <initializer_list>
#include <string>

#include "AXHVPLib.h"
#include "ClientCom.h"
#include "ClientSite.h"
#include "HVPRORARALib.h"
#include "ZcOleControl.h"

class ClientControl {
public:
    std::string open(ClientSite& site, const std::string& world);
    // The authoring browser of the world shown now.
    std::string browser(client::Held<IVrmlExBrowser>& out);
    // Deactivates the control and lets go of it.
    void close();

    IUzp2* control() const { return mControl.get(); }
    HWND window() const { return mWindow; }

private:
    client::Held<IOleObject> mObject;
    client::Held<IUzp2> mControl;
    HWND mWindow = nullptr;
};

namespace client {

struct NamedNode {
    const char* name;
    Held<IVrmlExNode>& node;
    const char* type;
};
// Finds each node by name (the first call waits for the world) and checks its type.
std::string findNodes(IVrmlExBrowser* browser, std::initializer_list<NamedNode> nodes);
// Makes the nodes of text and sends them to group's addChildren; count is how many it made.
std::string addFromString(IVrmlExBrowser* browser, IVrmlExNode* group, const std::string& text, int32_t& count);

}  // namespace client
