/*
 * Feeds a pointer relay with positions, button states and extents and compares the events it
 * passes on. Each event becomes a text of kind, x and y, where 0 is a release, 1 a press, 2 a
 * move, 3 an entry and 4 a leave. The relay remembers position and buttons between calls, so the
 * order within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpPointerRelay.h"

namespace {

class RelayFixture : public ::testing::Test {
protected:
  std::vector<std::string> events;
  ZpPointerRelay relay{[this](int32_t kind, int32_t x, int32_t y) {
    events.push_back(std::to_string(kind) + " " + std::to_string(x) + " " + std::to_string(y));
    return 0u;
  }};
  // A 2 in a slot does not count as pressed: this state ends a press.
  int32_t const up[3] = {2, 0, 0};
  int32_t const leftDown[3] = {1, 0, 0};
  int32_t const bothDown[3] = {1, 0, 1};
  int32_t const rightDown[3] = {2, 0, 1};
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(RelayFixture, MovesLeavingAndComingBack) {
  relay.setExtent(100, 50);
  relay.move(10, 10);
  relay.move(100, 10);  // the right edge lies outside
  relay.move(120, 10);
  relay.move(99, 49);
  relay.move(-1, 20);
  EXPECT_EQ(events, (Events{"2 10 10", "4 100 10", "3 99 49", "2 99 49", "4 -1 20"}));
}

TEST_F(RelayFixture, FirstPressAndLastRelease) {
  relay.setExtent(100, 50);
  relay.buttons(5, 6, leftDown, 3);
  relay.buttons(5, 6, bothDown, 3);   // a second button changes nothing
  relay.buttons(7, 8, rightDown, 3);  // one still down
  relay.buttons(9, 9, up, 3);
  EXPECT_EQ(events, (Events{"1 5 6", "0 9 9"}));
}

TEST_F(RelayFixture, ADragKeepsThePointerOutsideUntilRelease) {
  relay.setExtent(100, 50);
  relay.buttons(5, 5, leftDown, 3);
  relay.move(150, 5);
  relay.move(160, 5);
  relay.buttons(160, 5, up, 3);
  relay.move(50, 5);
  EXPECT_EQ(events, (Events{"1 5 5", "2 150 5", "2 160 5", "4 160 5", "0 160 5", "3 50 5", "2 50 5"}));
}

// Shrinking the extent puts the last position outside and sends a leave; growing it sends an
// entry, without a move.
TEST_F(RelayFixture, APressOutsideIsNotPassedAndAnExtentChangeChecks) {
  relay.move(500, 500);  // no extent yet: nothing is known
  relay.setExtent(100, 50);
  relay.buttons(500, 500, leftDown, 3);
  relay.setExtent(600, 600);
  EXPECT_EQ(events, (Events{"2 500 500", "4 500 500", "3 500 500"}));
  EXPECT_TRUE(relay.isInWindow());
}
