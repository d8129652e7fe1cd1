#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ZptRotation.h"
#include "ZptVec3f.h"

class ZpNode;

// One camera state the user can go back to: the global camera pose, gravity, the major
// mode and the Viewpoint bound at the time (kept for traces only, not owned).
struct UndoPoint {
  ZptVec3f position;
  ZptRotation orientation{0.0f, 0.0f, 0.1f, 0.0f};
  int32_t gravity = 0;
  int32_t majorMode = 0;
  ZpNode* viewpoint = nullptr;
};

// The undo and redo stacks behind the dashboard's Undo Move and Redo Move buttons. The
// buttons follow the stacks: the manager tells the dashboard through enable, with the
// panel command and its state.
class ZpUndoManager {
public:
  using Enable = std::function<void(int32_t command, bool on)>;
  // The stacks grow by this many entries at a time.
  static constexpr int32_t kGrowth = 10;

  explicit ZpUndoManager(Enable enable);
  ~ZpUndoManager();
  ZpUndoManager(ZpUndoManager const&) = delete;
  ZpUndoManager& operator=(ZpUndoManager const&) = delete;

  // A new point: the redo history goes; a point at the top's pose is not pushed again.
  void recordUndoPoint(UndoPoint const& point);
  void pushUndoPoint(UndoPoint const& point);
  void pushRedoPoint(UndoPoint const& point);
  bool popUndoPoint(UndoPoint& out);
  bool popRedoPoint(UndoPoint& out);
  void dumpUndoStack() const;

  bool isUndoAvailable() const { return undo_.available; }
  bool isRedoAvailable() const { return redo_.available; }
  int32_t undoDepth() const { return undo_.top + 1; }
  int32_t redoDepth() const { return redo_.top + 1; }

  // The stacks' storage: entries held, the highest record ever made, a record's address.
  struct Stack {
    std::vector<UndoPoint*> records;
    int32_t top = -1;
    int32_t highest = -1;
    bool available = false;
  };
  Stack const& undoStack() const { return undo_; }
  Stack const& redoStack() const { return redo_; }

private:
  static void push(Stack& stack, UndoPoint const& point);
  static bool pop(Stack& stack, UndoPoint& out);
  void send(int32_t command, bool on) const;

  Enable enable_;
  Stack undo_;
  Stack redo_;
};
