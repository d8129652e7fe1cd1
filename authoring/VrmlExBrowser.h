#pragma once
// The browser object: the entry to one scene's world for authoring clients. It answers
// the world's name, version, speed, frame rate and URL, loads URLs, makes nodes from text
// and URLs, finds named nodes, adds and deletes routes and replaces the world, each call
// carried to the scene's transaction thread.
#include "HVPRORARALib.h"

class VrmlExLink;
class ZpSceneAPI;

// Private: finds the server's own browser behind the pointer the control hands back.
inline constexpr IID IID_VrmlExBrowserSelf{0x2F6B3D0E, 0x8C41, 0x4E57, {0x9A, 0x6D, 0x13, 0xC4, 0x72, 0xE8, 0x05, 0xB1}};

class VrmlExBrowser : public IVrmlExBrowser {
public:
    static constexpr bool kAggregatable = true;

    // Through the class factory: no scene; every method answers E_FAIL.
    VrmlExBrowser() = default;
    // Takes over the caller's reference on link.
    explicit VrmlExBrowser(VrmlExLink* link) : mLink(link) {}
    void* queryOwn(REFIID iid);

    // A new browser for scene with one reference for the caller, or null.
    static IVrmlExBrowser* create(ZpSceneAPI* scene);
    // Lets go of the scene: every object made from browser answers E_FAIL from then on.
    static HRESULT detach(IVrmlExBrowser* browser);

    HRESULT getName(BSTR* pName) override;
    HRESULT getVersion(BSTR* pVersion) override;
    HRESULT getCurrentSpeed(float* pSpeed) override;
    HRESULT getCurrentFrameRate(float* pRate) override;
    HRESULT getWorldURL(BSTR* pUrl) override;
    HRESULT loadURL(int32_t numUrls, BSTR* url, int32_t numParams, BSTR* parameter) override;
    HRESULT setDescription(BSTR description) override;
    HRESULT createVrmlFromURL(int32_t numUrls, BSTR* url, IVrmlExNode* node, BSTR event) override;
    HRESULT getNode(BSTR name, IVrmlExNode** ppiNode) override;
    HRESULT addRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode, BSTR toEventIn) override;
    HRESULT deleteRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode, BSTR toEventIn) override;
    HRESULT createVrmlFromString(BSTR vrmlSyntax, int32_t* numNodes, IVrmlExNode*** ppiNodes) override;
    HRESULT replaceWorld(int32_t numNodes, IVrmlExNode** nodes) override;

protected:
    virtual ~VrmlExBrowser();

private:
    HRESULT route(IVrmlExNode* from, BSTR eventOut, IVrmlExNode* to, BSTR eventIn, bool add);

    VrmlExLink* mLink = nullptr;
};
