#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/RouteTestSupport.h"
#include "support/SceneTestSupport.h"
#include "ScriptedPlayer.h"
#include "ZmResult.h"
#include "ZmTime.h"
#include "ZpStreamReceiver.h"
#include "support/BehaviourTestSupport.h"

class ZmEvent;
class ZpNode;

namespace mediatest {

// A running scene on a manual clock for the media nodes: their downloads wait until the
// test serves them, their players are scripted (or, with realPlayers, made by the scene's
// media manager), field changes come along routes from a driver and what the nodes send
// goes to a sink.
class MediaScene : public scenetest::SceneFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // From here on the media nodes get ScriptedPlayers with this render outcome (0 for none,
  // ZM_FAIL for a refusal to make one).
  void scriptPlayers(ZmResult outcome, ZmTime duration = ZmTime(1, 0));
  void realPlayers();
  // The players made so far, oldest first.
  std::vector<ScriptedPlayer*> players();
  ScriptedPlayer* lastPlayer();

  // Serves the oldest download, which must be of url, on this thread as the host's does.
  void serve(std::string const& url, std::string const& bytes, std::string const& mime);
  void serveFailure(std::string const& url);
  std::vector<std::string> fetchedURLs();

  // Runs events in one cascade at event time t, then lets the changes be decided.
  std::vector<std::string> at(double t, std::function<void()> const& events);
  // The player reports event a little later than anything before.
  void post(ScriptedPlayer* player, ZmEvent* event);
  // Waits (the transaction thread turning) until the sink holds count lines, at most a long
  // while; what it holds.
  std::vector<std::string> await(size_t count);
  // What the sink holds once everything queued has run.
  std::vector<std::string> settled();

  // A node made from prototype proto whose fields are set from VRML text, routed from the
  // driver (ins) and to the sink (outs, as pairs), then initialised.
  ZpNode* made(routetest::ProtoPtr const& proto, std::vector<std::pair<char const*, char const*>> const& fields,
               std::vector<char const*> const& ins, std::vector<std::pair<char const*, char const*>> const& outs);

  behaviourtest::SensorDriver* driver = nullptr;
  behaviourtest::EventSink* sink = nullptr;
  ZpStreamReceiver streams;

private:
  std::mutex mutex_;
  std::vector<ScriptedPlayer*> made_;
  size_t served_ = 0;
  routetest::ProtoPtr driverProto_;
  routetest::ProtoPtr sinkProto_;
  std::vector<std::string> pending_;
};

}  // namespace mediatest
