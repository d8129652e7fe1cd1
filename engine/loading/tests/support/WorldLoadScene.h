#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ExternProtoScene.h"
#include "UrnTestSupport.h"

class ZpNode;
class ZpScene;
class ZpSceneManager;

namespace worldtest {

// A running application with one scene whose world the test streams in as its host would:
// the scene's first stream is the world, in chunks of a chosen size; later downloads the
// engine asks for are served the same way.
class WorldScene : public urntest::AppFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the world's stream for url and writes bytes in chunks of chunkSize, then ends it
  // (status 0, or 2 for a failed download). false when the scene refused the stream.
  bool streamWorld(std::string const& url, std::string_view bytes, size_t chunkSize = 256000, int32_t status = 0);
  // Waits (bounded) until the world is installed.
  bool waitForWorld();
  // Serves the oldest download the engine asked for; it must be for url.
  void serve(std::string const& url, std::string_view bytes);
  // A fresh scene on the same host in place of the current one, which is shut down.
  void replaceScene();
  // Runs work on the transaction thread and waits for it.
  void onWorker(std::function<void()> const& work);

  // The installed world's top-level nodes, written as VRML text (transaction thread).
  std::string writtenWorld();
  int32_t rootChildCount();

  urntest::RecordingHost host;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;
};

// The bytes of a file ("" when it cannot be read).
std::string readFile(std::string const& path);
// Bytes of a world: the header, then body.
std::string world(std::string_view body);

}  // namespace worldtest
