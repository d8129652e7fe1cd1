#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "VbName.h"
#include "ZpExternProtoClient.h"
#include "ZpNativeProc.h"

class ZpHeadContainer;
class ZpScene;

class ZpNode;

namespace urntest {

// Sets (or, with null, unsets) an environment variable for the life of the object.
class EnvSetting {
public:
  EnvSetting(char const* name, char const* value);
  ~EnvSetting();
  EnvSetting(EnvSetting const&) = delete;
  EnvSetting& operator=(EnvSetting const&) = delete;

private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Collects what the log echoes to stderr while it lives ("[warning 0x8000059b] ...").
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(LogCapture const&) = delete;
  LogCapture& operator=(LogCapture const&) = delete;
  // Ends the capture; call once.
  std::string text();

private:
  bool oldEcho_;
  bool done_ = false;
};

// How often text occurs in log.
size_t countOf(std::string const& log, std::string const& text);

// A running application for the test, with a private configuration folder; the
// built-in prototype text is registered again afterwards, whatever the test did to it.
class AppFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A scene of the running application in the given host; null (with a failure) when none.
  static ZpScene* openScene(ZpHeadContainer* host);
  // Shuts the scene down and deletes it; clears the pointer.
  static void closeScene(ZpScene*& scene);

  std::string configFolder_;
  std::unique_ptr<EnvSetting> config_;
};

// A node of a new EXTERNPROTO type named typeName (no fields) made by proc, which the
// prototype takes over; the caller holds one reference. Null when proc made none.
ZpNode* makeNode(char const* typeName, ZpNativeProc* proc);

// Takes what a URN resolves to, as an EXTERNPROTO or a language client would.
class RecordingClient : public ZpExternProtoClient {
public:
  explicit RecordingClient(char const* name) : name_(name) {}

  void setNativeProc(ZpNativeProc* proc) override { proc_.reset(proc); }
  VbName const& getName() const override { return name_; }
  ZpNativeProc* proc() const { return proc_.get(); }
  ZpNativeProc* takeProc() { return proc_.release(); }

protected:
  uint32_t run() override { return 1; }

private:
  VbName name_;
  std::unique_ptr<ZpNativeProc> proc_;
};

}  // namespace urntest
