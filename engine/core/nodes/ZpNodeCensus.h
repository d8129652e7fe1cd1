#pragma once

#include <cstdint>

class ZpSceneManager;

// The nodes each scene holds, whatever made them (its files read, PROTO instances,
// Inlines, scripts), against one bound for the whole world (HALVORN_NODE_LIMIT, default
// 256,000): a few small files that instance, inline or build each other must not fill
// memory. A node is counted from its construction to its destruction in the slot of its
// scene, which it keeps in a byte of its own: it finds its count again without its scene,
// which may be gone first.
class ZpNodeCensus {
public:
  static constexpr int64_t kDefaultLimit = 256000;
  static char const* const kSetting;

  // A node of scene is made: answers the slot it is counted in (0: not counted).
  static uint8_t enter(ZpSceneManager const* scene);
  // A node counted in slot is gone.
  static void leave(uint8_t slot);
  // The scene goes: its slot is free once its last node is gone too.
  static void release(ZpSceneManager const* scene);

  // The nodes scene holds now.
  static int64_t count(ZpSceneManager const* scene);
  // The bound, read from the environment.
  static int64_t limit();
  // Whether scene may hold `more` nodes beyond those it holds, under bound. A scene-less
  // caller may.
  static bool admits(ZpSceneManager const* scene, int64_t more, int64_t bound);
  // What a world refuses for its bounds: each is told once per world (until newWorld).
  enum class Refusal { Nodes, Nesting };
  static bool firstRefusal(ZpSceneManager const* scene, Refusal what = Refusal::Nodes);
  // A new world begins in scene: its first refusal is told again.
  static void newWorld(ZpSceneManager const* scene);
  // "more than 256000 nodes (HALVORN_NODE_LIMIT)".
  static char const* describeLimit(char (&out)[128]);
};
