/*
 * Serves a client's browser calls by running them as transactions against the scene behind a
 * VrmlExLink. The usual path checks and copies the arguments, opens a VrmlExLink::Call, waits for
 * the world, runs a reference-counted transaction and copies its result out before dropping it.
 * getName and getVersion answer from constants and need just an attached link. The methods share
 * mLink: create makes it, detach cuts it from the scene while clients may still hold the browser,
 * and the destructor gives up its reference.
 */
#include "VrmlExBrowser.h"

#include <new>
#include <string>
#include <vector>

#include "VbString.h"
#include "VrmlExBrowserTransactions.h"
#include "VrmlExLink.h"
#include "VrmlExModule.h"
#include "VrmlExNode.h"
#include "ZcComObject.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "ZpLog.h"

namespace {

constexpr const char* kName = "Halvorn Player";
constexpr const char* kVersion = "1.0";

// Texts travel as heap strings: a client's text may be far larger than a stack.
VbString text(BSTR value) { return VbString(ZcText::narrowBstr(value)); }

// count must not be negative: the cast in reserve would turn -1 into a huge size and throw. The
// callers check this first. With 0 the array is not read, so it may be null.
std::vector<VbString> texts(BSTR* values, int32_t count) {
    std::vector<VbString> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out.push_back(text(values[i]));
    return out;
}

// Holds a client's node object, unwrapped to the server's own, for the length of a call.
class NodeArg {
public:
    explicit NodeArg(IVrmlExNode* client) : mNode(VrmlExNode::unwrap(client)) {}
    ~NodeArg() {
        // Balances the reference that came with unwrap; a null pointer means there was no node
        // object to hold.
        if (mNode) mNode->Release();
    }
    NodeArg(const NodeArg&) = delete;
    NodeArg& operator=(const NodeArg&) = delete;
    // Lets a vector hold these. Emptying the source keeps its destructor from releasing the same
    // reference twice.
    NodeArg(NodeArg&& other) noexcept : mNode(other.mNode) { other.mNode = nullptr; }
    // The node object when it belongs to link and stands for a node.
    VrmlExNode* of(VrmlExLink* link) const { return mNode && mNode->link() == link ? mNode : nullptr; }

private:
    VrmlExNode* mNode;
};

// Passes no length, so the copy ends at the first null character. Callers test the result, because
// null means that the allocation failed.
BSTR allocate(const std::string& value) { return ZcText::allocate(value.c_str()); }

}  // namespace

VrmlExBrowser::~VrmlExBrowser() {
    if (mLink) mLink->unref();
}

void* VrmlExBrowser::queryOwn(REFIID iid) {
    // The cast matters for the private identifier too: detach stores the answer in an
    // IVrmlExBrowser* and casts down from there, so it must be exactly that base pointer.
    if (iid == IID_IUnknown || iid == IID_IVrmlExBrowser || iid == IID_VrmlExBrowserSelf)
        return static_cast<IVrmlExBrowser*>(this);
    return nullptr;
}

IVrmlExBrowser* VrmlExBrowser::create(ZpSceneAPI* scene) {
    if (!scene) return nullptr;
    VrmlExLink* link = VrmlExLink::create(scene);
    if (!link) return nullptr;
    auto* browser = ZcComObject<VrmlExBrowser>::create(vrmlExModule(), link);
    // On success the browser takes over the link's reference and its destructor drops it; with no
    // browser made, it has to be dropped here.
    if (!browser) link->unref();
    return browser;
}

HRESULT VrmlExBrowser::detach(IVrmlExBrowser* browser) {
    if (!browser) return E_FAIL;
    IVrmlExBrowser* own = nullptr;
    // The private identifier proves that the object is a VrmlExBrowser, which is what makes the
    // static_cast below valid. A foreign implementation of IVrmlExBrowser fails here.
    if (FAILED(browser->QueryInterface(IID_VrmlExBrowserSelf, reinterpret_cast<void**>(&own))) || !own) return E_FAIL;
    VrmlExLink* link = static_cast<VrmlExBrowser*>(own)->mLink;
    HRESULT hr = link ? link->detach() : E_FAIL;
    // Comes after link->detach() because the link pointer is borrowed from the browser, and this
    // could be the last reference to it.
    own->Release();
    return hr;
}

HRESULT VrmlExBrowser::getName(BSTR* pName) {
    // mLink stays set after detach, so testing the pointer alone is not enough; attached() tells
    // whether the scene is still there.
    if (!mLink || !mLink->attached() || !pName) return E_FAIL;
    *pName = allocate(kName);
    return *pName ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::getVersion(BSTR* pVersion) {
    if (!mLink || !mLink->attached() || !pVersion) return E_FAIL;
    *pVersion = allocate(kVersion);
    return *pVersion ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::getCurrentSpeed(float* pSpeed) {
    if (!pSpeed) return E_FAIL;
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExGetSpeedTransaction(mLink);
    if (!transaction) return E_FAIL;
    // This method's own reference keeps the transaction alive after run returns, so that its state
    // and result can still be read. The other transaction methods do the same, and their last read
    // must come before unref.
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    if (ran) *pSpeed = transaction->result;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::getCurrentFrameRate(float* pRate) {
    if (!pRate) return E_FAIL;
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExGetFrameRateTransaction(mLink);
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    if (ran) *pRate = transaction->result;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::getWorldURL(BSTR* pUrl) {
    if (!pUrl) return E_FAIL;
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExGetWorldURLTransaction(mLink);
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    if (ran) *pUrl = allocate(transaction->result);
    transaction->unref();
    // *pUrl is read just when ran is true, since otherwise it was not written here. A null at that
    // point means the text could not be allocated.
    return ran && *pUrl ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::loadURL(int32_t numUrls, BSTR* url, int32_t numParams, BSTR* parameter) {
    if (!mLink || numUrls <= 0 || !url) return E_FAIL;
    if (numParams > 0 && !parameter) return E_FAIL;
    std::vector<VbString> urls = texts(url, numUrls);
    std::vector<VbString> parameters = numParams > 0 ? texts(parameter, numParams) : std::vector<VbString>();
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExLoadURLTransaction(mLink, std::move(urls), std::move(parameters));
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::setDescription(BSTR description) {
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExSetDescriptionTransaction(mLink, text(description));
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::createVrmlFromURL(int32_t numUrls, BSTR* url, IVrmlExNode* node, BSTR event) {
    if (!mLink || numUrls < 0 || (numUrls > 0 && !url)) return E_FAIL;
    VbString eventName = text(event);
    std::vector<VbString> urls = texts(url, numUrls);
    // Declared before call and therefore destroyed after it, so the node's reference outlasts the
    // whole call. route and replaceWorld keep the same order.
    NodeArg target(node);
    if (!target.of(mLink)) return E_FAIL;
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction =
        new (std::nothrow) VrmlExCreateFromURLTransaction(mLink, std::move(urls), target.of(mLink), std::move(eventName));
    if (!transaction) return E_FAIL;
    transaction->ref();
    // Tests sent rather than kDone: success here is about the request going out.
    bool ran = call.run(transaction) && transaction->sent;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::getNode(BSTR name, IVrmlExNode** ppiNode) {
    if (!mLink || !ppiNode) return E_FAIL;
    *ppiNode = nullptr;
    VbString nodeName = text(name);
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExGetNodeTransaction(mLink, nodeName);
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction);
    VrmlExNode* found = transaction->result;
    bool outOfMemory = transaction->outOfMemory;
    transaction->unref();
    // Tested before ran, so that an object the transaction has made reaches the client with its
    // reference instead of being lost when run reports failure.
    if (found) {
        *ppiNode = found;
        return S_OK;
    }
    if (!ran) return E_FAIL;
    if (outOfMemory)
        ZpLog::postLog(0x40000654u, "Browser::getNode: Could not allocate a VrmlExNode object");
    else
        ZpLog::postLog(0x8000040du, "Browser::getNode: Node %s not found in database", nodeName.getString());
    return E_FAIL;
}

HRESULT VrmlExBrowser::route(IVrmlExNode* from, BSTR eventOut, IVrmlExNode* to, BSTR eventIn, bool add) {
    if (!mLink) return E_FAIL;
    VbString outName = text(eventOut);
    VbString inName = text(eventIn);
    NodeArg source(from), target(to);
    if (!source.of(mLink) || !target.of(mLink)) return E_FAIL;
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow)
        VrmlExRouteTransaction(mLink, source.of(mLink), std::move(outName), target.of(mLink), std::move(inName), add);
    if (!transaction) return E_FAIL;
    transaction->ref();
    // Running is not enough: the transaction's own result must also be nonzero for the route
    // change to count as done.
    bool ok = call.run(transaction) && transaction->result != 0;
    transaction->unref();
    return ok ? S_OK : E_FAIL;
}

HRESULT VrmlExBrowser::addRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode, BSTR toEventIn) {
    return route(piFromNode, fromEventOut, piToNode, toEventIn, true);
}

HRESULT VrmlExBrowser::deleteRoute(IVrmlExNode* piFromNode, BSTR fromEventOut, IVrmlExNode* piToNode,
                                   BSTR toEventIn) {
    return route(piFromNode, fromEventOut, piToNode, toEventIn, false);
}

HRESULT VrmlExBrowser::createVrmlFromString(BSTR vrmlSyntax, int32_t* numNodes, IVrmlExNode*** ppiNodes) {
    if (!mLink || !numNodes || !ppiNodes) return E_FAIL;
    *ppiNodes = nullptr;
    *numNodes = 0;
    VbString source = text(vrmlSyntax);
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExCreateFromStringTransaction(mLink, std::move(source));
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction);
    // Takes over the objects, one reference each, even when the call failed or memory ran out
    // halfway, so that the cleanup below can release a partial set.
    std::vector<VrmlExNode*> made = std::move(transaction->result);
    bool complete = ran && transaction->built && !transaction->outOfMemory;
    transaction->unref();
    IVrmlExNode** array = nullptr;
    if (complete && !made.empty()) {
        array = static_cast<IVrmlExNode**>(CoTaskMemAlloc(made.size() * sizeof(IVrmlExNode*)));
        // A failed allocation joins the common failure path, which releases the objects. For three
        // nodes with 8-byte pointers, 24 bytes are requested.
        complete = array != nullptr;
    }
    // Text that yields no nodes counts as failure, so S_OK means at least one node and a real
    // array.
    if (!complete || made.empty()) {
        // Their nodes are let go on the transaction thread.
        for (VrmlExNode* object : made) object->Release();
        return E_FAIL;
    }
    // The references move into the array with the pointers, so the client releases the nodes as
    // well as freeing the array.
    for (size_t i = 0; i < made.size(); ++i) array[i] = made[i];
    *numNodes = static_cast<int32_t>(made.size());
    *ppiNodes = array;
    return S_OK;
}

HRESULT VrmlExBrowser::replaceWorld(int32_t numNodes, IVrmlExNode** nodes) {
    if (!mLink || numNodes < 0 || (numNodes > 0 && !nodes)) return E_FAIL;
    // Node objects of another browser, or none of the server's, stand for no node.
    std::vector<NodeArg> held;
    std::vector<VrmlExNode*> objects;
    held.reserve(static_cast<size_t>(numNodes));
    for (int32_t i = 0; i < numNodes; ++i) {
        held.emplace_back(nodes[i]);
        // Keeps positions aligned with the client's array by pushing null for a node that is not
        // this link's. These pointers are borrowed; held carries the references until the method
        // returns.
        objects.push_back(held.back().of(mLink));
    }
    VrmlExLink::Call call(mLink);
    if (call.waitForWorld() != S_OK) return E_FAIL;
    auto* transaction = new (std::nothrow) VrmlExReplaceWorldTransaction(mLink, std::move(objects));
    if (!transaction) return E_FAIL;
    transaction->ref();
    bool ran = call.run(transaction) && transaction->getState() == ZpTransaction::kDone;
    transaction->unref();
    return ran ? S_OK : E_FAIL;
}
