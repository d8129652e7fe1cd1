/*
 * Draws IndexedLineSet and PointSet nodes against a recording back end and checks the calls they
 * make, the warnings they log, and how they answer picks, box queries and collisions. Worlds come
 * in as VRML text, events then change fields or child nodes, and either a draw or a pick brings
 * the geometry up to date. Tests that look at calls after a change first take the earlier ones out
 * of the shared log, so that the later take shows the rebuild alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UrnTestSupport.h"
#include "RecordingCollisionManager.h"
#include "ZpCollisionManager.h"
#include "ZpIndexedLineSet.h"
#include "ZpPickManager.h"
#include "ZpPointSet.h"
#include "support/GeometryScene.h"
#include "support/WarningLines.h"

namespace {

using namespace geometrytest;

using Strings = std::vector<std::string>;

// The calls without repeats: a line set without colours is told so at every build.
Strings distinct(Strings const& calls) {
  // The first appearance of each call is kept in its place, so {a, b, a, c} becomes {a, b, c} and
  // the expected lists still check the order of the setters.
  Strings out;
  for (std::string const& call : calls)
    if (std::find(out.begin(), out.end(), call) == out.end()) out.push_back(call);
  return out;
}

class LinesAndPoints : public GeometryScene {
protected:
  // The node hit by a pick ray along -z through (x, y), and where it was hit.
  ZpNode* pickAt(ZpGeometryNode* geometry, float x, float y, ZptVec3f* where = nullptr) {
    // hit and where are written inside the lambda and read after it, so onWorker must have run it
    // to the end before returning. The result is fetched ahead of finalizePick, which closes the
    // pick. On a miss hit is null and where holds nothing of use.
    ZpNode* hit = nullptr;
    onWorker([&] {
      ZpPickManager picks;
      picks.initializePick(ZptVec3f(x, y, 10), ZptVec3f(x, y, -10), renderer);
      geometry->pickGeometry(&picks);
      hit = picks.getHitNode();
      if (where != nullptr) *where = picks.getLocalPickPoint();
      picks.finalizePick();
    });
    return hit;
  }
};

// The polylines are (-2,0) (-1,0) (-1,1) and (1,0) (2,0). A line wrongly drawn from point 2 to
// point 3 would have (0, 0.5) as its midpoint, so the pick there must miss. Segments are numbered
// by their place in coordIndex: the pair 3 4 starts at entry 4, after the -1 at entry 3.
TEST_F(LinesAndPoints, APolylinePicksBySegmentAndNotAcrossItsEnd) {
  ZpNode* shape = world(
      "Shape { geometry IndexedLineSet { coord Coordinate { point [ -2 0 0, -1 0 0, -1 1 0, 1 0 0, 2 0 0 ] } "
      "coordIndex [ 0 1 2 -1 3 4 ] } }")[0];
  auto* lines = as<ZpIndexedLineSet>(child(shape, "geometry"));
  draw(shape);
  EXPECT_EQ(distinct(take("lineset")), (Strings{"lineset.setFlags(8, 8)", "lineset.setCoordinates(object)",
                                      "lineset.setCoordIndex(0 1 2 -1 3 4)", "lineset.setColors(null)",
                                      "lineset.setColorIndex(null)", "lineset.render(view)"}));
  ZptVec3f where;
  EXPECT_EQ(pickAt(lines, -1.5f, 0, &where), lines) << "segment 0";
  EXPECT_NEAR(where[0], -1.5f, 1e-3);
  EXPECT_EQ(pickAt(lines, -1, 0.5f, &where), lines) << "segment 1";
  EXPECT_NEAR(where[1], 0.5f, 1e-3);
  EXPECT_EQ(pickAt(lines, 1.5f, 0), lines) << "segment 4 of the second polyline";
  EXPECT_EQ(pickAt(lines, 0, 0.5f), nullptr) << "2 to 3 crosses a -1";
  onWorker([&] { EXPECT_EQ(lines->getBBox(), ZpBox3f(ZptVec3f(-2, 0, 0), ZptVec3f(2, 1, 0))); });
}

// Without colorPerVertex a line set needs one colour per polyline: 0 1 -1 1 2 is two polylines
// against one colour. The point set needs one per point, ten against three.
TEST_F(LinesAndPoints, TooFewColoursDrawUncolouredWithAWarning) {
  struct Case {
    char const* geometry;
    char const* warning;
    char const* kind;
  } const cases[] = {
      {"IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } color Color { color [ 1 0 0 ] } "
       "colorPerVertex FALSE coordIndex [ 0 1 -1 1 2 ] }",
       "[warning 0xffffffff] IndexedLineSet has too few color values (have 1, need 2)", "lineset"},
      {"PointSet { coord Coordinate { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0, 5 0 0, 6 0 0, 7 0 0, 8 0 0, 9 0 0 ] } "
       "color Color { color [ 1 0 0, 0 1 0, 0 0 1 ] } }",
       "[warning 0xffffffff] PointSet has too few colors (has 3, needs 10)", "pointset"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.kind);
    urntest::LogCapture log;
    ZpNode* shape = world(std::string("Shape { geometry ") + c.geometry + " }")[0];
    draw(shape);
    EXPECT_EQ(warningLines(log.text()), Strings{c.warning});
    Strings const colours = take(std::string(c.kind) + ".setColors");
    ASSERT_FALSE(colours.empty());
    // The last call decides what is drawn, however many builds came before it.
    EXPECT_EQ(colours.back(), std::string(c.kind) + ".setColors(null)");
  }
}

// The event goes to the Coordinate and not to the PointSet, so the change has to travel up to the
// parent for the colours to be checked again. Three colours suit three points but not ten.
TEST_F(LinesAndPoints, PointsGrownBeyondTheirColoursWarnAndGoUncoloured) {
  ZpNode* shape = world(
      "Shape { geometry PointSet { coord DEF P Coordinate { point [ 0 0 0, 1 0 0, 2 0 0 ] } "
      "color Color { color [ 1 0 0, 0 1 0, 0 0 1 ] } } }")[0];
  ZpNode* points = child(shape, "geometry");
  draw(shape);
  // This take also empties the setColors calls, so the one after the event shows the second build
  // alone.
  EXPECT_EQ(take("pointset.setColors"), Strings{"pointset.setColors(object)"});
  urntest::LogCapture log;
  send(child(points, "coord"), "point", "[ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0, 5 0 0, 6 0 0, 7 0 0, 8 0 0, 9 0 0 ]");
  draw(shape);
  EXPECT_EQ(warningLines(log.text()), Strings{"[warning 0xffffffff] PointSet has too few colors (has 3, needs 10)"});
  EXPECT_EQ(take("pointset.setColors"), Strings{"pointset.setColors(null)"});
}

// After the first draw the test draws no more, so the picks themselves must bring the point set up
// to date. With the Coordinate gone the colours are still set as an object: no points need no
// colours, so two are not too few.
TEST_F(LinesAndPoints, PicksReadTheCurrentPointsAfterChanges) {
  ZpNode* shape = world(
      "Shape { geometry PointSet { coord Coordinate { point [ 0 0 0, 1 1 0 ] } color Color { color [ 1 0 0, 0 1 0 ] } } }")[0];
  auto* points = as<ZpPointSet>(child(shape, "geometry"));
  draw(shape);
  EXPECT_EQ(pickAt(points, 1, 1), points);

  // Fewer points, moved elsewhere, before any draw: the old ones are gone.
  send(child(points, "coord"), "point", "[ 5 5 0 ]");
  EXPECT_EQ(pickAt(points, 1, 1), nullptr);
  EXPECT_EQ(pickAt(points, 5, 5), points);

  // The Coordinate taken away: nothing is left to pick, the point set is cleared.
  take();
  sendNode(points, "coord", nullptr);
  EXPECT_EQ(pickAt(points, 5, 5), nullptr);
  EXPECT_EQ(take("pointset"), (Strings{"pointset.clear()", "pointset.setCoordinates(null)",
                                       "pointset.setColors(object)"}));
  onWorker([&] { EXPECT_TRUE(points->getBBox().isEmpty()); });
}

TEST_F(LinesAndPoints, NeitherCollidesNorAddsToACollisionBox) {
  std::vector<ZpNode*> shapes = world(
      "Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } coordIndex [ 0 1 ] } }\n"
      "Shape { geometry PointSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } } }\n");
  nodetest::RecordingCollisionManager collisions;
  // Both callbacks report a hit whatever they are asked, so the result 0 below cannot come from a
  // manager that found nothing.
  collisions.avatarHits = [](ZpBox3f const&) { return 1u; };
  collisions.faceSetHits = [](KelFaceSet*) { return 1; };
  for (ZpNode* shape : shapes) {
    draw(shape);
    auto* geometry = as<ZpGeometryNode>(child(shape, "geometry"));
    onWorker([&] {
      // Shows that there is geometry to collide with; without this, an empty shape would pass the
      // checks that follow.
      EXPECT_FALSE(geometry->getBBox().isEmpty());
      EXPECT_EQ(geometry->collideGeometry(&collisions), 0);
      ZpBox3f box;
      geometry->extendColBox(box);
      EXPECT_TRUE(box.isEmpty());
      EXPECT_TRUE(geometry->getColBox().isEmpty());
      ZpPickManager picks;
      // The ray runs through (0, 0, 0), which is a point of both shapes, so the miss is due to the
      // kind of pick and not to its aim.
      picks.initializeCollisionPick(ZptVec3f(0, 0, 10), ZptVec3f(0, 0, -10), renderer);
      geometry->pickGeometry(&picks);
      EXPECT_EQ(picks.getHitNode(), nullptr) << "collision picks pass through";
      picks.finalizePick();
    });
  }
}

// Two points make 1 the highest index, so 7 is refused and the line set gets no calls, not even a
// render. After the event the full run of setters must come, flags and coordinates included,
// although coordIndex is the one field that changed.
TEST_F(LinesAndPoints, ALineSetMendedByAnEventIsDrawnWhole) {
  urntest::LogCapture log;
  ZpNode* shape = world(
      "Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] } coordIndex [ 0 7 ] } }")[0];
  draw(shape);
  EXPECT_EQ(warningLines(log.text()),
            Strings{"[warning 0xffffffff] IndexedLineSet has an invalid coordIndex value (element 1 is 7, maximum value "
                    "is 1)"});
  EXPECT_EQ(take("lineset"), Strings{});
  send(child(shape, "geometry"), "set_coordIndex", "[ 0 1 ]");
  draw(shape);
  EXPECT_EQ(distinct(take("lineset")), (Strings{"lineset.setFlags(8, 8)", "lineset.setCoordinates(object)",
                                      "lineset.setCoordIndex(0 1)", "lineset.setColors(null)",
                                      "lineset.setColorIndex(null)", "lineset.render(view)"}));
}

}  // namespace
