/*
 * Keeps two stacks of camera states and tells the panel when either gains an entry or runs empty.
 * Pushing and popping move the top index, while records above it stay allocated for reuse up to
 * the highest one made. Recording a new point empties the redo stack, whereas the plain push calls
 * leave the other stack alone, which is what undo and redo need.
 */
#include "ZpUndoManager.h"

#include "ZpControlPanel.h"
#include "ZpNavTrace.h"

ZpUndoManager::ZpUndoManager(Enable enable) : enable_(std::move(enable)) {}

ZpUndoManager::~ZpUndoManager() {
  // Deletion runs to highest, not top, because popped records are still owned.
  for (Stack* stack : {&undo_, &redo_}) {
    for (int32_t i = 0; i <= stack->highest; ++i) delete stack->records[static_cast<size_t>(i)];
  }
}

void ZpUndoManager::send(int32_t command, bool on) const {
  ZpNavTrace::post("QUILLO-> %s(%s)...", command == ZpControlPanel::kSetUndoEnabled ? "setUndoEnabled" : "setRedoEnabled",
                   on ? "TRUE" : "FALSE");
  if (enable_) enable_(command, on);
}

void ZpUndoManager::push(Stack& stack, UndoPoint const& point) {
  ++stack.top;
  size_t const top = static_cast<size_t>(stack.top);
  if (stack.records.size() < top + 1) stack.records.resize(top + kGrowth, nullptr);
  // After three pushes and two pops top is 0 and highest 2, so the next push overwrites record 1
  // instead of allocating.
  if (stack.top > stack.highest) {
    stack.records[top] = new UndoPoint;
    stack.highest = stack.top;
  }
  *stack.records[top] = point;
}

bool ZpUndoManager::pop(Stack& stack, UndoPoint& out) {
  if (stack.top < 0) return false;
  out = *stack.records[static_cast<size_t>(stack.top)];
  --stack.top;
  return true;
}

void ZpUndoManager::recordUndoPoint(UndoPoint const& point) {
  if (redo_.top >= 0) {
    ZpNavTrace::post("recordUndoPoint: nuking the redo_stack...");
    redo_.top = -1;
    redo_.available = false;
    send(ZpControlPanel::kSetRedoEnabled, false);
  }
  if (undo_.top >= 0) {
    UndoPoint const& top = *undo_.records[static_cast<size_t>(undo_.top)];
    // Only the pose is compared: a point that differs just in gravity or mode is dropped, though
    // the redo stack has been emptied by then.
    if (top.position.equals(point.position, 1e-6f) && top.orientation.equals(point.orientation, 1e-6f)) {
      ZpNavTrace::post("recordUndoPoint: identical to top-of-stack!");
      return;
    }
  }
  pushUndoPoint(point);
}

void ZpUndoManager::pushUndoPoint(UndoPoint const& point) {
  push(undo_, point);
  undo_.available = true;
  send(ZpControlPanel::kSetUndoEnabled, true);
}

void ZpUndoManager::pushRedoPoint(UndoPoint const& point) {
  push(redo_, point);
  redo_.available = true;
  send(ZpControlPanel::kSetRedoEnabled, true);
}

bool ZpUndoManager::popUndoPoint(UndoPoint& out) {
  // On an empty stack out keeps its old value, and the panel is told again that the button is off.
  bool const popped = pop(undo_, out);
  if (undo_.top < 0) {
    ZpNavTrace::post("popUndoPoint: just popped the last entry!");
    undo_.available = false;
    send(ZpControlPanel::kSetUndoEnabled, false);
  }
  return popped;
}

bool ZpUndoManager::popRedoPoint(UndoPoint& out) {
  bool const popped = pop(redo_, out);
  if (redo_.top < 0) {
    ZpNavTrace::post("popRedoPoint: just popped the last entry!");
    redo_.available = false;
    send(ZpControlPanel::kSetRedoEnabled, false);
  }
  return popped;
}

void ZpUndoManager::dumpUndoStack() const {
  ZpNavTrace::post("Undo stack: %d entries", static_cast<int>(undo_.top + 1));
  for (int32_t i = undo_.top; i >= 0; --i) {
    UndoPoint const& p = *undo_.records[static_cast<size_t>(i)];
    ZpNavTrace::post("  [%d] pos (%f %f %f) gravity %d mode %d vp %p", static_cast<int>(i), p.position[0],
                     p.position[1], p.position[2], static_cast<int>(p.gravity), static_cast<int>(p.majorMode),
                     static_cast<void*>(p.viewpoint));
  }
}
