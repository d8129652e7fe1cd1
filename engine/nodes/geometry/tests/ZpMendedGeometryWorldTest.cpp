// Indexed geometry whose coordIndex cannot be drawn, mended by an event from a Script once
// the player has drawn it: the frame after the event shows it. The world's boxes and the
// Shape hear of the mending event only if the unusable build left nothing asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WorldSnapshot.h"
#include "ZpHeadlessContainer.h"
#include "ZpHostLoop.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpWin32View.h"

namespace {

struct Case {
  char const* name;
  // The geometry node with its coordinates, before its coordIndex.
  char const* geometry;
  char const* badCoordIndex;
  // What the check logs of the bad list; empty when it logs nothing (an empty list).
  char const* warning;
};

// A triangle (or, for the line set, its lower edge through the centre), white and unlit.
std::vector<Case> const kCases = {
    {"IndexedFaceSet", "IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 0 1 0 ] }", "[ 0 1 5 -1 ]",
     "IndexedFaceSet has an invalid coordIndex value (element 2 is 5, maximum value is 2)"},
    {"IndexedFaceSet started empty", "IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 0 1 0 ] }", "[ ]",
     ""},
    {"IndexedFaceSet2D", "IndexedFaceSet2D { coord Coordinate2D { point [ -1 -1, 1 -1, 0 1 ] }", "[ 0 1 5 -1 ]",
     "IndexedFaceSet2D has an invalid coordIndex value (element 2 is 5, maximum value is 2)"},
    {"IndexedLineSet", "IndexedLineSet { coord Coordinate { point [ -1 0 0, 1 0 0, 0 1 0 ] }", "[ 0 1 5 -1 ]",
     "IndexedLineSet has an invalid coordIndex value (element 2 is 5, maximum value is 2)"},
};

// The sensor ticks at the start and every half second; the Script mends the list at the
// second tick, after frames of the bad list were drawn.
std::string worldOf(Case const& c) {
  return std::string("#VRML V2.0 utf8\n"
                     "Viewpoint { position 0 0 5 }\n"
                     "Shape {\n"
                     "  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 1 1 } }\n"
                     "  geometry DEF G ") +
         c.geometry + " coordIndex " + c.badCoordIndex +
         " }\n"
         "}\n"
         "DEF T TimeSensor { cycleInterval 0.5 loop TRUE }\n"
         "DEF S Script {\n"
         "  eventIn SFTime tick\n"
         "  eventOut MFInt32 mended\n"
         "  field SFInt32 ticks 0\n"
         "  url \"javascript: function tick(t) { ticks++; if (ticks == 2) mended = new MFInt32(0, 1, 2, -1); }\"\n"
         "}\n"
         "ROUTE T.cycleTime TO S.tick\n"
         "ROUTE S.mended TO G.set_coordIndex\n";
}

constexpr int kSize = 64;

// A snapshot draws only its one frame at the end; the bad list must have been drawn before
// the Script mends it, so a frame is drawn once the world is in, at time 0.
ZpHeadlessPlayer::Hooks drawingTheLoadedWorld() {
  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [](ZpScene& scene) {
    auto* const view = dynamic_cast<ZpWin32View*>(scene.getView());
    ASSERT_NE(view, nullptr);
    ZpSceneManager* const manager = scene.getSceneManager();
    ZpHostLoop& loop = static_cast<ZpHeadlessContainer*>(manager->getContainer())->getLoop();
    uint64_t const presented = view->getFramesPresented();
    view->invalidate();
    EXPECT_TRUE(loop.runUntil([&] { return view->getFramesPresented() > presented; }, 120000)) << "no frame came";
  };
  return hooks;
}

// Whether any pixel of the block of 5 x 5 about the centre is lit: the triangle covers the
// centre, the line runs through it.
bool centreIsLit(WorldSnapshot const& shot) {
  for (int y = kSize / 2 - 2; y <= kSize / 2 + 2; ++y)
    for (int x = kSize / 2 - 2; x <= kSize / 2 + 2; ++x)
      if (shot.at(x, y) != 0) return true;
  return false;
}

TEST(MendedGeometry, ACoordIndexMendedByAnEventDrawsInTheNextFrame) {
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.name);
    WorldSnapshot const shot = snapshotOfWorld("mended_geometry", worldOf(c), kSize, kSize, 1.0, drawingTheLoadedWorld());
    ASSERT_FALSE(shot.picture.pixels.empty());
    // The bad list was checked, so drawn, before the Script mended it.
    if (*c.warning != 0) {
      EXPECT_NE(shot.run.log.find(c.warning), std::string::npos) << shot.run.log;
    }
    EXPECT_TRUE(centreIsLit(shot)) << shot.run.log;
  }
}

}  // namespace
