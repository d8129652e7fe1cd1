/*
 * Runs one pointer event through the scene: handle resets the state of the event, walks the root
 * and reports whether a sensor consumed it. During the walk, nodes push and pop matrices and path
 * entries, and sensors ask for the hit. The first such question makes computeHit run the pick and
 * store its results, which later questions reuse. Pushes and pops have to pair up in reverse
 * order, since neither pop checks what it removes.
 */
#include "ZpEventHandler.h"

#include "ZpNode.h"
#include "ZpPickManager.h"
#include "ZpPickRenderer.h"

// With this identity at index 0, getMatrix has an entry to return even before the first event.
ZpEventHandler::ZpEventHandler() { pushMatrix(ZptMatrix()); }

ZpEventHandler::~ZpEventHandler() = default;

uint32_t ZpEventHandler::handle(int32_t kind, int32_t x, int32_t y, ZpPickRenderer* renderer,
                                VbTime const* eventTime, ZpNode* root) {
  if (renderer == nullptr || root == nullptr) return 0;
  renderer_ = renderer;
  x_ = x;
  y_ = y;
  kind_ = kind;
  if (eventTime != nullptr) eventTime_ = *eventTime;
  hitComputed_ = false;
  consumed_ = false;
  overSensor_.store(false);
  hit_ = false;
  if (kind == kExit) inWindow_ = false;
  if (kind == kEnter) inWindow_ = true;

  root_ = root;
  // The reference keeps the root alive if a sensor's reaction takes it out of the scene during the
  // walk.
  root_->ref();
  // A node that left its pushes unpopped in an earlier event must not shift this one.
  matrixTop_ = 0;
  path_.clear();
  pushMatrix(ZptMatrix());
  if (root_->isGrabbingEvents() != 0) {
    grabbingPass_ = true;
    root_->handleEvent(this);
    grabbingPass_ = false;
  }
  if (!consumed_) root_->handleEvent(this);
  popMatrix();
  // finalizePick undoes what a pick set up, so it runs only if this event made one.
  if (hitComputed_) renderer_->finalizePick();
  root_->unref();
  root_ = nullptr;
  return consumed_ ? 1 : 0;
}

void ZpEventHandler::computeHit() {
  if (hitComputed_ || renderer_ == nullptr || root_ == nullptr) return;
  // Set before the pick, so that a miss counts as computed too and is not tried again.
  hitComputed_ = true;
  renderer_->pick(x_, y_, root_);
  ZpPickManager* manager = renderer_->getPickManager();
  hit_ = manager != nullptr && manager->getSuccess() != 0;
  if (hit_) {
    hitPoint_ = manager->getGlobalPickPoint();
    hitNormal_ = manager->getGlobalNormalVector();
    hitTexCoord_ = manager->getGlobalTextureCoords();
  } else {
    hitPoint_ = ZptVec3f(0.0f, 0.0f, 0.0f);
    hitNormal_ = ZptVec3f(0.0f, 0.0f, 1.0f);
    hitTexCoord_ = ZptVec2f(0.0f, 0.0f);
  }
}

void ZpEventHandler::getHitInfo(ZptVec3f& point, ZptVec3f& normal, ZptVec2f& texCoord) {
  computeHit();
  point = hitPoint_;
  normal = hitNormal_;
  texCoord = hitTexCoord_;
}

uint32_t ZpEventHandler::getHit() {
  computeHit();
  return hit_ ? 1 : 0;
}

void ZpEventHandler::getNormalizedPosition(float& x, float& y) const {
  int32_t const width = renderer_ != nullptr ? renderer_->getWidth() : 0;
  int32_t const height = renderer_ != nullptr ? renderer_->getHeight() : 0;
  // The casts avoid integer division: x 200 in a width of 800 gives 0.25, not 0.
  x = width != 0 ? static_cast<float>(x_) / static_cast<float>(width) : 0.5f;
  y = height != 0 ? static_cast<float>(y_) / static_cast<float>(height) : 0.5f;
}

uint32_t ZpEventHandler::isLowestSensorHit(uint32_t test) {
  computeHit();
  if (test == 0 || path_.empty() || renderer_ == nullptr) return 0;
  ZpPickManager* manager = renderer_->getPickManager();
  if (manager == nullptr) return 0;
  ZpPath::Entry const& innermost = path_.back();
  return manager->isLowestPointerSensorParent(innermost.node, innermost.childIndex);
}

void ZpEventHandler::pushMatrix(ZptMatrix const& m) {
  // The product is formed before the top moves, because getMatrix reads the entry at the top. Only
  // the constructor's call finds no entry below.
  ZptMatrix const product = matrixTop_ >= 0 ? m * getMatrix() : m;
  ++matrixTop_;
  // Matrices are held by pointer, so references from getMatrix stay valid when the vector grows.
  if (static_cast<size_t>(matrixTop_) == matrices_.size()) matrices_.push_back(std::make_unique<ZptMatrix>());
  *matrices_[static_cast<size_t>(matrixTop_)] = product;
}

void ZpEventHandler::popMatrix() {
  // The constructor's identity stays.
  if (matrixTop_ > 0) --matrixTop_;
}

void ZpEventHandler::pushPath(ZpNode* node, int32_t childIndex) { path_.append(node, childIndex); }

void ZpEventHandler::popPath(ZpNode*) { path_.removeLast(); }
