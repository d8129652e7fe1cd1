#pragma once
// What the sheet's tests share: a recording client and a fixed list of renderers.
#include <sstream>
#include <string>
#include <vector>

#include "ZpPrefRenderers.h"
#include "ZpPrefSheetClient.h"

namespace {

// The dashboard's side of the sheet, recording what the World and Graphics pages do.
class RecordingClient : public ZpPrefSheetClient {
public:
  // -3 and the permissions at 1 make the World page open with radio 1020 checked and its controls
  // enabled, apart from the factor field.
  int32_t collision = 1, headlight = 0, speedChoice = -3;
  float factor = 2.5f;
  int32_t collisionAllowed = 1, speedAllowed = 1, headlightAllowed = 1, fullScreen = 0;
  std::vector<std::string> calls;

  void showConsoleNow() override { calls.push_back("showConsoleNow"); }
  void sendFeedback() override { calls.push_back("sendFeedback"); }
  void setCollision(int32_t on) override { calls.push_back("setCollision " + std::to_string(on)); }
  int32_t getCollision() override { return collision; }
  void setHeadlight(int32_t on) override { calls.push_back("setHeadlight " + std::to_string(on)); }
  int32_t getHeadlight() override { return headlight; }
  int32_t getSpeedChoice() override { return speedChoice; }
  float getCustomSpeedFactor() override { return factor; }
  void setSpeedChoice(int32_t choice) override { calls.push_back("setSpeedChoice " + std::to_string(choice)); }
  // Streamed rather than passed to std::to_string, which would record 0.5 as "0.500000"; expected
  // strings have to be formatted the same way.
  void setCustomSpeedFactor(float f) override
  {
    std::ostringstream text;
    text << "setCustomSpeedFactor " << f;
    calls.push_back(text.str());
  }
  int32_t getCollisionAllowed() override { return collisionAllowed; }
  int32_t getSpeedSettingsAllowed() override { return speedAllowed; }
  int32_t getHeadlightAllowed() override { return headlightAllowed; }
  void setFullScreen(int32_t on) override { calls.push_back("setFullScreen " + std::to_string(on)); }
  int32_t isFullScreen() override { return fullScreen; }

  bool called(const std::string& call) const
  {
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }
};

// names and uiNames run in parallel, and tests rely on the positions: index 2 is D3D and its
// label.
ZpPrefRenderers testRenderers(bool openGL = false, bool direct3D = true)
{
  ZpPrefRenderers r;
  r.names = {"AUTO", "NoRender", "D3D"};
  r.uiNames = {"Automatic Renderer Choice", "No Rendering", "Software Renderer (D3D)"};
  r.openGLUsable = openGL;
  r.direct3DUsable = direct3D;
  return r;
}

}  // namespace
