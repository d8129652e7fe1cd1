#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VbString.h"
#include "VbTime.h"
#include "ZpLoadWait.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpScheduledFetch.h"

class MFString;
class ZpFetchVrml;
class ZpLanguage;
class ZpScriptFetchStream;
class ZpTransactionManager;

// The VRML Script node. Its code runs in a language instance (ZpLanguage) that the
// language manager makes from one entry of the url field; the node tries the entries in
// order, holds the world load until its code is there, starts the script (compile, field
// declarations, initialize) after the cascade in which the world initialized it, hands
// every eventIn to the script at once and calls eventsProcessed once per cascade that
// delivered events.
//
// Each Script has its own copy of the interface (made by the parser): url, directOutput
// and mustEvaluate first, then the node's own declarations, which keep their declared
// places, so the node is laid out by its interface rather than by a fixed class table.
//
// Everything here runs on the scene's transaction thread.
class ZpScript : public ZpNodeClass<ZpScript, ZpNode>, public ZpScheduledFetch, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0210, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x53, 0x63, 0x72, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"url", ZpField::MFString, ZpField::ExposedField},
      {"directOutput", ZpField::SFBool, ZpField::Field},
      {"mustEvaluate", ZpField::SFBool, ZpField::Field},
  };

  // The post-cascade priorities, one per reason.
  static constexpr unsigned char kUrlChangedPriority = 8;
  static constexpr unsigned char kStartPriority = 10;
  static constexpr unsigned char kEventsProcessedPriority = 12;

  enum Flag : uint32_t {
    EventsProcessedScheduled = 1u << 0,  // for the cascade of the stored event time
    InitializeRequested = 1u << 1,
    NotStarted = 1u << 2,
    UrlChanged = 1u << 3,
  };

  ZpScript(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  // Shuts the script down and releases it; a load still waiting for this node is told.
  ~ZpScript() override;

  // The factory behind createZpScript: binds url, directOutput and mustEvaluate to the
  // node's own interface (every other declared field keeps its place) and builds the node.
  // Null, logged, when the interface does not begin with those three fields.
  static ZpNode* create(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);

  // From the language manager. The language (null: nothing) and the base URL its
  // script resolves against ("" for the node's own).
  virtual void setLanguage(ZpLanguage* language, VbString const& baseURL);
  // The script text (copied); a length below 1 leaves no source. Completes the url entry:
  // a waiting load is released, and a node the world has initialized starts its script.
  virtual uint32_t setSource(char const* source, int32_t length);
  // The current url entry failed: the next one is tried.
  virtual void loadFailed();
  // The error a host gives for an entry it cannot run (Java, which it lacks) is held until
  // the other entries had their turn: it is posted as a warning once one of them runs, as
  // the error it is when none does.
  void holdLoadError(uint32_t code, VbString const& text);
  // Loads the current url entry on the transaction thread (priority 1).
  virtual void scheduleFetch();

  void preload(ZpFetchVrml* load) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  // The DEF name names the script: a node of a type declared by an EXTERNPROTO shares
  // its interface (and that interface's name) with every node of the type.
  void setDefName(VbString const& name) override { defName_ = name; }

  // The base URL index the script resolves relative URLs against; -1 without language.
  int32_t getScriptURLIndex() const;

  // The download of the current url entry, held by the node: the language manager sets
  // it, and it is let go when its outcome arrives. A url change or the node's end
  // detaches it, so a late outcome reaches nothing.
  void setFetchStream(ZpScriptFetchStream* stream);
  void fetchStreamDone(ZpScriptFetchStream* stream);

  ZpLanguage* getLanguage() const { return language_; }
  uint32_t getScriptFlags() const { return flags_; }
  int32_t getURLEntryIndex() const { return urlEntry_; }
  int32_t getBaseURLIndex() const { return baseURLIndex_; }
  bool isStarted() const { return (flags_ & NotStarted) == 0; }
  bool isLoadWaiting() const { return loadWait_.isWaiting(); }
  // The name messages use: the script's name once known, else its DEF name, else the
  // interface's name.
  VbString getScriptName() const;

protected:
  // The scheduled fetch: loads the current url entry.
  uint32_t run() override;
  // The post-cascade work, every recorded reason at once.
  uint32_t run(unsigned char priority) override;

private:
  // Reasons for the post-cascade run. Requests collapse into one pending run, so each
  // is recorded and the run handles all of them.
  enum Reason : uint32_t {
    EventsProcessedReason = 1u << 0,
    StartReason = 1u << 1,
    UrlChangedReason = 1u << 2,
  };

  ZpTransactionManager* transactionManager() const;
  // The url field, brought up to date; null when the node has none.
  MFString* currentURLs() const;
  uint32_t requestPostCascade(Reason reason, unsigned char priority);
  // Compiles, declares the fields and initializes, once the language and its source are
  // both there; otherwise waits.
  void startScript();
  void declareFields();
  // Shuts down and releases the language (url change, end of the node).
  void dropLanguage();
  void freeSource();
  // Tells the waiting load, if any, that this node's code is settled, and forgets it.
  void releaseLoad();
  void detachFetchStream();
  // Posts the held errors (as warnings when another entry ran) and forgets them.
  void postHeldErrors(bool anotherEntryRan);

  int32_t baseURLIndex_ = -1;
  int32_t urlEntry_ = 0;
  ZpLanguage* language_ = nullptr;
  std::unique_ptr<char[]> source_;
  int32_t sourceLength_ = 0;
  // setSource was called for the current language: the entry is complete.
  bool sourceSet_ = false;
  uint32_t flags_ = NotStarted;
  uint32_t reasons_ = 0;
  // The load that waits for this node's code; either may go first.
  ZpLoadWait loadWait_;
  VbTime lastEventTime_;
  unsigned short urlIndex_ = 0xFFFF;
  ZpScriptFetchStream* fetch_ = nullptr;
  // Taken from the interface's name at the first setLanguage, kept for later entries.
  bool nameParsed_ = false;
  VbString scriptName_;
  int32_t baseLineNo_ = 0;
  std::vector<std::pair<uint32_t, std::string>> heldErrors_;
  VbString defName_;
};

// The exported factory of the built-in URN fragment ZpScript.
ZpNode* createZpScript(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
