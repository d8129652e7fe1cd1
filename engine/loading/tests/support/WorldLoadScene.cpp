/*
 * Loads whole worlds into a scene by playing the host that streams them, then reports what
 * arrived. The test opens a stream on the scene, writes the bytes, and ends and closes it;
 * waitForWorld then blocks until the load is done. Files the world asks for in turn are queued in
 * the recording host and answered by serve. Results are read on the transaction thread, from the
 * children of the scene root.
 */
#include "WorldLoadScene.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "MFNode.h"
#include "ZpApp.h"
#include "ZpHostStreamRecord.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace worldtest {

namespace {

// A bound far beyond any expected wait; it only keeps a broken run from hanging the suite.
constexpr uint32_t kSafetyMs = 20000;

// Borrows the work by reference, so it must only be submitted by a caller that waits for it.
class WorkTransaction : public ZpTransaction {
public:
  explicit WorkTransaction(std::function<void()> const& work) : work_(work) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> const& work_;
};

// Every step tolerates a missing piece, so the answer is null for a null group, no node data, no
// "children" field (index 0xFFFF) or a field that is not an MFNode.
MFNode* childrenOf(ZpNode* group) {
  ZpNodeData* const data = group != nullptr ? group->getNodeData() : nullptr;
  int const index = data != nullptr ? data->getFieldIndex(VbString("children"), 0, 0) : 0xFFFF;
  ZpField* const field = index != 0xFFFF ? data->getField(index) : nullptr;
  return field != nullptr && field->getType() == ZpField::MFNode ? static_cast<MFNode*>(field) : nullptr;
}

}  // namespace

void WorldScene::SetUp() {
  AppFixture::SetUp();
  scene = openScene(&host);
  ASSERT_NE(scene, nullptr);
  manager = scene->getSceneManager();
  ASSERT_NE(manager, nullptr);
}

void WorldScene::TearDown() {
  closeScene(scene);
  AppFixture::TearDown();
}

// The new scene is opened before the old one closes, so for a moment both share the host.
void WorldScene::replaceScene() {
  ZpScene* old = scene;
  scene = openScene(&host);
  manager = scene != nullptr ? scene->getSceneManager() : nullptr;
  closeScene(old);
}

// The answer tells only whether the stream opened; a later write or end failure still gives true.
// A status other than 0 on entry sends no bytes and just ends the stream with it.
bool WorldScene::streamWorld(std::string const& url, std::string_view bytes, size_t chunkSize, int32_t status) {
  ZpHostStreamRecord record;
  record.url = VbString(url);
  int32_t mode = 0;
  if (zpFailed(scene->openStream(VbString(""), &record, 0, &mode))) {
    // Even a stream that failed to open is ended and closed, with 2 for failure.
    scene->endStream(&record, 2);
    scene->closeStream(&record, 2, record.request);
    return false;
  }
  size_t offset = 0;
  while (status == 0 && offset < bytes.size()) {
    // The last chunk is cut to what is left: 10 bytes in chunks of 4 go out as 4, 4 and 2 at
    // offsets 0, 4 and 8. chunkSize must be above 0, or the offset would not move.
    size_t const size = std::min(chunkSize, bytes.size() - offset);
    if (scene->writeStream(&record, int32_t(offset), int32_t(size), bytes.data() + offset) < 0) {
      status = 2;
      break;
    }
    offset += size;
  }
  // If the scene fails at the end of the data, the close reports failure too.
  if (zpFailed(scene->endStream(&record, status))) status = 2;
  scene->closeStream(&record, status, record.request);
  return true;
}

bool WorldScene::waitForWorld() { return manager->waitForWorld(kSafetyMs, 1) == ZP_SUCCESS; }

void WorldScene::serve(std::string const& url, std::string_view bytes) {
  // This takes the host's next request, so downloads have to be served in the order the host hands
  // them out.
  urntest::RecordingHost::Fetch const fetch = host.take();
  ASSERT_EQ(fetch.url, url);
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  int32_t mode = 0;
  ASSERT_EQ(scene->openStream(VbString(""), &record, 0, &mode), ZP_SUCCESS);
  EXPECT_EQ(scene->writeStream(&record, 0, int32_t(bytes.size()), bytes.data()), int32_t(bytes.size()));
  scene->endStream(&record, 0);
  scene->closeStream(&record, 0, record.request);
}

void WorldScene::onWorker(std::function<void()> const& work) {
  auto* transaction = new WorkTransaction(work);
  transaction->ref();
  // Waiting here lets callers fill their own locals from the lambda.
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction, 1, ZpTransactionManager::kRender),
            ZP_TM_RAN);
  transaction->unref();
}

std::string WorldScene::writtenWorld() {
  std::string text;
  onWorker([&] {
    MFNode* const children = childrenOf(manager->getSceneRoot());
    if (children == nullptr) return;
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    for (int i = 0; i < children->getNum(); ++i) children->get1LocalValue(i)->write(out, 0, 2);
    // The stream must be closed before buffer and size are read, since open_memstream brings them
    // up to date only on a flush or close. The buffer is then ours to free.
    std::fclose(out);
    text.assign(buffer, size);
    std::free(buffer);
  });
  return text;
}

int32_t WorldScene::rootChildCount() {
  // -1 stands for a root without a usable children field, while 0 is an empty world.
  int32_t count = -1;
  onWorker([&] {
    MFNode* const children = childrenOf(manager->getSceneRoot());
    count = children != nullptr ? children->getNum() : -1;
  });
  return count;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

std::string world(std::string_view body) { return "#VRML V2.0 utf8\n" + std::string(body); }

}  // namespace worldtest
