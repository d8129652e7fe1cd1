/*
 * Drives the control through COM from creation to shutdown, and sends nodes into the world it
 * shows. open has to come before browser, which asks through the control pointer that open stored;
 * findNodes and addFromString then work on the browser that came back. The first step that fails
 * ends its call with a message, so the later steps may rely on the earlier ones.
 */
#include "ClientControl.h"

#include "ZcCom.h"
#include "ZcText.h"

using client::Held;
using client::hex;
using client::Text;

namespace {
constexpr LONG kVerbInPlaceActivate = -5;
}

std::string ClientControl::open(ClientSite& site, const std::string& world) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(ZcText::widen(kHvpProgId).c_str(), &clsid);
    if (hr != S_OK) return std::string("find the class of ") + kHvpProgId + ": " + hex(hr);
    Held<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.outVoid());
    if (hr != S_OK || !object) return std::string("create ") + kHvpProgId + ": " + hex(hr);
    if (object->QueryInterface(IID_IOleObject, mObject.outVoid()) != S_OK ||
        object->QueryInterface(IID_IUzp2, mControl.outVoid()) != S_OK)
        return "ask the control for IOleObject and IUzp2";
    // The site goes in before activation because an in-place object asks its client site for the
    // window and rectangle to use.
    hr = mObject->SetClientSite(&site);
    if (hr != S_OK) return "give the control its site: " + hex(hr);
    hr = mControl->put_VisibleUI(Text("false"));
    if (hr != S_OK) return "hide the dashboard: " + hex(hr);
    hr = mControl->put_SRC(Text(world));
    if (hr != S_OK) return "set SRC to " + world + ": " + hex(hr);
    // No position rectangle is passed here; the site reports its whole client area from
    // GetWindowContext.
    hr = mObject->DoVerb(kVerbInPlaceActivate, nullptr, &site, 0, site.window(), nullptr);
    if (hr != S_OK) return "activate the control in place: " + hex(hr);
    Held<IOleInPlaceObject> inPlace;
    if (mObject->QueryInterface(IID_IOleInPlaceObject, inPlace.outVoid()) != S_OK ||
        inPlace->GetWindow(&mWindow) != S_OK || !mWindow)
        return "find the control's window";
    return "";
}

std::string ClientControl::browser(Held<IVrmlExBrowser>& out) {
    Held<IUnknown> browser;
    // Without a control, before open or after close, this reports E_FAIL instead of calling
    // through null.
    HRESULT hr = mControl ? mControl->getVrmlExBrowser(browser.out()) : E_FAIL;
    if (hr != S_OK || !browser) return "get the authoring browser: " + hex(hr);
    if (browser->QueryInterface(IID_IVrmlExBrowser, out.outVoid()) != S_OK) return "ask the browser for IVrmlExBrowser";
    return "";
}

void ClientControl::close() {
    if (mObject) {
        // Close runs while the site is still set, so the control can notify it while deactivating.
        // A second close finds mObject empty and skips both calls.
        mObject->Close(0);
        mObject->SetClientSite(nullptr);
    }
    mControl.reset();
    mObject.reset();
    mWindow = nullptr;
}

namespace client {

std::string findNodes(IVrmlExBrowser* browser, std::initializer_list<NamedNode> nodes) {
    for (const NamedNode& entry : nodes) {
        HRESULT hr = browser->getNode(Text(entry.name), entry.node.out());
        if (hr != S_OK || !entry.node) return std::string("getNode ") + entry.name + ": " + hex(hr);
        BSTR type = nullptr;
        hr = entry.node->getType(&type);
        std::string typeText = type ? ZcText::narrow(type) : "(null)";
        // SysFreeString accepts null, so a getType that gave no string needs no branch of its own.
        SysFreeString(type);
        if (hr != S_OK || typeText != entry.type)
            return std::string("getType of ") + entry.name + ": " + hex(hr) + " \"" + typeText + "\"";
    }
    return "";
}

std::string addFromString(IVrmlExBrowser* browser, IVrmlExNode* group, const std::string& text, int32_t& count) {
    count = 0;
    IVrmlExNode** made = nullptr;
    HRESULT hr = browser->createVrmlFromString(Text(text), &count, &made);
    if (hr != S_OK || count < 1 || !made) return "createVrmlFromString: " + hex(hr) + ", " + std::to_string(count);
    Held<IVrmlExEventInMFNode> add;
    hr = eventOf(group, "addChildren", true, IID_IVrmlExEventInMFNode, add);
    if (hr == S_OK) hr = add->setValue(count, made);
    // The caller owns both the node references and the array, so they are released whether or not
    // the event was sent; hr is checked only afterwards.
    for (int32_t i = 0; i < count; ++i) made[i]->Release();
    CoTaskMemFree(made);
    if (hr != S_OK) return "send addChildren: " + hex(hr);
    return "";
}

}  // namespace client
