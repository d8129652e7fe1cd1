#pragma once
// The browser's calls as transactions on the scene's transaction thread. Each reads the
// scene through its link and does nothing once the link is detached; results stay at
// their failure values unless execute sets them.
#include <cstdint>
#include <string>
#include <vector>

#include "VbString.h"
#include "ZpTransaction.h"

class VrmlExLink;
class VrmlExNode;
class ZpNode;

// Holds its link: a call waiting for it may dispatch messages that let go of the browser.
class VrmlExBrowserTransaction : public ZpTransaction {
public:
    explicit VrmlExBrowserTransaction(VrmlExLink* link);
    ~VrmlExBrowserTransaction() override;

protected:
    VrmlExLink* mLink;
};

class VrmlExGetSpeedTransaction final : public VrmlExBrowserTransaction {
public:
    using VrmlExBrowserTransaction::VrmlExBrowserTransaction;
    uint32_t execute() override;
    float result = 0.0f;
};

class VrmlExGetFrameRateTransaction final : public VrmlExBrowserTransaction {
public:
    using VrmlExBrowserTransaction::VrmlExBrowserTransaction;
    uint32_t execute() override;
    float result = 0.0f;
};

class VrmlExGetWorldURLTransaction final : public VrmlExBrowserTransaction {
public:
    using VrmlExBrowserTransaction::VrmlExBrowserTransaction;
    uint32_t execute() override;
    std::string result;
};

class VrmlExLoadURLTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExLoadURLTransaction(VrmlExLink* link, std::vector<VbString> urls, std::vector<VbString> parameters)
        : VrmlExBrowserTransaction(link), mUrls(std::move(urls)), mParameters(std::move(parameters)) {}
    uint32_t execute() override;

private:
    std::vector<VbString> mUrls;
    std::vector<VbString> mParameters;
};

class VrmlExSetDescriptionTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExSetDescriptionTransaction(VrmlExLink* link, VbString text)
        : VrmlExBrowserTransaction(link), mText(std::move(text)) {}
    uint32_t execute() override;

private:
    VbString mText;
};

// The target is a node object of the same browser (held by the caller during the call);
// its node is read on the transaction thread.
class VrmlExCreateFromURLTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExCreateFromURLTransaction(VrmlExLink* link, std::vector<VbString> urls, VrmlExNode* target, VbString event)
        : VrmlExBrowserTransaction(link), mUrls(std::move(urls)), mTarget(target), mEvent(std::move(event)) {}
    uint32_t execute() override;
    bool sent = false;

private:
    std::vector<VbString> mUrls;
    VrmlExNode* mTarget;
    VbString mEvent;
};

// Finds the node and hands out its cached node object, or a new one, with one reference.
class VrmlExGetNodeTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExGetNodeTransaction(VrmlExLink* link, VbString name) : VrmlExBrowserTransaction(link), mName(std::move(name)) {}
    uint32_t execute() override;
    VrmlExNode* result = nullptr;
    bool outOfMemory = false;

private:
    VbString mName;
};

class VrmlExRouteTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExRouteTransaction(VrmlExLink* link, VrmlExNode* from, VbString eventOut, VrmlExNode* to, VbString eventIn,
                           bool add)
        : VrmlExBrowserTransaction(link), mFrom(from), mTo(to), mEventOut(std::move(eventOut)),
          mEventIn(std::move(eventIn)), mAdd(add) {}
    uint32_t execute() override;
    uint32_t result = 0;

private:
    // Whether the scene's queued change will succeed: the fields exist in their eventOut and
    // eventIn forms, can be routed, match in type, and the route is new (add) or exists.
    bool willSucceed(ZpNode* from, ZpNode* to) const;

    VrmlExNode* mFrom;
    VrmlExNode* mTo;
    VbString mEventOut;
    VbString mEventIn;
    bool mAdd;
};

// New node objects for the built top-level nodes, each taking over the list's reference.
class VrmlExCreateFromStringTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExCreateFromStringTransaction(VrmlExLink* link, VbString text)
        : VrmlExBrowserTransaction(link), mText(std::move(text)) {}
    uint32_t execute() override;
    bool built = false;
    bool outOfMemory = false;
    std::vector<VrmlExNode*> result;

private:
    VbString mText;
};

// The client's node objects, of the same browser or null; their nodes are read on the
// transaction thread, where the scene takes its own references on them.
class VrmlExReplaceWorldTransaction final : public VrmlExBrowserTransaction {
public:
    VrmlExReplaceWorldTransaction(VrmlExLink* link, std::vector<VrmlExNode*> nodes)
        : VrmlExBrowserTransaction(link), mNodes(std::move(nodes)) {}
    uint32_t execute() override;

private:
    std::vector<VrmlExNode*> mNodes;
};
