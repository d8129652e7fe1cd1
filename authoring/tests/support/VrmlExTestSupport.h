#pragma once
// What the authoring tests share: texts in and out of BSTRs, the control's browser, a node
// object made through the server's class factory, and work run on a scene's transaction
// thread.
#include <gtest/gtest.h>

#include <string>

#include "HVPRORARALib.h"
#include "ZcCom.h"
#include "ZpSceneAPI.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZxUzpTestHost.h"

namespace vxtest {

// A BSTR for the length of a call.
struct Text {
    explicit Text(const std::string& text) : value(zxBstr(text)) {}
    ~Text() { SysFreeString(value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return value; }
    BSTR value;
};

// The text of a BSTR the caller was given, which it frees.
std::string taken(BSTR text);

// A node object from the server's class factory, as a client creating the class gets it.
IVrmlExNode* factoryNode();

// The control's authoring browser, as a page asks for it; null when it gives none.
IVrmlExBrowser* browserOf(ZxUzp& control);

// Runs f on the scene's transaction thread and waits for it.
template <class F>
void onWorker(ZpSceneAPI* scene, F f) {
    class Run final : public ZpTransaction {
    public:
        explicit Run(F& f) : mF(f) {}
        uint32_t execute() override {
            mF();
            return 0x20000000u;
        }

    private:
        F& mF;
    };
    auto* run = new Run(f);
    run->ref();
    scene->getTransactionManager()->submitTransaction(run, 1, ZpTransactionManager::kRender);
    EXPECT_EQ(run->getState(), ZpTransaction::kDone);
    run->unref();
}

}  // namespace vxtest
