#pragma once
// A device layer on the fake machine: a headless screen, a host window, an owner that
// records error reports, and the traces and warnings the layer writes. Tests configure the
// machine (devices, budget, failures) before start().
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KelD3DRenderer.h"
#include "KelD3DTrace.h"
#include "KelErrorCallback.h"
#include "ZsDebugOutput.h"
#include "ZxDeviceCatalog.h"
#include "ZxDirectDrawFixture.h"

struct KelReport {
    int code;
    int severity;
    std::string text;
};

class KelRecordingOwner : public KelErrorCallback {
public:
    void report(int code, int severity, KelView*, const char* text) override {
        reports.push_back(KelReport{code, severity, text ? text : ""});
    }
    std::vector<KelReport> reports;
};

class KelD3DFixture : public ZxDirectDrawFixture {
protected:
    void SetUp() override {
        ZxDirectDrawFixture::SetUp();
        ZsDebugOutput::setCapture([this](const std::string& text) { traces.push_back(text); });
        setD3DWarningCapture([this](const std::string& text) { warnings.push_back(text); });
    }
    void TearDown() override {
        renderer.reset();
        setD3DWarningCapture(nullptr);
        ZsDebugOutput::setCapture(nullptr);
        ZxDirectDrawFixture::TearDown();
    }

    // A popup window (client area = window) and a layer for it; init's answer.
    int start(int x = 100, int y = 100, int width = 200, int height = 150, bool allowHardware = true) {
        window = topLevel(x, y, width, height, WS_POPUP | WS_VISIBLE);
        renderer = std::make_unique<KelD3DRenderer>(nullptr);
        renderer->setErrorCallback(&owner);
        return renderer->init(window, 0, allowHardware);
    }

    // The default software device under another name and GUID.
    static ZxDeviceEntry softwareDevice(const char* name, uint8_t tag = 1) {
        ZxDeviceEntry entry = ZxDeviceCatalog::defaultDevice();
        entry.name = entry.description = name;
        entry.guid.Data4[7] = tag;
        return entry;
    }
    // A hardware device with the default device's abilities.
    static ZxDeviceEntry hardwareDevice(const char* name, uint8_t tag = 2) {
        ZxDeviceEntry entry = softwareDevice(name, tag);
        entry.guid = IID_IDirect3DHALDevice;
        entry.guid.Data4[7] = tag;
        entry.hardware = entry.software;
        entry.software = D3DDEVICEDESC{};
        entry.software.dwSize = sizeof(D3DDEVICEDESC);
        return entry;
    }

    // The values sent for one render state since the log was cleared, in order.
    static std::vector<DWORD> sent(DWORD state) {
        std::vector<DWORD> values;
        const std::string prefix = "state=" + std::to_string(state) + " value=";
        for (const ZxLoggedCall& call : ZxMachine::callLog())
            if (call.call == "SetRenderState" && call.arguments.rfind(prefix, 0) == 0)
                values.push_back(static_cast<DWORD>(std::stoul(call.arguments.substr(prefix.size()))));
        return values;
    }
    // Every render state sent since the log was cleared, as (state, value) in order.
    static std::vector<std::pair<DWORD, DWORD>> allSent() {
        std::vector<std::pair<DWORD, DWORD>> states;
        for (const ZxLoggedCall& call : ZxMachine::callLog()) {
            unsigned state = 0, value = 0;
            if (call.call == "SetRenderState" && std::sscanf(call.arguments.c_str(), "state=%u value=%u", &state, &value) == 2)
                states.emplace_back(state, value);
        }
        return states;
    }
    static int calls(const char* name) {
        int n = 0;
        for (const ZxLoggedCall& call : ZxMachine::callLog())
            if (call.call == name) ++n;
        return n;
    }
    bool warned(const std::string& text) const {
        return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
    }

    HWND window = nullptr;
    KelRecordingOwner owner;
    std::unique_ptr<KelD3DRenderer> renderer;
    std::vector<std::string> traces;
    std::vector<std::string> warnings;
};
