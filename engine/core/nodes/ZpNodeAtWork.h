#pragma once

class ZpNode;

// The node whose own code runs on this thread, so that a warning it posts says which node
// it is about (type, DEF name, file and line; ZpNodeOrigin) without every node saying so.
// Made where the engine hands control to a node: events and pulls, initialisation, a
// group's walks over its children, and the geometry a Shape builds, draws and picks.
// Nested ones restore the outer node.
class ZpNodeAtWork {
public:
  explicit ZpNodeAtWork(ZpNode const* node) : outer_(current_) { current_ = node; }
  ~ZpNodeAtWork() { current_ = outer_; }
  ZpNodeAtWork(ZpNodeAtWork const&) = delete;
  ZpNodeAtWork& operator=(ZpNodeAtWork const&) = delete;

  // Null outside any node's code.
  static ZpNode const* current() { return current_; }

private:
  // Set on every event: initial-exec keeps it one instruction. Defined in the engine's
  // library only, so that libraries loaded later share it instead of holding copies.
  [[gnu::tls_model("initial-exec")]] static thread_local ZpNode const* current_;
  ZpNode const* outer_;
};
