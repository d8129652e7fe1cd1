#pragma once

#include <cstdint>

#include "VbArray.h"

class AuditedSFNode;
class VbNameEntry;
class VbString;
class VbTime;
class ZpField;
class ZpNode;
class ZpTransactionManager;

// The browser interface of one scene, through which Script nodes, the host control and
// the authoring server read and change the world. The pointer stays valid for the life
// of the scene; its users never delete it.
//
// Any thread: the names, getWorldURL, the times, the busy counter, host object,
// requestRedraw, waitForWorld, setWorldExpected, getTransactionManager, addRoute and
// deleteRoute. Everything else reads or changes the scene graph and runs on the scene's
// transaction thread.
class ZpSceneAPI {
public:
  ZpSceneAPI() = default;
  ZpSceneAPI(ZpSceneAPI const&) = delete;
  ZpSceneAPI& operator=(ZpSceneAPI const&) = delete;

  // The player's name and version as the browser interface gives them.
  static constexpr char const* kBrowserName = "HalvornPlayer";
  static constexpr char const* kBrowserVersion = "1.0";

  // kBrowserName and kBrowserVersion.
  virtual VbString const& getName() = 0;
  virtual VbString const& getVersion() = 0;
  virtual float getCurrentSpeed() = 0;
  virtual float getCurrentFrameRate() = 0;
  // Base URL 1 when there are at least two, else base URL 0; copy it at once.
  virtual VbString const& getWorldURL() = 0;
  // Queues the nodes, wrapped in a new Group, as the new world; the caller may drop its
  // references once this returns.
  virtual void replaceWorld(ZpNode** nodes, int32_t count) = 0;
  // The built, initialised top-level nodes of text, each with one reference for the
  // caller, who also owns the array; null on failure.
  virtual VbArray<ZpNode*>* createVrmlFromString(VbString const& text) = 0;
  // Fetches the URLs and later sends their top-level nodes to the MFNode eventIn
  // eventInName of node. The URLs are copied.
  virtual void createVrmlFromURL(VbString const* urls, uint32_t count, ZpNode* node,
                                 VbString const& eventInName) = 0;
  // Queue the change (applied at priority 9); non-zero when it was queued.
  virtual uint32_t addRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) = 0;
  virtual uint32_t deleteRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) = 0;
  // A "target=" parameter names the frame; "#name" binds that Viewpoint; anything else is
  // handed to the host, resolved against base URL baseIndex.
  virtual void loadURL(VbString const* urls, uint32_t count, VbString const* parameters, uint32_t parameterCount,
                       int32_t baseIndex) = 0;
  // The container's status word.
  virtual uint32_t setDescription(VbString const& text) = 0;
  virtual VbTime const* getUpdateTime() = 0;
  virtual VbTime const* getEventTime() = 0;
  virtual void setEventTime(VbTime const& time) = 0;
  virtual void stampEventTime() = 0;
  // The media clock now, in out; answers &out.
  virtual VbTime* getCurrentTime(VbTime& out) = 0;
  // The node bearing that DEF name in the world (no reference added), or null.
  virtual ZpNode* getNode(VbString const& name) = 0;
  // ms: 0xFFFFFFFF for no limit. 0x20000000 world built and expected, 0xe0000000 none
  // expected, 0x20000001 the limit ran out (or, with once, the world is not built yet).
  virtual uint32_t waitForWorld(uint32_t ms, uint32_t once) = 0;
  virtual void setWorldExpected(uint32_t expected) = 0;
  // Null before the scene manager has made it.
  virtual ZpTransactionManager* getTransactionManager() = 0;
  // Enters a DEF record (not owned) among the added names; true when the name was new.
  virtual uint32_t addDefName(VbNameEntry const* key, AuditedSFNode* record) = 0;
  // One observer record; no references are taken.
  virtual void addObserver(uintptr_t tag, ZpField* key, ZpNode* node, int32_t fieldIndex, void* eventOut,
                           void* observer, uintptr_t userData, uint32_t isJava) = 0;
  // Removes every record of node.
  virtual void removeObserver(ZpNode* node) = 0;
  // Calls the host for each record of key; answers the number of records.
  virtual int32_t fireObservers(ZpField* key) = 0;
  // force: 0 from nodes (a pending redraw returns at once), or the asking object.
  virtual void requestRedraw(uintptr_t force) = 0;
  virtual void* getHost() = 0;
  virtual void setHost(void* host) = 0;
  virtual void incrementBusy() = 0;
  virtual void decrementBusy() = 0;
  virtual int32_t getBusy() = 0;
  // The collision manager's two parameter pairs.
  virtual float* getCollisionParamsA() = 0;
  virtual float* getCollisionParamsB() = 0;
  // 1 when accepted, 0 (warned) when not.
  virtual uint32_t setBaseURLIndex(int32_t index) = 0;
  virtual int32_t addBaseURL(VbString const& url) = 0;

protected:
  virtual ~ZpSceneAPI() = default;
};
