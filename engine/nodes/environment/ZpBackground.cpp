/*
 * Draws a sky from six image faces and a sphere of colour bands behind them. Events clear flags
 * and restart image fetches; the rest waits for prepareKelBackground, which sets the matrix on
 * each call and rebuilds bands, faces and sphere only while contentBuilt_ is 0. The turn it uses
 * comes from preRenderTraverse, which acts only on a kid type in its mask, as set by bind. Render
 * objects belong to one back-end view and are released when a later bind finds another. A failed
 * allocation sets failed_, after which prepareKelBackground answers null.
 */
#include "ZpBackground.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "KelBackground.h"
#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "MFColor.h"
#include "MFFloat.h"
#include "MFString.h"
#include "ZpBackgroundFace.h"
#include "ZpCamera.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZptVec3f.h"

namespace {

constexpr uint32_t kAngleWarning = 0x800006a7u;
constexpr uint32_t kBandsWarning = 0x800006a8u;
// How far past its limit an angle may be and still be taken as the limit.
constexpr float kAngleSlack = 1e-3f;

ZpNodeFactoryRegistration const registerBackground{"createZpBackground", &ZpBackground::create};

// Accepts null and leaves null behind, so releaseAll and the destructor can both drop the same
// member without a second release.
template <class T>
void drop(T*& object) {
  if (object != nullptr) object->release();
  object = nullptr;
}

// Answers null without a renderer or a factory, so callers must check. The type given must match
// T, because the cast is unchecked.
template <class T>
T* make(ZpRenderer* renderer, KelObjectType type) {
  KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  return factory != nullptr ? static_cast<T*>(factory->create(static_cast<int>(type))) : nullptr;
}

template <class Field, class Value>
std::vector<Value> valuesOf(Field& field, ZpNodeData* data, short index) {
  field.pullValues(data, index);
  std::vector<Value> values;
  values.reserve(static_cast<size_t>(field.getNum()));
  for (int i = 0; i < field.getNum(); ++i) values.push_back(field.get1LocalValue(i));
  return values;
}

ZptVec3f rowOf(ZptMatrix const& m, int row) { return ZptVec3f(m[row * 4], m[row * 4 + 1], m[row * 4 + 2]); }

// A vector of length zero comes back unchanged, which avoids a division by zero.
ZptVec3f unit(ZptVec3f v) {
  float const length = v.length();
  return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

ZpBackground::ZpBackground(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "Background");
  int32_t const base = sceneManager != nullptr ? sceneManager->getBaseURLIndex() : 0;
  // The loop goes on past a failed face, so faces_ can hold nulls once failed_ is set. Code that
  // uses the faces must test failed_ or the pointer first.
  for (int i = 0; i < kFaces; ++i) {
    faces_[static_cast<size_t>(i)].reset(new (std::nothrow) ZpBackgroundFace(this, i, base));
    if (!faces_[static_cast<size_t>(i)]) fail();
  }
  countFaceTextures();
}

ZpBackground::~ZpBackground() {
  for (auto& face : faces_) face.reset();
  drop(skySphere_);
  drop(background_);
}

// The face numbers run front, bottom, back, left, right, top. The urls table in eventInChanged
// lists the fields in the same order, and the two must stay in step or an event would restart the
// wrong face.
std::vector<VbString> ZpBackground::getFaceUrls(int32_t faceNumber) {
  auto read = [this](auto& field, short index) { return valuesOf<MFString, VbString>(field, getNodeData(), index); };
  switch (faceNumber) {
    case 0: return read(get<"frontUrl">(), static_cast<short>(getID<"frontUrl">()));
    case 1: return read(get<"bottomUrl">(), static_cast<short>(getID<"bottomUrl">()));
    case 2: return read(get<"backUrl">(), static_cast<short>(getID<"backUrl">()));
    case 3: return read(get<"leftUrl">(), static_cast<short>(getID<"leftUrl">()));
    case 4: return read(get<"rightUrl">(), static_cast<short>(getID<"rightUrl">()));
    case 5: return read(get<"topUrl">(), static_cast<short>(getID<"topUrl">()));
    default: return {};
  }
}

// A latch: the warning is posted the first time only, and nothing here sets failed_ back to 0.
void ZpBackground::fail() {
  if (failed_ == 0) ZpLog::postWarn(0xffffffffu, "Background could not allocate memory");
  failed_ = 1;
}

// Counts from zero each time, so it can be called after any change to a face. updateKelBackground
// uses the totals to decide whether the images hide the sphere.
void ZpBackground::countFaceTextures() {
  anyTranslucent_ = 0;
  texturedFaces_ = 0;
  if (failed_ != 0) return;
  for (auto& face : faces_) {
    if (!face->hasTexture()) continue;
    ++texturedFaces_;
    if (face->isTranslucent()) anyTranslucent_ = 1;
    face->ensureFaceSet();
  }
}

// Remembers which back-end view the render objects were made for; bind compares the serial.
void ZpBackground::useViewOf(ZpRenderer* renderer) {
  hasView_ = true;
  viewSerial_ = renderer->getViewSerial();
}

void ZpBackground::initialize(ZpSceneManager* sceneManager) {
  if (failed_ == 0) {
    for (auto& face : faces_) {
      face->setSceneManager(sceneManager);
      face->startFetch();
    }
  }
  ZpBindableNode::initialize(sceneManager);
}

// Only marks the bands and the sphere as stale. They are computed at the next frame, so several
// colour and angle events cost one rebuild.
void ZpBackground::forgetBands() {
  bandsComputed_ = false;
  sphereBuilt_ = 0;
}

// Any event makes the next frame rebuild the contents, but only the four colour and angle fields
// cost new bands, and a url restarts only its own face.
uint32_t ZpBackground::eventInChanged(short index) {
  contentBuilt_ = 0;
  if (failed_ == 0) {
    if (index == static_cast<short>(getID<"groundColor">()) || index == static_cast<short>(getID<"groundAngle">()) ||
        index == static_cast<short>(getID<"skyColor">()) || index == static_cast<short>(getID<"skyAngle">())) {
      forgetBands();
    }
    short const urls[kFaces] = {static_cast<short>(getID<"frontUrl">()), static_cast<short>(getID<"bottomUrl">()),
                                static_cast<short>(getID<"backUrl">()),  static_cast<short>(getID<"leftUrl">()),
                                static_cast<short>(getID<"rightUrl">()), static_cast<short>(getID<"topUrl">())};
    for (int i = 0; i < kFaces; ++i) {
      if (urls[i] != index) continue;
      faces_[static_cast<size_t>(i)]->restart();
      countFaceTextures();
    }
  }
  return ZpBindableNode::eventInChanged(index);
}

// bandsComputed_ stays as it is, because the bands are plain numbers that do not depend on a view;
// only the render objects must be made again.
void ZpBackground::releaseAll() {
  contentBuilt_ = 0;
  sphereBuilt_ = 0;
  drop(skySphere_);
  drop(background_);
  hasView_ = false;
  for (auto& face : faces_) {
    // This can run after a failed construction, so the pointer is tested here.
    if (face) face->releaseRenderObjects();
  }
}

// Answers 0 and takes the kid type away when the node is not in the active scene; otherwise 1.
int ZpBackground::bind(int reason) {
  if (isInActiveSceneGraph() == 0) {
    kidType_ = 0;
    nodeChanged(0, this);
    return 0;
  }
  ZpSceneManager* const scene = getSceneMgr();
  ZpRenderer* const renderer = scene != nullptr ? scene->getRenderer() : nullptr;
  // Render objects made for a back-end view that has gone are released with it.
  if (renderer != nullptr && hasView_ && renderer->getViewSerial() != viewSerial_) releaseAll();
  kidType_ = kBoundKid;
  // Forces the orientation to be taken again at the next traversal, as the transforms above may
  // have changed while the node was not bound.
  placed_ = 0;
  ZpBindableNode::bind(reason);
  nodeChanged(0, this);
  return 1;
}

void ZpBackground::unbind(int reason) {
  kidType_ = 0;
  ZpBindableNode::unbind(reason);
}

void ZpBackground::destroyKelCaches() { releaseAll(); }

// Face 0 stands for all six, since they are given the renderer together. Callers test failed_
// first, so faces_[0] is not null.
void ZpBackground::giveRenderer(ZpRenderer* renderer) {
  if (faces_[0]->getRenderer() != nullptr) return;
  for (auto& face : faces_) face->setRenderer(renderer);
}

void ZpBackground::preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) {
  if (failed_ != 0 || renderer == nullptr || (kindMask & getKidType()) == 0) return;
  giveRenderer(renderer);
  // Also whenever a transform above changed, so that a turning parent turns the sky.
  if (placed_ == 0 || renderer->transformChanged != 0) place(renderer);
}

// Builds a pure rotation from the current matrix. The z row keeps its direction, x is made square
// to y and z, and y is then made again from z and x, so scale, shear and translation drop out.
void ZpBackground::place(ZpRenderer* renderer) {
  ZptMatrix const& m = renderer->getCurrentMatrix();
  ZptVec3f const z = unit(rowOf(m, 2));
  ZptVec3f const y0 = rowOf(m, 1);
  ZptVec3f x;
  ZptVec3f y;
  // The test is on the squared length, so a y row shorter than about 0.0032 counts as collapsed.
  // Its direction would be unreliable, and y is then found from z and the x row instead.
  if (y0.dot(y0) >= 1e-5f) {
    x = unit(y0.cross(z));
    y = unit(z.cross(x));
  } else {
    y = unit(z.cross(rowOf(m, 0)));
    x = unit(y.cross(z));
  }
  float const rows[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
  orientation_.setValue(rows);
  placed_ = 1;
}

// Only reports; the angles go on to the bands unchanged. It stops at the first bad angle, and
// angleWarnings_ keeps a field from being reported again at later rebuilds.
void ZpBackground::checkAngles(char const* field, int index, std::vector<float> const& angles, float largest) {
  for (size_t i = 0; i < angles.size(); ++i) {
    // The range test below is written as a negation so that a NaN, which fails both comparisons,
    // counts as outside.
    float const angle = angles[i];
    // pi/2 and pi as a world writes them (1.5708, 3.1416) are the limit itself.
    bool const outside = !(angle >= 0.0f && angle <= largest + kAngleSlack);
    // Equal neighbours do not pass: 1.0 followed by 1.0 is reported as not increasing.
    if (!outside && (i == 0 || angle > angles[i - 1])) continue;
    if (!angleWarnings_.first(index)) return;
    ZpNodeAtWork const atWork(this);
    if (outside)
      ZpLog::postWarn(kAngleWarning, "Background %s %g is outside 0 to %g", field, static_cast<double>(angle),
                      static_cast<double>(largest));
    else
      ZpLog::postWarn(kAngleWarning, "Background %s %g does not increase on the %g before it", field,
                      static_cast<double>(angle), static_cast<double>(angles[i - 1]));
    return;
  }
}

// The pointer stays owned by this node, so the caller must not release it. It is null after a
// failure or without a renderer.
KelBackground* ZpBackground::prepareKelBackground(ZpRenderer* renderer) {
  if (failed_ != 0 || renderer == nullptr) return nullptr;
  updateKelBackground(renderer);
  return background_;
}

// Answers -1 when every value can be taken, or else the number of colours in use, from which
// pickBands chooses. The first colour needs no angle, so 10 colours with 2 angles use 3.
int32_t ZpBackground::bandColoursDrawn(char const* colourField, int colourIndex, int32_t colours, int32_t angles) {
  // As the bands are computed: colours beyond one more than the angles are never read.
  int32_t const used = colours > 1 ? std::min(colours, angles + 1) : colours;
  if (used <= kMaxBandColours) return -1;
  if (bandWarnings_.first(colourIndex)) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(kBandsWarning,
                    "Background %s has %d colours with their angles; %d of them, evenly spread from the first to the "
                    "last, are drawn",
                    colourField, used, kMaxBandColours);
  }
  return used;
}

// Fills the two lists from fields whose values computeBands has already pulled. A negative used
// means take everything.
void ZpBackground::pickBands(MFColor& colourField, MFFloat& angleField, int32_t used, std::vector<VbColor>& colours,
                             std::vector<float>& angles) {
  if (used < 0) {
    // Every value, the angles past the colours too: they are still checked.
    colours.reserve(static_cast<size_t>(colourField.getNum()));
    for (int32_t i = 0; i < colourField.getNum(); ++i) colours.push_back(colourField.get1LocalValue(i));
    angles.reserve(static_cast<size_t>(angleField.getNum()));
    for (int32_t i = 0; i < angleField.getNum(); ++i) angles.push_back(angleField.get1LocalValue(i));
    return;
  }
  // kMaxBandColours of the used colours, the first and the last among them, each with the
  // angle of its edge: the bands keep their course, coarser.
  colours.reserve(static_cast<size_t>(kMaxBandColours));
  angles.reserve(static_cast<size_t>(kMaxBandColours - 1));
  for (int32_t i = 0; i < kMaxBandColours; ++i) {
    // With a limit of 5 and 9 used colours, k would run 0, 2, 4, 6, 8. As used is above the limit
    // here, k rises at each step and no colour is taken twice. The product is formed in 64 bits so
    // that a huge list cannot overflow it.
    auto const k = static_cast<int32_t>(int64_t(i) * (used - 1) / (kMaxBandColours - 1));
    colours.push_back(colourField.get1LocalValue(k));
    // Colour k belongs to angle k - 1, and the first colour has none. As used is at most one more
    // than the angles, the index stays in range.
    if (k > 0) angles.push_back(angleField.get1LocalValue(k - 1));
  }
}

// Leaves bandsComputed_ false if memory runs out on the way, and sets failed_ so that
// updateKelBackground stops before it reads the bands.
void ZpBackground::computeBands() {
  ZpNodeData* const data = getNodeData();
  // The sky and the ground each draw at most kMaxBandColours colours, read no further, so
  // that the bands cost what a few hundred of them cost whatever the fields hold.
  MFColor& skyField = get<"skyColor">();
  MFFloat& skyAngleField = get<"skyAngle">();
  MFColor& groundField = get<"groundColor">();
  MFFloat& groundAngleField = get<"groundAngle">();
  auto const skyIndex = static_cast<short>(getID<"skyColor">());
  auto const skyAngleIndex = static_cast<short>(getID<"skyAngle">());
  auto const groundIndex = static_cast<short>(getID<"groundColor">());
  auto const groundAngleIndex = static_cast<short>(getID<"groundAngle">());
  skyField.pullValues(data, skyIndex);
  skyAngleField.pullValues(data, skyAngleIndex);
  groundField.pullValues(data, groundIndex);
  groundAngleField.pullValues(data, groundAngleIndex);
  int32_t const skyDrawn = bandColoursDrawn("skyColor", skyIndex, skyField.getNum(), skyAngleField.getNum());
  int32_t const groundDrawn =
      bandColoursDrawn("groundColor", groundIndex, groundField.getNum(), groundAngleField.getNum());
  // bandColoursDrawn reports each field's cut once; the picks below are per build.
  std::vector<VbColor> sky, ground;
  std::vector<float> skyAngles, groundAngles;
  try {
    pickBands(skyField, skyAngleField, skyDrawn, sky, skyAngles);
    pickBands(groundField, groundAngleField, groundDrawn, ground, groundAngles);
  } catch (std::bad_alloc const&) {
    fail();
    return;
  }
  // The sphere shows the old bands, so buildSkySphere must not take its early return.
  sphereBuilt_ = 0;
  checkAngles("skyAngle", getID<"skyAngle">(), skyAngles, static_cast<float>(M_PI));
  checkAngles("groundAngle", getID<"groundAngle">(), groundAngles, static_cast<float>(M_PI / 2));
  try {
    bands_.compute(sky, skyAngles, ground, groundAngles);
  } catch (std::bad_alloc const&) {
    fail();
    return;
  }
  // Set last, so that it vouches only for bands that were computed to the end.
  bandsComputed_ = true;
}

// The first half runs every frame, because the camera may turn at any time. The rest runs only
// after something has cleared contentBuilt_.
void ZpBackground::updateKelBackground(ZpRenderer* renderer) {
  if (background_ == nullptr) {
    background_ = make<KelBackground>(renderer, KelObjectType::Background);
    if (background_ == nullptr) {
      fail();
      return;
    }
    // Recorded when the object is made, so that bind can tell later whether the view has been
    // replaced.
    useViewOf(renderer);
  }
  // The camera's turn, never its place, with the Background's own turn in the world.
  ZpCamera* const camera = renderer->getCamera();
  ZptMatrix view = camera != nullptr ? camera->getViewMatrix() : ZptMatrix();
  view[12] = 0;
  view[13] = 0;
  view[14] = 0;
  view.multLeft(orientation_);
  background_->setMatrix(view.getValue());
  // A face's image may be another node's texture too, whose wrapping that node sets.
  for (auto& face : faces_) face->wrapTexture();
  if (contentBuilt_ != 0) return;
  contentBuilt_ = 1;
  giveRenderer(renderer);
  bool waited = false;
  // Faces still waiting are prepared before the count, so an image that has just arrived is
  // counted in this frame's choice of sphere or no sphere.
  for (auto& face : faces_) {
    if (!face->isWaitingForTexture()) continue;
    face->prepare(renderer);
    waited = true;
  }
  if (waited) {
    countFaceTextures();
    contentBuilt_ = 1;
  }
  if (!bandsComputed_) computeBands();
  // computeBands can fail without a return value, so the flag is tested again before the bands are
  // used.
  if (failed_ != 0) return;
  bool const hasFaces = texturedFaces_ > 0;
  // Six opaque images hide everything behind them.
  bool const needSphere = !(texturedFaces_ >= kFaces && anyTranslucent_ == 0 && hasFaces);
  background_->reset(0.001f, 2.0f);
  // This counts edges, not the bands between them: one edge is a single colour all round, and a
  // sphere needs at least two.
  int32_t const count = bands_.count();
  if (count < 1) {
    if (needSphere) {
      float const black[3] = {0, 0, 0};
      background_->setColor(black);
    }
    if (hasFaces) addFaceSets(renderer);
  } else if (count == 1) {
    // One colour fills every direction, so clearing to it does the work of a sphere.
    background_->setColor(bands_.edges()[0].colour.getValue());
    if (hasFaces) addFaceSets(renderer);
  } else {
    // Whatever the sphere leaves uncovered stays black rather than an earlier frame's colour.
    float const black[3] = {0, 0, 0};
    background_->setColor(black);
    // Drawn in reverse order of addition: the sphere first, the images over it.
    if (hasFaces) addFaceSets(renderer);
    if (needSphere) {
      buildSkySphere(renderer);
      if (skySphere_ != nullptr && failed_ == 0) background_->addFaceSet(skySphere_, nullptr);
    }
  }
}

// A face whose prepare answers false, or that has no face set, is left out, and what lies behind
// it shows.
void ZpBackground::addFaceSets(ZpRenderer* renderer) {
  for (auto& face : faces_) {
    if (face->prepare(renderer) && face->getFaceSet() != nullptr)
      background_->addFaceSet(face->getFaceSet(), face->getMaterial());
  }
}

// Keeps the face set from one build to the next and replaces only its coordinates, colours and
// indices.
void ZpBackground::buildSkySphere(ZpRenderer* renderer) {
  if (sphereBuilt_ != 0) return;
  if (skySphere_ == nullptr) {
    skySphere_ = make<KelFaceSet>(renderer, KelObjectType::FaceSet);
    if (skySphere_ == nullptr) {
      fail();
      return;
    }
  }
  auto* coordinates = make<KelCoordinates>(renderer, KelObjectType::Coordinates);
  auto* colours = make<KelColors>(renderer, KelObjectType::Colors);
  // Either of the two may have been made, and drop accepts null, so both are dropped before giving
  // up.
  if (coordinates == nullptr || colours == nullptr) {
    drop(coordinates);
    drop(colours);
    fail();
    return;
  }
  // Set only once the objects exist.
  sphereBuilt_ = 1;
  if (bands_.count() <= 0) {
    skySphere_->setColors(nullptr);
    skySphere_->setCoordinates(nullptr);
    drop(coordinates);
    drop(colours);
    return;
  }
  try {
    mesh_ = bands_.buildSphere();
  } catch (std::bad_alloc const&) {
    drop(coordinates);
    drop(colours);
    fail();
    return;
  }
  // One colour per edge, three floats each. Vertices are counted in threes, but the index counts
  // include the closing -1 entries: two rising bands give 48 vertices and 256 indices.
  colours->setData(mesh_.colours.data(), bands_.count());
  coordinates->setData(mesh_.vertices.data(), static_cast<int>(mesh_.vertices.size() / 3));
  skySphere_->setCoordIndex(mesh_.coordIndex.data(), static_cast<int>(mesh_.coordIndex.size()));
  skySphere_->setColorIndex(mesh_.colourIndex.data(), static_cast<int>(mesh_.colourIndex.size()));
  skySphere_->setColors(colours);
  skySphere_->setCoordinates(coordinates);
  skySphere_->setFlags(31, 31);
  // Gives up this method's own references; the members hold only the face set.
  drop(coordinates);
  drop(colours);
}
