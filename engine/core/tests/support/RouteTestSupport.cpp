/*
 * Lets tests send values along routes between nodes and check what was fired, notified or logged.
 * Fields are addressed by name, which indexOf turns into the index that the node data calls take.
 * TestScene makes itself the answer to scene event lookups, RouteFixture holds the nodes it makes
 * until TearDown, and CodeLog parses captured stderr.
 */
#include "RouteTestSupport.h"

#include <cstdio>
#include <sstream>

#include "VbString.h"
#include "ZpNodeData.h"

namespace routetest {

TestScene* TestScene::current_ = nullptr;

TestScene::TestScene() {
  // current_ is set before the resolver can be asked, and cleared after the resolver is gone. It
  // is shared, so one scene should live at a time.
  current_ = this;
  ZpSceneEvents::setResolver(&TestScene::resolve);
}

TestScene::~TestScene() {
  ZpSceneEvents::setResolver(nullptr);
  current_ = nullptr;
}

ZpSceneEvents* TestScene::resolve(ZpSceneManager*) { return current_; }

int32_t TestScene::fireObservers(ZpField* key) {
  fired.push_back(key);
  // The running total is the answer: 1 for the first call, 2 for the second.
  return static_cast<int32_t>(fired.size());
}

int32_t TestScene::notifyObservers(ZpField* key) {
  notified.push_back(key);
  return static_cast<int32_t>(notified.size());
}

uint32_t Relay::eventInChanged(short index) {
  // Recorded first, so refused events show up too. accept is read after onEvent has run.
  changed.push_back(index);
  if (onEvent) onEvent(*this, index);
  if (!accept) return 0;
  return ZpNode::eventInChanged(index);
}

void Relay::eventOutPulled(short index) {
  pulled.push_back(index);
  out().setLocalValue(computedOut);
}

unsigned short indexOf(ZpNode* node, char const* name) {
  unsigned short const index = node->getNodeData()->getFieldIndex(VbString(name), 0, 0);
  // EXPECT_NE records the failure and carries on, so the caller still gets the index.
  EXPECT_NE(index, 0xFFFF) << name;
  return index;
}

float read(ZpNode* node, char const* name) {
  unsigned short const index = indexOf(node, name);
  return fieldOf<SField<float>>(node, name).getValue(node->getNodeData(), static_cast<short>(index));
}

void send(ZpNode* node, char const* name, float value) {
  unsigned short const index = indexOf(node, name);
  fieldOf<SField<float>>(node, name).setValue(node->getNodeData(), static_cast<short>(index), value);
}

uint32_t route(ZpNode* from, char const* out, ZpNode* to, char const* in, int32_t line) {
  return from->getNodeData()->addRoute(indexOf(from, out), to->getNodeData(), indexOf(to, in), line, 0, 0);
}

uint32_t unroute(ZpNode* from, char const* out, ZpNode* to, char const* in) {
  return from->getNodeData()->deleteRoute(indexOf(from, out), to->getNodeData(), indexOf(to, in));
}

void RouteFixture::TearDown() {
  // Our references must go before the count is checked; a counted node still alive after that is
  // held by someone else.
  for (ZpNode* node : held) node->unref();
  held.clear();
  EXPECT_EQ(nodetest::LiveCount::live, 0) << "every node was released";
}

ZpNode* RouteFixture::make(ZpVProto* proto) {
  ZpNode* const parsed = nodetest::placeholder(proto);
  parsed->ref();
  ZpNode* const built = parsed->buildTraverse(nullptr, nullptr);
  // The built node gets its reference before the placeholder loses its own, so the result survives
  // even if both are the same node.
  built->ref();
  parsed->unref();
  held.push_back(built);
  return built;
}

CodeLog::CodeLog() { testing::internal::CaptureStderr(); }

CodeLog::~CodeLog() {
  // Ends a capture that nobody read; otherwise stderr would stay redirected.
  if (capturing_) testing::internal::GetCapturedStderr();
}

// The first call ends the capture and parses it; later calls return the same lines. Since has and
// hasCode come through here, whatever is logged after the first of these calls is not seen.
std::vector<CodeLog::Line> const& CodeLog::lines() {
  if (!capturing_) return lines_;
  capturing_ = false;
  std::istringstream text(testing::internal::GetCapturedStderr());
  std::string line;
  while (std::getline(text, line)) {
    // "[warning 0x80000541] text"
    char level[16] = {};
    unsigned code = 0;
    int consumed = 0;
    // %n is not counted in the result, so a full match gives 2, and consumed stays 0 if the
    // closing bracket is missing. For "[warning 0x80000541] text" consumed is 21 and the rest is
    // "text". Lines of another shape are dropped.
    if (std::sscanf(line.c_str(), "[%15s 0x%x] %n", level, &code, &consumed) >= 2 && consumed > 0)
      lines_.push_back({level, static_cast<uint32_t>(code), line.substr(static_cast<size_t>(consumed))});
  }
  return lines_;
}

bool CodeLog::has(uint32_t code, std::string const& text) {
  for (Line const& line : lines())
    if (line.code == code && line.text == text) return true;
  return false;
}

bool CodeLog::hasCode(uint32_t code) {
  for (Line const& line : lines())
    if (line.code == code) return true;
  return false;
}

}  // namespace routetest
