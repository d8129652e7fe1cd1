#pragma once

#include <memory>

#include "RecordingBackEnd.h"
#include "RendererTestSupport.h"
#include "TestKelManager.h"
#include "ZpRenderer.h"

namespace viewtest {

// A renderer on the recording back-end, for a 200 x 100 window, made without
// preferences (the defaults); the log starts empty after construction.
struct RendererFixture {
  explicit RendererFixture(bool clearLog = true)
  {
    target.setRect({0, 0, 200, 100, 0, 0, 0, 0});
    renderer = std::make_unique<ZpRenderer>(&target, 0, nullptr, &manager, nullptr);
    if (clearLog) backEnd.log.clear();
  }
  RecordingKelView* view() const { return static_cast<RecordingKelView*>(renderer->getView()); }

  RecordingBackEnd backEnd;
  TestKelManager manager{&backEnd};
  TestTarget target;
  std::unique_ptr<ZpRenderer> renderer;
};

}  // namespace viewtest
