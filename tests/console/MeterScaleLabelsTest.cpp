// The strip meter's dB labels at the heights a console window gives its meters: never one label
// drawn over another.

#include "console/MeterDrawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaphone::app {
namespace {

std::vector<std::string> texts(double height) {
    std::vector<std::string> shown;
    for (const MeterScaleLabel& label : meterScaleLabels(height)) shown.emplace_back(label.text);
    return shown;
}

TEST(MeterScaleLabels, ATallMeterShowsEveryLabelAShortOneLeavesOutThoseThatWouldTouch) {
    struct Case {
        double height;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {300, {"0", "-3", "-6", "-12", "-24", "-48"}},
        // The console's default size: "-3" would sit on "0".
        {80, {"0", "-6", "-12", "-24", "-48"}},
        // Its smallest size with a full console: only the lower marks have room.
        {40, {"0", "-12", "-24", "-48"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(c.height), c.shown) << c.height;
}

TEST(MeterScaleLabels, NoTwoLabelsOverlapAndAllStayInsideTheMeterAtAnyHeight) {
    for (double height = 10; height <= 400; height += 0.5) {
        const auto labels = meterScaleLabels(height);
        ASSERT_FALSE(labels.empty()) << height;
        EXPECT_STREQ(labels.front().text, "0") << "the top of the scale is always named";
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i].centre, 5) << height;
            EXPECT_LE(labels[i].centre, std::max(5.0, height - 5)) << height;
            if (i > 0) {
                EXPECT_GE(labels[i].centre - labels[i - 1].centre, 8) << height << " " << labels[i].text;
            }
        }
    }
}

}  // namespace
}  // namespace tessaphone::app
