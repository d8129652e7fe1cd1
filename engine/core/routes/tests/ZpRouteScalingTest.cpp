// Adding a route must not cost more the more routes its ends already have: a world's clock
// may drive thousands of interpolators, and thousands of sensors may feed one script.
// The searches for an existing route are counted, per route added, for 10,000 and for
// 100,000 routes leaving one node and arriving at one node.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RouteTestSupport.h"
#include "ZpSearchSteps.h"

using namespace routetest;

namespace {

class RouteScaling : public RouteFixture {
protected:
  // Routes made as the parser makes them (with a line), from one node to `count` nodes
  // or from `count` nodes to one; answers the search steps per route.
  double stepsPerRoute(int count, bool fanOut) {
    Relay* const hub = relay();
    std::vector<Relay*> others;
    others.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) others.push_back(relay());
    uint64_t const before = ZpSearchSteps::total();
    uint32_t made = 0;
    for (Relay* other : others) made += fanOut ? route(hub, "out", other, "set_in", 1) : route(other, "out", hub, "set_in", 1);
    uint64_t const steps = ZpSearchSteps::total() - before;
    EXPECT_EQ(made, static_cast<uint32_t>(count));
    // The last route again is a duplicate, found and refused.
    Relay* const last = others.back();
    CodeLog log;
    EXPECT_EQ(fanOut ? route(hub, "out", last, "set_in", 7) : route(last, "out", hub, "set_in", 7), 0u);
    EXPECT_TRUE(log.has(0x800005ceu, "Duplicate route at line 7"));
    release();
    return static_cast<double>(steps) / count;
  }

  // Lets every node go before the next round.
  void release() {
    for (ZpNode* node : held) node->unref();
    held.clear();
  }
};

TEST_F(RouteScaling, TenTimesTheRoutesOfOneNodeCostAtMostTwiceAsMuchPerRoute) {
  for (bool const fanOut : {true, false}) {
    double const small = stepsPerRoute(10000, fanOut);
    double const large = stepsPerRoute(100000, fanOut);
    EXPECT_LE(large, 2.0 * small + 1.0) << (fanOut ? "one to many" : "many to one") << ", per route: " << small
                                        << " steps for 10,000 routes, " << large << " for 100,000";
  }
}

}  // namespace
