#pragma once

#include <cstdint>

#include "ZpTransaction.h"

class ZpEventHandler;
class ZpPickRenderer;
class ZpSceneManager;

// One pointer event carried to the transaction thread, where the event handler walks the
// scene root with it. Input events may be dropped by a flush.
class ZpPickEventTransaction : public ZpTransaction {
public:
  // The renderer is the view's, taken from the scene manager now.
  ZpPickEventTransaction(ZpEventHandler* handler, int32_t kind, int32_t x, int32_t y, ZpSceneManager* sceneManager);
  ZpPickEventTransaction(ZpEventHandler* handler, int32_t kind, int32_t x, int32_t y, ZpSceneManager* sceneManager,
                         ZpPickRenderer* renderer);

  // Success when a sensor consumed the event, failure otherwise.
  uint32_t execute() override;
  bool isAbortable() const override { return true; }

private:
  ZpEventHandler* handler_;
  int32_t kind_;
  int32_t x_;
  int32_t y_;
  ZpPickRenderer* renderer_;
  ZpSceneManager* sceneManager_;
};
