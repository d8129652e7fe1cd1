/*
 * Turns a grid of heights into an indexed triangle mesh and keeps it in step with the node's
 * fields. Events and needTexCoords mark what changed; buildGeometry takes those marks, checks the
 * fields and passes on the marked parts. Bounding, picking and collision call it before they use
 * the mesh. The main face set reads triangles_ and cells_ in place, so their loans must be revoked
 * before either vector is resized or freed. Picks and collisions use a second face set on the same
 * vertices: cellRange chooses cells, fillQuery lists them and clearQuery empties the lists again.
 */
#include "ZpElevationGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelIndexLoan.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "MFFloat.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpCollisionManager.h"
#include "ZpAppearance.h"
#include "ZpColor.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpNormal.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"
#include "ZpTextureCoordinate.h"

namespace {

ZpNodeFactoryRegistration const registerElevationGrid{"createZpElevationGrid", &ZpElevationGrid::create};

// Codes for the warnings that checkFields logs. The dimensions code serves two cases: a side of
// fewer than 2 points, and a grid with more cells than kMaxCells.
constexpr uint32_t kSpacingWarning = 0x8000062Au;
constexpr uint32_t kDimensionsWarning = 0x8000062Bu;
constexpr uint32_t kHeightsWarning = 0x4000050Fu;
constexpr uint32_t kColorsPerVertexWarning = 0x8000062Cu;
constexpr uint32_t kColorsPerFaceWarning = 0x8000062Du;
constexpr uint32_t kNormalsPerVertexWarning = 0x8000062Eu;
constexpr uint32_t kNormalsPerFaceWarning = 0x8000062Fu;
constexpr uint32_t kTexCoordsWarning = 0x80000630u;

// Index lists go to the face set with an int length: 4 entries per triangle, 2 triangles
// per cell.
constexpr int64_t kMaxCells = INT_MAX / 8;

// NaN fails the first comparison and infinity the second, so a spacing that passes can be used as
// a divisor in axisRange.
bool isValidSpacing(float spacing) { return spacing > 0.0f && std::isfinite(spacing); }

// Passes a null node through as null, so callers can hand over a field's value unchecked and test
// only the result.
template <class T>
T* nodeAs(ZpNode* node) {
  return node != nullptr ? static_cast<T*>(node->dynamicCast(T::getNodeTypeId())) : nullptr;
}

// The cells [first, last) along one axis that [low, high] covers, clamped to the grid
// in floating point first, so that no extent overflows an integer.
bool axisRange(float low, float high, float spacing, int32_t dimension, int32_t& first, int32_t& last) {
  // With spacing 1 and 10 points, the extent 2.5 to 4.2 gives from 2 and to 5, which are cells 2,
  // 3 and 4. The added 1 makes the upper bound exclusive, so an extent inside a single cell still
  // yields that cell.
  double const from = std::floor(double(low) / spacing);
  double const to = std::floor(double(high) / spacing) + 1.0;
  if (std::isnan(from) || std::isnan(to)) return false;
  double const top = double(dimension) - 1.0;
  // An extent wholly outside collapses to an empty range. With 10 points, 12 to 13 clamps to 9 and
  // 9, and -3 to -2 clamps to 0 and 0, so the final comparison is false.
  first = static_cast<int32_t>(std::clamp(from, 0.0, top));
  last = static_cast<int32_t>(std::clamp(to, 0.0, top));
  return first < last;
}

}  // namespace

// The loans go first, while the vectors they point into still exist; the members are destroyed
// only after this body has run.
ZpElevationGrid::~ZpElevationGrid() {
  revokeLoans();
  releaseQueryFaceSet();
}

// Replaces the loan of one index kind. The old loan is revoked before the new one is made, and an
// empty list leaves a null loan, which is how callers withdraw a list. The loan is a view of the
// vector's own storage, so the vector must outlive it and must not reallocate while it is out.
void ZpElevationGrid::lend(int kind, std::vector<int> const& list) {
  if (loans_[kind] != nullptr) loans_[kind]->revoke();
  loans_[kind].reset();
  if (!list.empty()) loans_[kind] = std::make_shared<KelIndexLoan>(std::span<int const>(list.data(), list.size()));
  getFaceSet()->shareIndex(kind, loans_[kind]);
}

void ZpElevationGrid::revokeLoans() {
  for (auto& loan : loans_) {
    if (loan != nullptr) loan->revoke();
    loan.reset();
  }
}

void ZpElevationGrid::warnAllocation() {
  ZpLog::postWarn(static_cast<uint32_t>(-1), "ElevationGrid could not allocate memory");
}

uint32_t ZpElevationGrid::eventInChanged(short index) {
  // Stays 0 for an event that is not handled here, which then returns 0 without marking the node
  // or asking for a redraw.
  uint32_t bits = 0;
  if (index == getID<"set_height">()) {
    int32_t count = 0;
    float const* values = get<"set_height">().getValues(getNodeData(), index, 0, &count);
    MFFloat& height = get<"height">();
    // The old heights are dropped first, so an event with no values leaves the field empty. The
    // next build then fails its height check and keeps the mesh it had.
    height.setLocalNum(0, nullptr);
    if (values != nullptr && count > 0) height.setLocalValues(0, count, values);
    // Of the four events only this one can move vertices, so only this one invalidates the box.
    invalidateBBox();
    bits = kCoordinates;
  } else if (index == getID<"color">()) {
    bits = kColors;
  } else if (index == getID<"normal">()) {
    bits = kNormals;
  } else if (index == getID<"texCoord">()) {
    bits = kTexCoords;
  }
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

ZpElevationGrid::Grid ZpElevationGrid::readGrid() {
  Grid grid;
  grid.xDim = get<"xDimension">().getLocalValue();
  grid.zDim = get<"zDimension">().getLocalValue();
  grid.xSpacing = get<"xSpacing">().getLocalValue();
  grid.zSpacing = get<"zSpacing">().getLocalValue();
  // 64 bits: world values must not wrap into a small grid.
  grid.points = int64_t(grid.xDim) * grid.zDim;
  // One is subtracted in 64 bits, so even the smallest 32-bit dimension cannot overflow. A 5 x 3
  // grid has 15 points and 4 * 2 = 8 cells.
  grid.cells = int64_t(grid.xDim - int64_t(1)) * (grid.zDim - int64_t(1));
  return grid;
}

// Picks and collisions ask this again because a failed check in buildGeometry leaves the older
// mesh in place while the fields hold the bad spacing, and cellRange would divide by it.
bool ZpElevationGrid::spacingsValid() {
  return isValidSpacing(get<"xSpacing">().getLocalValue()) && isValidSpacing(get<"zSpacing">().getLocalValue());
}

bool ZpElevationGrid::checkFields(Grid const& grid, KelColors* colors, KelNormals* normals,
                                  KelTexCoords* texCoords) {
  // The checks run on after a failure, so that one build reports the faults of the heights,
  // colours, normals and texture coordinates together.
  bool ok = true;
  int32_t const x = grid.xDim;
  int32_t const z = grid.zDim;
  if (!isValidSpacing(grid.xSpacing) || !isValidSpacing(grid.zSpacing)) {
    ZpLog::postWarn(kSpacingWarning, "ElevationGrid has illegal spacing (%g, %g)", double(grid.xSpacing),
                    double(grid.zSpacing));
    ok = false;
  }
  // Heights are counted only against dimensions that are right: otherwise the dimensions
  // are the one fault.
  if (x < 2 || z < 2) {
    ZpLog::postWarn(kDimensionsWarning, "ElevationGrid has illegal dimensions (%d x %d)", x, z);
    ok = false;
  } else if (get<"height">().getNum() < grid.points) {
    ZpLog::postWarn(kHeightsWarning, "ElevationGrid has too few height values for dimensions %d, %d", x, z);
    ok = false;
  } else if (grid.cells > kMaxCells) {
    // Heights enough for a grid whose index lists would not fit an int length.
    ZpLog::postWarn(kDimensionsWarning, "ElevationGrid has illegal dimensions (%d x %d)", x, z);
    ok = false;
  }
  // A property node whose array the back-end refused is left out, not counted.
  if (colors != nullptr) {
    int32_t const have = colors->getCount();
    // The binding decides how many entries are needed. A 100 x 50 grid takes 5000 colours per
    // vertex but 99 * 49 = 4851 per face. Extra entries are accepted. The normals below follow the
    // same rule with their own flag.
    if (get<"colorPerVertex">().getLocalValue()) {
      if (have < grid.points) {
        ZpLog::postWarn(kColorsPerVertexWarning,
                        "ElevationGrid has too few colors (%d) for %d x %d grid with color per vertex", have, x, z);
        ok = false;
      }
    } else if (have < grid.cells) {
      ZpLog::postWarn(kColorsPerFaceWarning,
                      "ElevationGrid has too few colors (%d) for %d x %d grid with color per face", have, x, z);
      ok = false;
    }
  }
  if (normals != nullptr) {
    int32_t const have = normals->getCount();
    if (get<"normalPerVertex">().getLocalValue()) {
      if (have < grid.points) {
        ZpLog::postWarn(kNormalsPerVertexWarning,
                        "ElevationGrid has too few normals (%d) for %d x %d grid with normal per vertex", have, x, z);
        ok = false;
      }
    } else if (have < grid.cells) {
      ZpLog::postWarn(kNormalsPerFaceWarning,
                      "ElevationGrid has too few normals (%d) for %d x %d grid with normal per face", have, x, z);
      ok = false;
    }
  }
  // Texture coordinates have no per-face form, so they are counted against the points alone.
  if (texCoords != nullptr && texCoords->getCount() < grid.points) {
    ZpLog::postWarn(kTexCoordsWarning, "ElevationGrid has too few texture coordinates (%d) for %d x %d grid",
                    texCoords->getCount(), x, z);
    ok = false;
  }
  return ok;
}

void ZpElevationGrid::buildGeometry() {
  // The word is taken and cleared at once. With nothing marked the call returns immediately, so
  // the draw, box, pick and collision paths can each call it without rebuilding.
  uint32_t word = getChangeWord();
  if (word == 0) return;
  setChangeWord(0);
  ZpRenderer* renderer = getSceneRenderer();
  KelFactory* factory = getSceneFactory();
  if (factory == nullptr || renderer->getView() == nullptr) {
    deferBuild(word);  // nothing to build with yet; the next draw builds
    return;
  }

  Grid const grid = readGrid();
  // Each property is looked up in two steps, the node and then its array. Both pointers are kept
  // because an absent node and a node without an array are treated differently for normals below.
  ZpNode* const colorNode = nodeAs<ZpColor>(get<"color">().getValue(getNodeData(), getID<"color">()));
  ZpNode* const normalNode = nodeAs<ZpNormal>(get<"normal">().getValue(getNodeData(), getID<"normal">()));
  ZpNode* const texNode = nodeAs<ZpTextureCoordinate>(get<"texCoord">().getValue(getNodeData(), getID<"texCoord">()));
  KelColors* const colors = colorNode != nullptr ? static_cast<ZpColor*>(colorNode)->getKelColors() : nullptr;
  KelNormals* const normals = normalNode != nullptr ? static_cast<ZpNormal*>(normalNode)->getKelNormals() : nullptr;
  KelTexCoords* const texCoords =
      texNode != nullptr ? static_cast<ZpTextureCoordinate*>(texNode)->getKelTexCoords() : nullptr;
  // A failed check keeps the last good mesh.
  if (!checkFields(grid, colors, normals, texCoords)) return;
  // Unlike a failed check, a grid over the vertex limit gives up both face sets, so nothing of the
  // earlier mesh remains to draw, pick or collide with.
  if (!withinVertexLimit("ElevationGrid", grid.points)) {
    releaseFaceSet();
    releaseQueryFaceSet();
    return;
  }

  if (getFaceSet() == nullptr) {
    // A query face set left from an earlier main one goes too. It is made afresh below, and the
    // marks added for the new main face set fill both.
    releaseQueryFaceSet();
    switch (createFaceSet(0, 0)) {
    case Creation::Made: break;
    case Creation::NoRenderer: return;
    case Creation::Refused: warnAllocation(); return;
    }
    // A new face set has been given nothing yet.
    word |= kRebuild;
  }
  // Remembers that the query face set's failure was logged, so a later allocation failure in this
  // function does not repeat the message.
  bool warned = false;
  // A missing query face set does not stop the build: the grid is still drawn, while pickGeometry
  // and collideGeometry return early on a null query_.
  if (query_ == nullptr && !makeQueryFaceSet(factory)) {
    warnAllocation();
    warned = true;
  }

  if ((word & kCoordinates) != 0 && !fillVertices(grid, factory)) {
    if (!warned) warnAllocation();
    releaseFaceSet();
    releaseQueryFaceSet();
    return;
  }
  // The size alone is not enough. Grids of 3 x 5 and 5 x 3 points both have 8 cells, but their
  // indices differ because a row step is xDim. An equal cell count with an equal xDim also means
  // an equal zDim.
  if (triangles_.size() != size_t(grid.cells) * 8 || xDim_ != grid.xDim) {
    // Must come before the resize, which may move the storage that the main face set reads through
    // the loans.
    revokeLoans();
    word |= kRebuild;
    try {
      triangles_.resize(size_t(grid.cells) * 8);
    } catch (std::bad_alloc const&) {
      triangles_.clear();
      if (!warned) warnAllocation();
      releaseFaceSet();
      releaseQueryFaceSet();
      return;
    }
    xDim_ = grid.xDim;
    int32_t const X = grid.xDim;
    size_t at = 0;
    for (int32_t j = 0; j + 1 < grid.zDim; ++j)
      for (int32_t i = 0; i + 1 < X; ++i) {
        int const n = j * X + i;
        // With X = 3, the cell at i = 1, j = 0 has n = 1 and gives 1, 4, 5, -1, 1, 5, 2, -1. Both
        // triangles share the diagonal from n to n + X + 1 and turn the same way; -1 ends each
        // one. fillQuery must cut cells identically, or picks would hit a different surface.
        int const cell[8] = {n, n + X, n + X + 1, -1, n, n + X + 1, n + 1, -1};
        std::copy(cell, cell + 8, triangles_.begin() + static_cast<std::ptrdiff_t>(at));
        at += 8;
      }
    // Makes sure the refilled list is lent again just below, since its loan was revoked above.
    word |= kCoordinates;
  }
  KelFaceSet* const main = getFaceSet();
  if ((word & kCoordinates) != 0) lend(KelFaceSet::kCoordIndex, triangles_);

  bool const colorPerVertex = get<"colorPerVertex">().getLocalValue();
  bool const normalPerVertex = get<"normalPerVertex">().getLocalValue();
  if ((word & kNormals) != 0) passNormals(grid, normalNode != nullptr ? normals : nullptr, normalPerVertex);
  if ((word & kColors) != 0) passColors(grid, colors, colorPerVertex);
  if ((word & kTexCoords) != 0) passTexCoords(grid, texNode != nullptr ? texCoords : nullptr, factory);
  // The field's crease angle counts only without a Normal node. A Normal node whose array is
  // missing gets an angle of 0 on the next line instead.
  if (normalNode == nullptr && (word & kNormals) != 0) main->setCreaseAngle(get<"creaseAngle">().getLocalValue());
  if (normalNode != nullptr && normals == nullptr && (word & kNormals) != 0) main->setCreaseAngle(0);

  int flags = KelFaceSet::kConvex;
  if (get<"solid">().getLocalValue()) flags |= KelFaceSet::kSolid;
  if (get<"ccw">().getLocalValue()) flags |= KelFaceSet::kCounterClockwise;
  if (colorPerVertex) flags |= KelFaceSet::kColorPerVertex;
  if (normalPerVertex) flags |= KelFaceSet::kNormalPerVertex;
  // The flags are set on every build that gets this far, which is why the face set can be created
  // with none. Both face sets get the same ones, so picks and collisions see the sidedness and
  // winding that is drawn.
  main->setFlags(flags, 31);
  if (query_ != nullptr) query_->setFlags(flags, 31);
}

bool ZpElevationGrid::makeQueryFaceSet(KelFactory* factory) {
  // query_ owns the reference that create returns, and releaseQueryFaceSet gives it back. A
  // refused creation leaves query_ null.
  query_ = static_cast<KelFaceSet*>(factory->create(static_cast<int>(KelObjectType::FaceSet)));
  return query_ != nullptr;
}

void ZpElevationGrid::releaseQueryFaceSet() {
  if (query_ != nullptr) query_->release();
  query_ = nullptr;
}

// Lays the points out row by row with x running fastest, the order the triangle list counts on.
// Needs a main face set and at least grid.points heights, which buildGeometry has ensured. On
// false neither face set has been touched.
bool ZpElevationGrid::fillVertices(Grid const& grid, KelFactory* factory) {
  std::vector<float> vertices;
  try {
    vertices.resize(size_t(grid.points) * 3);
  } catch (std::bad_alloc const&) {
    return false;
  }
  float const* heights = get<"height">().getLocalValues();
  size_t at = 0;
  for (int32_t j = 0; j < grid.zDim; ++j)
    for (int32_t i = 0; i < grid.xDim; ++i) {
      // Positions are multiplied out rather than summed, so rounding does not build up along a
      // row. With xDim 3, xSpacing 2 and zSpacing 1, the point i = 1, j = 2 takes height 7 and
      // lies at x = 2, z = 2.
      vertices[at] = float(i) * grid.xSpacing;
      vertices[at + 1] = heights[size_t(j) * size_t(grid.xDim) + size_t(i)];
      vertices[at + 2] = float(j) * grid.zSpacing;
      at += 3;
    }
  auto* coords = static_cast<KelCoordinates*>(factory->create(static_cast<int>(KelObjectType::Coordinates)));
  if (coords == nullptr) return false;
  coords->takeData(std::move(vertices), static_cast<int>(grid.points));
  getFaceSet()->setCoordinates(coords);
  if (query_ != nullptr) query_->setCoordinates(coords);
  // Gives up the reference from create, now that the array has been handed to the face sets.
  coords->release();
  return true;
}

bool ZpElevationGrid::makePerCellList(Grid const& grid) {
  // The size settles the contents, since they depend on the number of cells and not on the grid's
  // shape. A list of the right size is therefore kept, along with its loans.
  if (cells_.size() == size_t(grid.cells) * 2) return true;
  // Normals and colours may both be reading this one list, so both loans are revoked before the
  // resize can move it, whichever of the two asked.
  if (loans_[KelFaceSet::kNormalIndex] != nullptr) loans_[KelFaceSet::kNormalIndex]->revoke();
  if (loans_[KelFaceSet::kColorIndex] != nullptr) loans_[KelFaceSet::kColorIndex]->revoke();
  try {
    cells_.resize(size_t(grid.cells) * 2);
  } catch (std::bad_alloc const&) {
    cells_.clear();
    warnAllocation();
    return false;
  }
  // One entry per triangle, and two triangles per cell: the list runs 0, 0, 1, 1, 2, 2, so both
  // halves of a cell use the same normal or colour.
  for (size_t c = 0; c < size_t(grid.cells); ++c) cells_[2 * c] = cells_[2 * c + 1] = static_cast<int>(c);
  return true;
}

// A null array means either no Normal node or a Normal node without an array. Both withdraw the
// index list here; buildGeometry then sets the crease angle that tells them apart.
void ZpElevationGrid::passNormals(Grid const& grid, KelNormals* normals, bool perVertex) {
  KelFaceSet* const main = getFaceSet();
  // Without a Normal node the face set generates its own from the crease angle.
  main->setNormals(normals);
  if (query_ != nullptr) query_->setNormals(normals);
  if (normals == nullptr) {
    lend(KelFaceSet::kNormalIndex, {});
    return;
  }
  if (perVertex) {
    // Per vertex the normals go by the triangle list itself.
    lend(KelFaceSet::kNormalIndex, {});
  } else if (makePerCellList(grid)) {
    lend(KelFaceSet::kNormalIndex, cells_);
  } else {
    main->setCreaseAngle(0);
  }
}

// Only the main face set is given colours; the query face set has none set here. If the per-cell
// list cannot be made, the colours are withdrawn with it and the grid is drawn without them.
void ZpElevationGrid::passColors(Grid const& grid, KelColors* colors, bool perVertex) {
  KelFaceSet* const main = getFaceSet();
  if (colors == nullptr) {
    main->setColors(nullptr);
    lend(KelFaceSet::kColorIndex, {});
    return;
  }
  if (perVertex) {
    // Per vertex the colours go by the triangle list itself.
    main->setColors(colors);
    lend(KelFaceSet::kColorIndex, {});
  } else if (makePerCellList(grid)) {
    main->setColors(colors);
    lend(KelFaceSet::kColorIndex, cells_);
  } else {
    main->setColors(nullptr);
    lend(KelFaceSet::kColorIndex, {});
  }
}

void ZpElevationGrid::passTexCoords(Grid const& grid, KelTexCoords* texCoords, KelFactory* factory) {
  KelFaceSet* const main = getFaceSet();
  // The texture coordinates go by the triangle list itself.
  lend(KelFaceSet::kTexCoordIndex, {});
  if (texCoords != nullptr) {
    main->setTexCoords(texCoords);
    if (query_ != nullptr) query_->setTexCoords(texCoords);
    return;
  }
  // Nothing has asked for generated coordinates yet, so the memory for two floats per point is not
  // spent.
  if (!texCoordsWanted_) {
    main->setTexCoords(nullptr);
    if (query_ != nullptr) query_->setTexCoords(nullptr);
    return;
  }
  std::vector<float> generated;
  // When memory runs out here, or the array below is refused, the method returns before touching
  // the coordinates the face sets already had.
  try {
    generated.resize(size_t(grid.points) * 2);
  } catch (std::bad_alloc const&) {
    warnAllocation();
    return;
  }
  size_t at = 0;
  for (int32_t j = 0; j < grid.zDim; ++j)
    for (int32_t i = 0; i < grid.xDim; ++i) {
      // Runs from 0 to 1 along each axis: with xDim 5, the point i = 1 gets 0.25. checkFields has
      // required at least 2 points a side, so the divisors are at least 1.
      generated[at] = float(i) / float(grid.xDim - 1);
      generated[at + 1] = float(j) / float(grid.zDim - 1);
      at += 2;
    }
  auto* array = static_cast<KelTexCoords*>(factory->create(static_cast<int>(KelObjectType::TexCoords)));
  if (array == nullptr) {
    warnAllocation();
    return;
  }
  array->takeData(std::move(generated), static_cast<int>(grid.points));
  main->setTexCoords(array);
  if (query_ != nullptr) query_->setTexCoords(array);
  array->release();
}

void ZpElevationGrid::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  Grid const grid = readGrid();
  MFFloat const& height = get<"height">();
  // After a failed check the old face set remains, while the height field may now be shorter than
  // the dimensions ask for. The smaller count keeps the loop inside the list.
  int64_t const count = std::min<int64_t>(grid.points, height.getNum());
  float const* heights = height.getLocalValues();
  float low = count > 0 ? heights[0] : 0.0f;
  float high = low;
  for (int64_t i = 1; i < count; ++i) {
    if (heights[i] < low) low = heights[i];
    if (heights[i] > high) high = heights[i];
  }
  // Two opposite corners are enough, since x and z start at 0. A 5 x 3 grid with spacings of 1
  // adds (0, high, 0) and (4, low, 2).
  box.extend(ZptVec3f(0, high, 0));
  box.extend(ZptVec3f(float(grid.xDim - 1) * grid.xSpacing, low, float(grid.zDim - 1) * grid.zSpacing));
}

void ZpElevationGrid::destroyKelCaches() {
  ZpFaceSetGeometry::destroyKelCaches();
  releaseQueryFaceSet();
  if (auto* node = nodeAs<ZpTextureCoordinate>(get<"texCoord">().getLocalValue())) node->destroyKelCaches();
  if (auto* node = nodeAs<ZpNormal>(get<"normal">().getLocalValue())) node->destroyKelCaches();
  if (auto* node = nodeAs<ZpColor>(get<"color">().getLocalValue())) node->destroyKelCaches();
  // The loans must be revoked before the two lists are freed on the next lines. The empty list and
  // the zero xDim_ then make the next build fill the triangles anew.
  revokeLoans();
  triangles_ = {};
  cells_ = {};
  xDim_ = 0;
}

ZpElevationGrid::CellRange ZpElevationGrid::cellRange(float minX, float maxX, float minZ, float maxZ) const {
  CellRange range;
  int32_t const xDim = get<"xDimension">().getLocalValue();
  int32_t const zDim = get<"zDimension">().getLocalValue();
  // If either axis is empty, a fresh empty range is returned rather than one with only one axis
  // filled in.
  if (!axisRange(minX, maxX, get<"xSpacing">().getLocalValue(), xDim, range.x0, range.x1) ||
      !axisRange(minZ, maxZ, get<"zSpacing">().getLocalValue(), zDim, range.z0, range.z1))
    return {};
  return range;
}

// Lists the cells of the range for query_, which must exist. The indices number the whole grid's
// points because the query face set shares its vertices. Each call is followed by clearQuery, also
// after a failure.
bool ZpElevationGrid::fillQuery(CellRange const& range) {
  int32_t const X = get<"xDimension">().getLocalValue();
  size_t const cellCount = size_t(range.x1 - range.x0) * size_t(range.z1 - range.z0);
  ZpNormal* const normalNode = nodeAs<ZpNormal>(get<"normal">().getLocalValue());
  bool const perFace = normalNode != nullptr && !get<"normalPerVertex">().getLocalValue();
  try {
    queryList_.resize(cellCount * 8);
    if (perFace) queryCells_.resize(cellCount * 8);
  } catch (std::bad_alloc const&) {
    queryList_ = {};
    queryCells_ = {};
    warnAllocation();
    return false;
  }
  size_t at = 0;
  for (int32_t j = range.z0; j < range.z1; ++j)
    for (int32_t i = range.x0; i < range.x1; ++i) {
      int const n = j * X + i;
      int const cell[8] = {n, n + X, n + X + 1, -1, n, n + X + 1, n + 1, -1};
      std::copy(cell, cell + 8, queryList_.begin() + static_cast<std::ptrdiff_t>(at));
      if (perFace) {
        // Normals per face are numbered by cell, and a row has X - 1 cells. With X = 4, the cell i
        // = 1, j = 2 has first point 9 but number 7. The number is repeated for each corner here,
        // unlike cells_, which holds one entry per triangle.
        int const number = j * (X - 1) + i;
        int const faces[8] = {number, number, number, -1, number, number, number, -1};
        std::copy(faces, faces + 8, queryCells_.begin() + static_cast<std::ptrdiff_t>(at));
      }
      at += 8;
    }
  int const entries = static_cast<int>(queryList_.size());
  query_->setCoordIndex(queryList_.data(), entries);
  query_->setTexCoordIndex(queryList_.data(), entries);
  // Mirrors the three cases of the main face set: no Normal node uses the field's crease angle, a
  // node without an array uses 0, and otherwise the normals go by cell number or by point.
  if (normalNode == nullptr) {
    query_->setCreaseAngle(get<"creaseAngle">().getLocalValue());
  } else if (normalNode->getKelNormals() == nullptr) {
    query_->setNormalIndex(nullptr, 0);
    query_->setCreaseAngle(0);
  } else {
    query_->setNormalIndex(perFace ? queryCells_.data() : queryList_.data(), entries);
  }
  return true;
}

void ZpElevationGrid::clearQuery() {
  // The pointers are withdrawn before the vectors are freed, so query_ keeps no address into
  // released memory.
  query_->setCoordIndex(nullptr, 0);
  query_->setTexCoordIndex(nullptr, 0);
  query_->setNormalIndex(nullptr, 0);
  queryList_ = {};
  queryCells_ = {};
}

bool ZpElevationGrid::needTexCoords() {
  // The flag is not reset by destroyKelCaches, so later builds that pass texture coordinates
  // generate them without being asked again.
  if (texCoordsWanted_) return false;
  texCoordsWanted_ = true;
  setChangeWord(getChangeWord() | kTexCoords);
  return true;
}

void ZpElevationGrid::renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) {
  // The build for this draw is done: the coordinates asked for now come with another.
  if (appearance != nullptr && appearance->getTextureNode() != nullptr && needTexCoords()) buildGeometry();
  ZpFaceSetGeometry::renderGeometry(renderer, appearance);
}

void ZpElevationGrid::pickGeometry(ZpPickManager* manager) {
  // Must precede the build, so that the coordinates are made in time for this pick. The result is
  // not needed, since the build is called either way.
  needTexCoords();
  buildGeometry();
  if (query_ == nullptr || getFaceSet() == nullptr || !spacingsValid()) return;
  ZptVec3f origin, direction;
  float length = 0;
  manager->getLocalPickRay(origin, direction, length);
  ZpBox3f const& box = getBBox();
  if (box.isEmpty()) return;

  // The part of the ray inside the slab of the grid's heights.
  float enter = 0, leave = length;
  // With heights 0 to 10, a ray from y = 20 straight down meets the slab between 10 and 20 along
  // its length. A level ray has no crossing to divide for, so its whole length is kept.
  if (direction[1] != 0.0f) {
    float a = (box.getMin()[1] - origin[1]) / direction[1];
    float b = (box.getMax()[1] - origin[1]) / direction[1];
    if (a > b) std::swap(a, b);
    enter = std::max(a, 0.0f);
    leave = std::min(b, length);
    if (!(enter <= leave)) return;  // the ray misses the slab
  }
  ZptVec3f const p = origin + direction * enter;
  ZptVec3f const q = origin + direction * leave;
  // The cells form the rectangle around the ray's footprint, so a diagonal ray also tests cells it
  // does not cross. The minimum and maximum are needed because the ray may run towards lower x or
  // z.
  CellRange const range = cellRange(std::min(p[0], q[0]), std::max(p[0], q[0]), std::min(p[2], q[2]),
                                    std::max(p[2], q[2]));
  if (range.empty()) return;
  if (fillQuery(range) && manager->intersect(query_) != 0) manager->registerPrimitive(0, 0, this);
  clearQuery();
}

int32_t ZpElevationGrid::collideGeometry(ZpCollisionManager* manager) {
  buildGeometry();
  if (query_ == nullptr || getFaceSet() == nullptr) return 0;
  // The whole grid's box is tested first, so an avatar elsewhere costs neither a local box nor a
  // query list. The local box must be updated before it is read below.
  if (manager->avatarIntersectsBox(getColBox()) == 0) return 0;
  manager->updateLocalAvatarBox();
  if (!spacingsValid()) return 0;
  ZpBox3f const& avatar = manager->getLocalAvatarBox();
  if (avatar.isEmpty()) return 0;
  CellRange const range =
      cellRange(avatar.getMin()[0], avatar.getMax()[0], avatar.getMin()[2], avatar.getMax()[2]);
  if (range.empty()) return 0;
  int32_t hit = 0;
  // Without memory for the lists, the answer stays 0, meaning no hit.
  if (fillQuery(range)) hit = manager->collideFaceSet(query_);
  clearQuery();
  return hit;
}
