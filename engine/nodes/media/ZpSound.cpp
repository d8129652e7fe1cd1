/*
 * Drives port_, through which the source's sound is played, from the node's fields and from where
 * the viewer stands. Field events only set bits in changes_ under mutex_ and schedule run, which
 * applies them together. preRenderTraverse records the node's matrix and refreshes the levels for
 * the current camera. The source's support object holds the address of port_ between attachSource
 * and detachSource, so the two must stay paired.
 */
#include "ZpSound.h"

#include "SFNode.h"
#include "SField.h"
#include "ZmVrmlSupport.h"
#include "ZpAudioClip.h"
#include "ZpCamera.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpMovieTexture.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"

namespace {

// Constructed at static initialization, which registers the factory under this name without a call
// from elsewhere.
ZpNodeFactoryRegistration const registration{"createZpSound", &createZpSound};

}  // namespace

ZpNode* createZpSound(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpSound::create(data, proto, sceneManager);
}

ZpSound::ZpSound(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder), sceneManager_(sceneManager) {}

// The support object was given the address of port_, so it has to be removed there before port_ is
// destroyed.
ZpSound::~ZpSound() { detachSource(); }

void ZpSound::readRanges() {
  ZpNodeData* const data = getNodeData();
  ZpSoundEllipses::Ranges given;
  given.minFront = get<"minFront">().getValue(data, static_cast<short>(getID<"minFront">()));
  given.minBack = get<"minBack">().getValue(data, static_cast<short>(getID<"minBack">()));
  given.maxFront = get<"maxFront">().getValue(data, static_cast<short>(getID<"maxFront">()));
  given.maxBack = get<"maxBack">().getValue(data, static_cast<short>(getID<"maxBack">()));
  ellipses_.update(ZpSoundEllipses::checked(given),
                   get<"direction">().getValue(data, static_cast<short>(getID<"direction">())));
}

void ZpSound::initialize(ZpSceneManager* sceneManager) {
  ZpNode::initialize(sceneManager);
  // A null argument keeps the manager given to the constructor.
  if (sceneManager != nullptr) sceneManager_ = sceneManager;
  ZpNodeData* const data = getNodeData();
  readRanges();
  port_.setSpatialize(get<"spatialize">().getValue(data, static_cast<short>(getID<"spatialize">())));
  port_.setPriority(get<"priority">().getValue(data, static_cast<short>(getID<"priority">())));
  readIntensity();
  location_ = get<"location">().getValue(data, static_cast<short>(getID<"location">()));
  // Comes last because attaching can put the port to use immediately, and by then its priority,
  // intensity and spatialize setting have been read.
  attachSource();
}

void ZpSound::readIntensity() {
  float const intensity = get<"intensity">().getValue(getNodeData(), static_cast<short>(getID<"intensity">()));
  if (port_.setIntensity(intensity)) return;
  ZpNodeAtWork const atWork(this);
  ZpLog::postWarn(0x80000684u, "Sound intensity %g is outside 0 to 1; it is played clamped to that range",
                  static_cast<double>(intensity));
}

// Expects any earlier source to be detached already: support_ is overwritten here without removing
// the port from it. An empty source is accepted silently, while a wrong node type or a source
// without support logs a warning; all three leave the port with no source.
void ZpSound::attachSource() {
  ZpNode* const source = get<"source">().getValue(getNodeData(), static_cast<short>(getID<"source">()));
  support_ = nullptr;
  if (source == nullptr) {
    port_.setSourceFound(false);
    return;
  }
  if (auto* clip = zpNodeCast<ZpAudioClip>(source)) {
    support_ = clip->getVrmlSupport();
  } else if (auto* movie = zpNodeCast<ZpMovieTexture>(source)) {
    support_ = movie->getVrmlSupport();
  } else {
    ZpLog::postWarn(0x80000683u, "Sound source is no AudioClip or MovieTexture; it plays nothing");
    port_.setSourceFound(false);
    return;
  }
  if (support_ == nullptr) {
    ZpLog::postWarn(0x80000680u, "Sound source cannot be played; it plays nothing");
    port_.setSourceFound(false);
    return;
  }
  port_.setSourceFound(true);
  // May hand the port over at once.
  support_->addSoundNode(&port_);
  // Before the first traversal there is no matrix, and preRenderTraverse sets the location then.
  if (matrixKnown_) port_.setLocation(matrix_.multVecMatrix(location_));
}

// May be called repeatedly, since a null support_ skips the removal.
void ZpSound::detachSource() {
  port_.setSourceFound(false);
  if (support_ != nullptr) support_->removeSoundNode(&port_);
  support_ = nullptr;
}

// Distance is judged in the node's own coordinates, where the ellipses are defined, and panning in
// the camera's. With a matrix that moves by (10,0,0), location (0,0,2) and a viewer at (10,0,5),
// the inverse gives (0,0,5) and local becomes (0,0,3).
void ZpSound::updateLevels(ZptVec3f const& viewer, ZptMatrix const& view) {
  ZptVec3f const local = inverse_.multVecMatrix(viewer) - location_;
  float const attenuation = ellipses_.attenuationAt(local);
  ZptVec3f const eye = view.multVecMatrix(matrix_.multVecMatrix(location_));
  port_.setLevels(attenuation, ZpSoundEllipses::panFor(eye));
}

void ZpSound::preRenderTraverse(ZpRenderer* renderer, uint32_t mask) {
  if (renderer == nullptr || (mask & kKidType) == 0) return;
  if (port_.getState() == ZpSoundPort::NoSource) return;
  ZptMatrix const& current = renderer->getCurrentMatrix();
  // The inverse and the port's location are renewed only when the matrix differs from the stored
  // one. The levels below are computed on every pass, because the viewer can move while the node
  // stands still.
  bool const moved = !matrixKnown_ || !(current == matrix_);
  if (moved) {
    matrix_ = current;
    inverse_ = renderer->getCurrentInverseMatrix();
    matrixKnown_ = true;
    port_.setLocation(matrix_.multVecMatrix(location_));
  }
  ZpCamera* const camera = renderer->getCamera();
  if (camera != nullptr) updateLevels(camera->getPosition(), camera->getViewMatrix());
}

void ZpSound::activateTraverse(uint32_t entering) {
  ZpSoundPort::Activity const change = port_.activate(entering != 0);
  // The source hears only of changes the port reports, so calls that leave the port's activity as
  // it was are not passed on.
  if (change == ZpSoundPort::Activity::Unchanged) return;
  ZpNode* const source = get<"source">().getLocalValue();
  if (source != nullptr) source->activateTraverse(change == ZpSoundPort::Activity::Entered ? 1 : 0);
}

void ZpSound::eventInAboutToChange(short index) {
  if (index != getID<"source">()) return;
  if (previousSource_ == nullptr) previousSource_ = std::make_unique<AuditedSFNode>();
  // Keeps the source that was in effect before the first change. If A is replaced by B and then by
  // C before run, A stays recorded, and A is the one run must deactivate.
  if (previousSource_->getLocalValue() == nullptr) previousSource_->setLocalValue(get<"source">().getLocalValue());
}

uint32_t ZpSound::eventInChanged(short index) {
  uint16_t change = 0;
  if (index == getID<"source">()) change = SourceChange;
  else if (index == getID<"direction">()) change = DirectionChange;
  else if (index == getID<"maxBack">()) change = MaxBackChange;
  else if (index == getID<"maxFront">()) change = MaxFrontChange;
  else if (index == getID<"minBack">()) change = MinBackChange;
  else if (index == getID<"minFront">()) change = MinFrontChange;
  else if (index == getID<"intensity">()) change = IntensityChange;
  else if (index == getID<"priority">()) change = PriorityChange;
  else if (index == getID<"location">()) change = LocationChange;
  if (change == 0) return 1;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    changes_ |= change;
  }
  // The bits pile up while a run is pending, so several field changes are applied by a single run.
  if (!isScheduled() && sceneManager_ != nullptr) schedule(sceneManager_->getTransactionManager(), kApplyPriority);
  return 1;
}

uint32_t ZpSound::run(unsigned char) {
  uint16_t changes;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Copied and cleared in one locked step: a change arriving while this run works sets its bit
    // again for a later run instead of being lost.
    changes = changes_;
    changes_ = 0;
  }
  ZpNodeData* const data = getNodeData();
  if (changes & SourceChange) {
    // Must precede attachSource, which forgets the old support object.
    detachSource();
    ZpNode* const previous = previousSource_ != nullptr ? previousSource_->getLocalValue() : nullptr;
    ZpNode* const now = get<"source">().getLocalValue();
    // activateTraverse told the old source it was active, so a swap inside the active graph has to
    // take that back and tell the new one. Setting the same node again leaves its activation
    // alone.
    if (port_.isInActiveGraph() && previous != now) {
      if (previous != nullptr) previous->activateTraverse(0);
      if (now != nullptr) now->activateTraverse(1);
    }
    // Empties the slot so that the next change records its own starting source.
    if (previousSource_ != nullptr) previousSource_->setLocalValue(static_cast<ZpNode*>(nullptr));
    attachSource();
  }
  bool const geometry =
      (changes & (DirectionChange | MaxBackChange | MaxFrontChange | MinBackChange | MinFrontChange)) != 0;
  // All four ranges and the direction are read again together, so several of these bits cost one
  // update of the ellipses.
  if (geometry) readRanges();
  if (changes & LocationChange) {
    location_ = get<"location">().getValue(data, static_cast<short>(getID<"location">()));
    // location_ is in the node's coordinates, so the port's transformed location has to be
    // computed again even though the matrix has not changed.
    if (matrixKnown_) port_.setLocation(matrix_.multVecMatrix(location_));
  }
  if (changes & IntensityChange) {
    readIntensity();
    port_.applyGain();
  }
  if (changes & PriorityChange)
    port_.setPriority(get<"priority">().getValue(data, static_cast<short>(getID<"priority">())));
  // A geometry change is heard at once, not at the next frame.
  ZpRenderer* const renderer = sceneManager_ != nullptr ? sceneManager_->getRenderer() : nullptr;
  // updateLevels needs inverse_, which has no usable value until a traversal has set matrixKnown_;
  // before that the first traversal computes the levels.
  if ((geometry || (changes & LocationChange)) && renderer != nullptr && matrixKnown_) {
    if (ZpCamera* camera = renderer->getCamera()) updateLevels(camera->getPosition(), camera->getViewMatrix());
  }
  return 0x20000000u;
}
