#pragma once
// A render view on the fake machine, in a popup window of its own.
#include "KelD3DFixture.h"
#include "KelD3DView.h"
#include "KelViewTestObjects.h"

class KelViewFixture : public KelD3DFixture {
protected:
    void TearDown() override {
        if (view) view->release();
        view = nullptr;
        KelD3DFixture::TearDown();
    }

    // init's answer; the viewport is the window's size.
    int startView(int width = 160, int height = 120) {
        window = topLevel(100, 100, width, height, WS_POPUP | WS_VISIBLE);
        view = new KelD3DView();
        view->setErrorCallback(&owner);
        int result = view->init(window, 0, 1);
        view->setViewport(width, height, 0, 0);
        return result;
    }

    // The counts of the draw calls logged since the log was cleared, as "type:count".
    static std::vector<std::string> draws() {
        std::vector<std::string> out;
        for (const ZxLoggedCall& call : ZxMachine::callLog()) {
            unsigned type = 0, count = 0;
            if (call.call == "DrawPrimitive" && std::sscanf(call.arguments.c_str(), "type=%u count=%u", &type, &count) == 2)
                out.push_back(std::to_string(type) + ":" + std::to_string(count));
        }
        return out;
    }

    KelD3DView* view = nullptr;
};
