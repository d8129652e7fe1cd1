#pragma once

#include <cstdint>

class VbTime;
class ZpField;
class ZpSceneManager;

// What routing needs of a node's scene: the current event time and the authoring
// observers of fields. Nodes keep a ZpSceneManager*; the scene manager implements this
// interface and installs a resolver from its own pointer, so routing does not depend on
// the scene manager's class.
class ZpSceneEvents {
public:
  using Resolver = ZpSceneEvents* (*)(ZpSceneManager* sceneManager);

  // Installed once by the scene manager's code (tests install their own). Without one,
  // routing runs with no event time (every push fires) and no observers.
  static void setResolver(Resolver resolver);
  // The events side of sceneManager; null without a resolver or when it answers null.
  static ZpSceneEvents* of(ZpSceneManager* sceneManager);

  // The current event time; null when the scene has none.
  virtual VbTime const* getEventTime() = 0;
  // Tells every observer of key (a field object) that it changed; answers the number of
  // observer records.
  virtual int32_t fireObservers(ZpField* key) = 0;
  // Tells every observer of key that it is going away (its node data is being freed).
  virtual int32_t notifyObservers(ZpField* key) = 0;

protected:
  ~ZpSceneEvents() = default;
};
