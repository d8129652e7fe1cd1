#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZpFaceSetGeometry.h"
#include "ZpNodeClass.h"

class KelColors;
class KelIndexLoan;
class KelNormals;
class KelTexCoords;

// The VRML ElevationGrid: a height field of xDimension by zDimension points, two
// triangles per cell. It makes its own vertices, triangle list, per-cell list and default
// texture coordinates, and passes on to its face set only the parts that changed. The
// vertices and texture coordinates go to the face set's arrays without a copy; the face
// set reads the triangle and per-cell lists where the node keeps them (through loans the
// node revokes before they move), and per-vertex colours, normals and texture coordinates
// through the triangle list, so that a large grid is held once. A second face set shares
// the vertices; its index lists are filled only for the cells under a pick ray or the
// avatar, so that queries on a large terrain test a few cells.
class ZpElevationGrid : public ZpNodeClass<ZpElevationGrid, ZpFaceSetGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6112, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x45, 0x6c, 0x65, 0x76};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_height", ZpField::MFFloat, ZpField::EventIn},
      {"color", ZpField::SFNode, ZpField::ExposedField},
      {"normal", ZpField::SFNode, ZpField::ExposedField},
      {"texCoord", ZpField::SFNode, ZpField::ExposedField},
      {"height", ZpField::MFFloat, ZpField::Field},
      {"ccw", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"colorPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"creaseAngle", ZpField::SFFloat, ZpField::Field, "0"},
      {"normalPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"solid", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"xDimension", ZpField::SFInt32, ZpField::Field, "0"},
      {"xSpacing", ZpField::SFFloat, ZpField::Field, "1"},
      {"zDimension", ZpField::SFInt32, ZpField::Field, "0"},
      {"zSpacing", ZpField::SFFloat, ZpField::Field, "1"},
  };

  using ZpNodeClass::ZpNodeClass;
  ~ZpElevationGrid() override;

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void destroyKelCaches() override;
  void buildGeometry() override;
  // The grid's own texture coordinates are made from the next build on; until then the
  // face set has none. A textured appearance that draws the grid asks for them, and a pick,
  // which tells where on the texture it hit. True when they were not asked for before.
  bool needTexCoords();
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  void pickGeometry(ZpPickManager* manager) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;

  // The face set that answers picks and collisions; null before a build.
  KelFaceSet* getQueryFaceSet() const { return query_; }

private:
  // What one build reads of the fields.
  struct Grid {
    int32_t xDim = 0, zDim = 0;
    float xSpacing = 1, zSpacing = 1;
    int64_t points = 0, cells = 0;
  };
  // Cells [x0, x1) by [z0, z1).
  struct CellRange {
    int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    bool empty() const { return x1 <= x0 || z1 <= z0; }
  };

  Grid readGrid();
  // Logs every failed check; false when one failed.
  bool checkFields(Grid const& grid, KelColors* colors, KelNormals* normals, KelTexCoords* texCoords);
  bool makeQueryFaceSet(KelFactory* factory);
  void releaseQueryFaceSet();
  bool fillVertices(Grid const& grid, KelFactory* factory);
  void passNormals(Grid const& grid, KelNormals* normals, bool perVertex);
  void passColors(Grid const& grid, KelColors* colors, bool perVertex);
  void passTexCoords(Grid const& grid, KelTexCoords* texCoords, KelFactory* factory);
  bool makePerCellList(Grid const& grid);
  // Lends list to the main face set as its index list of kind (a KelFaceSet index kind).
  void lend(int kind, std::vector<int> const& list);
  // Revokes every loan of the main face set's lists: they are about to move or go.
  void revokeLoans();
  // The cells a local box's x and z extents cover; empty for a NaN or outside extent.
  CellRange cellRange(float minX, float maxX, float minZ, float maxZ) const;
  // Fills the query face set's lists for the range; false (logged) without memory.
  bool fillQuery(CellRange const& range);
  void clearQuery();
  bool spacingsValid();
  static void warnAllocation();

  KelFaceSet* query_ = nullptr;
  int32_t xDim_ = 0;  // the dimensions the triangle list was made for
  std::vector<int> triangles_;
  std::vector<int> cells_;
  std::vector<int> queryList_;
  std::vector<int> queryCells_;
  bool texCoordsWanted_ = false;
  // By KelFaceSet index kind: what the main face set reads of triangles_ and cells_.
  std::shared_ptr<KelIndexLoan> loans_[4];
};
