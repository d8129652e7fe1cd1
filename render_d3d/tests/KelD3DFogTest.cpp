/*
 * Checks the fog object's setters alone, then its life on a recording view. A change marks the fog
 * dirty, and attaching hands it to the view and clears the mark. Attaching makes it active even
 * before a range is set, whereas a refresh does so only for a range above zero. takeActive uses
 * the active state up, so a second call in a row answers false.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "KelD3DFog.h"
#include "KelD3DTrace.h"
#include "KelTestObjects.h"

namespace {

using keltest::Ref;

TEST(KelD3DFog, TypesAndRanges) {
    std::vector<std::string> warnings;
    setD3DWarningCapture([&](const std::string& text) { warnings.push_back(text); });
    Ref<KelD3DFog> fog(new KelD3DFog());
    fog->setType(KelD3DFog::kExponential);
    fog->setType(2);
    // The capture refers to the local list, so it is removed before that list goes out of scope.
    setD3DWarningCapture(nullptr);
    EXPECT_EQ(fog->getType(), KelD3DFog::kExponential);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Bad fog type set");

    struct Case {
        float given;
        float stored;
    };
    // NaN fails every ordered comparison, so it needs its own case beside the negative range.
    const Case cases[] = {{-5.0f, 0.0f}, {0.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {20.0f, 20.0f}};
    for (const Case& c : cases) {
        fog->setVisibilityRange(c.given);
        EXPECT_EQ(fog->getRange(), c.stored) << c.given;
    }
}

TEST(KelD3DFog, AttachMakesItCurrentAndActiveForOneFrame) {
    keltest::RecordingView view;
    Ref<KelD3DFog> fog(new KelD3DFog());
    EXPECT_TRUE(fog->isDirty());
    EXPECT_FALSE(fog->isActive());
    fog->attach(&view);
    EXPECT_EQ(view.getFog(), fog.get());
    EXPECT_FALSE(fog->isDirty());
    EXPECT_TRUE(fog->takeActive());
    EXPECT_FALSE(fog->takeActive());

    // refresh answers the range: none means no fog.
    fog->refresh();
    EXPECT_FALSE(fog->isActive());
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    fog->setColor(grey);
    fog->setVisibilityRange(10.0f);
    EXPECT_TRUE(fog->isDirty());
    fog->refresh();
    EXPECT_TRUE(fog->isActive());
    EXPECT_EQ(fog->getColor()[0], 0.5f);

    fog->detach(&view);
    EXPECT_EQ(view.getFog(), nullptr);
    EXPECT_FALSE(fog->isActive());
    // No view: nothing happens.
    fog->attach(nullptr);
    EXPECT_FALSE(fog->isActive());
}

}  // namespace
