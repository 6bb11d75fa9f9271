/*
 * Drives MenuBarVisualizer one frame at a time through nextFrame, then checks the bar heights, the
 * held level and the image it returned. An injected symbol source stands in for the icon theme, so
 * most tests need no icons and can tell the idle symbol by its Description text. Sequence cases
 * trace the smoothing and hold arithmetic over a few frames, pixel cases check bar geometry at
 * device pixel ratio 2, and the last test draws the real tray symbol through a GUI application.
 */
#include "shell/MenuBarVisualizer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "ui/IconCatalog.h"

namespace tessaphone::app {
namespace {

using Heights = std::array<double, MenuBarVisualizer::barCount>;

// The two colours differ, so a pixel shows whether the symbol or a bar was drawn.
const QColor symbolColor(10, 200, 30);
const QColor labelColor(250, 240, 230);

// Stands in for the icon theme: a filled square, so a test sees which image came back.
QImage fakeSymbol(QSizeF size, qreal devicePixelRatio) {
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(symbolColor);
    return image;
}

// The visualizer tags the symbol image with this Description text and leaves bar images without
// it, so this check tells which one came back.
bool isSymbol(const QImage& image) { return image.text(QStringLiteral("Description")) == QStringLiteral("Tessaphone"); }

// Expected heights are each bar's weight times one factor; for example, factor 0.5 gives half of
// every weight.
Heights scaled(double factor) {
    Heights heights{};
    for (int i = 0; i < MenuBarVisualizer::barCount; ++i) heights[i] = MenuBarVisualizer::weights[i] * factor;
    return heights;
}

void expectHeights(const Heights& actual, const Heights& expected) {
    for (int i = 0; i < MenuBarVisualizer::barCount; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << "bar " << i;
}

// One frame: the level passed to nextFrame, after setEnabled has been called with `enabled`.
struct Step {
    float level;
    bool enabled = true;
};

// The expected bar heights, held level and symbol flag after the last step.
struct SequenceCase {
    std::string name;
    std::vector<Step> steps;
    Heights heights;
    float previousLevel;
    bool symbol;
};

class MenuBarVisualizerSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(MenuBarVisualizerSequenceTest, EndsWithTheseHeightsHeldLevelAndImage) {
    const SequenceCase& c = GetParam();
    MenuBarVisualizer visualizer(1.0, labelColor, fakeSymbol);
    QImage image;
    for (const Step& step : c.steps) {
        visualizer.setEnabled(step.enabled);
        image = visualizer.nextFrame(step.level);
    }
    expectHeights(visualizer.barHeights(), c.heights);
    EXPECT_FLOAT_EQ(visualizer.previousLevel(), c.previousLevel);
    EXPECT_EQ(isSymbol(image), c.symbol);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Worked numbers for these cases: a quieter frame goes from a hold of 0.8 to 0.8 × 0.85 = 0.68,
// which still beats 0.5, and the bars become 0.8 × 0.8 + 0.2 × 0.68 = 0.776. Another frame holds
// 0.68 × 0.85 = 0.578. A level of 3 draws with 1 but holds 3 × 0.85 = 2.55. Silence or disabling
// scales the bars by 0.9 each frame, so 1 falls to 0.9 and then to 0.81.
INSTANTIATE_TEST_SUITE_P(
    Levels, MenuBarVisualizerSequenceTest,
    ::testing::Values(
        SequenceCase{"FirstLevelRisesAtOnce", {{0.5f}}, scaled(0.5), 0.5f, false},
        SequenceCase{"SilenceAtStartShowsTheSymbol", {{0.0f}}, scaled(0.0), 0.0f, true},
        SequenceCase{"ThresholdItselfIsSilence", {{0.001f}}, scaled(0.0), 0.0f, true},
        SequenceCase{"JustAboveThresholdDrawsBars", {{0.0011f}}, scaled(0.0011), 0.0011f, false},
        // The held level decays by 0.85 a frame and still outweighs a smaller new level.
        SequenceCase{"HeldLevelOutlastsAQuieterFrame", {{0.8f}, {0.5f}}, scaled(0.8 * 0.8 + 0.2 * 0.68), 0.68f, false},
        // A new level below the held one: the bars fall smoothly towards the held target.
        SequenceCase{"BarsFallSmoothly",
                     {{0.8f}, {0.1f}, {0.1f}},
                     scaled(0.8 * (0.8 * 0.8 + 0.2 * 0.68) + 0.2 * 0.578),
                     0.578f,
                     false},
        SequenceCase{"LevelAboveOneDrawsFullWeightsAndKeepsTheUncappedHold", {{3.0f}, {0.5f}}, scaled(1.0), 2.55f, false},
        SequenceCase{"SilenceDecaysTheBarsButNotTheHold", {{1.0f}, {0.0f}}, scaled(0.9), 1.0f, false},
        SequenceCase{
            "DisabledOnlyDecaysWhateverTheLevel", {{1.0f}, {1.0f, false}, {5.0f, false}}, scaled(0.81), 1.0f, false},
        SequenceCase{"DisabledFromTheStartShowsTheSymbol", {{1.0f, false}}, scaled(0.0), 0.0f, true},
        SequenceCase{"NotANumberCountsAsSilence", {{1.0f}, {nan}}, scaled(0.9), 1.0f, false},
        SequenceCase{"InfinityCountsAsSilence", {{1.0f}, {infinity}}, scaled(0.9), 1.0f, false},
        SequenceCase{"NegativeInfinityCountsAsSilence", {{-infinity}}, scaled(0.0), 0.0f, true},
        // After a NaN frame the bars still follow real levels.
        SequenceCase{"LevelsCountAgainAfterNotANumber", {{nan}, {nan}, {0.5f}}, scaled(0.5), 0.5f, false},
        SequenceCase{"LevelsCountAgainAfterInfinity", {{infinity}, {0.4f}}, scaled(0.4), 0.4f, false}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// 0.9 to the 43rd power is about 0.0108, still above 0.01, and to the 44th it is about 0.0097, so
// the symbol appears exactly on the 44th silent frame.
TEST(MenuBarVisualizerTest, SilenceDecaysToTheSymbolOnceEveryBarIsAtMostOnePercent) {
    MenuBarVisualizer visualizer(1.0, labelColor, fakeSymbol);
    visualizer.nextFrame(1.0f);
    // The tallest bar (weight 1) needs 44 frames of 0.9 to reach 0.01 or less.
    for (int frame = 1; frame <= 43; ++frame) ASSERT_FALSE(isSymbol(visualizer.nextFrame(0.0f))) << "frame " << frame;
    const QImage image = visualizer.nextFrame(0.0f);
    EXPECT_TRUE(isSymbol(image));
    EXPECT_EQ(image.pixelColor(9, 9), symbolColor);
    // The hold is left unchanged by silence, so it is still 1 even though every bar has decayed.
    EXPECT_FLOAT_EQ(visualizer.previousLevel(), 1.0f);
}

TEST(MenuBarVisualizerTest, ResetReturnsToTheInitialState) {
    MenuBarVisualizer visualizer(1.0, labelColor, fakeSymbol);
    visualizer.nextFrame(0.7f);
    // After reset, heights and hold are zero, so a silent frame brings the symbol back at once
    // instead of decaying from 0.7.
    visualizer.reset();
    expectHeights(visualizer.barHeights(), scaled(0.0));
    EXPECT_EQ(visualizer.previousLevel(), 0.0f);
    EXPECT_TRUE(isSymbol(visualizer.nextFrame(0.0f)));
}

TEST(MenuBarVisualizerTest, MissingSymbolGivesAnEmptyImageOfIconSize) {
    // When the symbol source gives a null image, the visualizer still returns a fully transparent
    // icon of 18 by 18 points, which at ratio 2 is 36 by 36 pixels.
    MenuBarVisualizer visualizer(2.0, labelColor, [](QSizeF, qreal) { return QImage(); });
    const QImage image = visualizer.nextFrame(0.0f);
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(18, 18));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

// The rows of column `x` whose pixel is more than half covered, as [first, last].
std::pair<int, int> coveredRows(const QImage& image, int x) {
    // A column with no covered pixel gives {-1, -1}.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) > 127) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

struct PixelCase {
    std::string name;
    float level;
    // Bar heights in points, left to right.
    std::array<double, MenuBarVisualizer::barCount> points;
};

class MenuBarVisualizerPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(MenuBarVisualizerPixelTest, BarsStandTwoPointsAboveTheBottomAtDevicePixelRatioTwo) {
    const PixelCase& c = GetParam();
    MenuBarVisualizer visualizer(2.0, labelColor, fakeSymbol);
    const QImage image = visualizer.nextFrame(c.level);
    ASSERT_FALSE(isSymbol(image));
    ASSERT_EQ(image.size(), QSize(36, 36));
    ASSERT_EQ(image.devicePixelRatio(), 2.0);

    // Bars at 1, 4.5, 8, 11.5 and 15 points, 2 points wide: pixels 2+7i to 5+7i.
    for (int i = 0; i < MenuBarVisualizer::barCount; ++i) {
        const int left = 2 + 7 * i;
        for (int x = left; x < left + 4; ++x) {
            auto [first, last] = coveredRows(image, x);
            // Rounded corners take part of the outer columns' top and bottom pixel.
            const int slack = x == left || x == left + 3 ? 1 : 0;
            // For the Half case with bar 0: 2 × (16 − 4.9) = 22.2, rounded to row 22.
            const int expectedTop = static_cast<int>(std::lround(2.0 * (16.0 - c.points[i])));
            EXPECT_NEAR(first, expectedTop, slack) << "bar " << i << " column " << x;
            EXPECT_NEAR(last, 31, slack) << "bar " << i << " column " << x;
        }
        // Column left + 1 at row 30 lies inside every bar, even a 2-point one (rows 28 to 31), and
        // away from the rounded corners, so it must be the full label colour.
        const QColor middle = image.pixelColor(left + 1, 30);
        EXPECT_EQ(middle.rgb(), labelColor.rgb()) << "bar " << i;
        EXPECT_EQ(middle.alpha(), 255);
    }
    // Nothing between the bars, beside the group or in the 2 points below it.
    for (int y = 0; y < 36; ++y) {
        // Pixels 0, 1, 34 and 35 lie outside the group (bar 4 covers pixels 30 to 33), and pixels
        // 6 + 7i to 8 + 7i are the gaps between bars.
        for (int x : {0, 1, 34, 35}) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
        for (int i = 0; i < MenuBarVisualizer::barCount - 1; ++i)
            for (int x = 6 + 7 * i; x < 9 + 7 * i; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    }
    // Rows 32 to 35 are the 2 points under the bars.
    for (int y = 32; y < 36; ++y)
        for (int x = 0; x < 36; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Heights, MenuBarVisualizerPixelTest,
                         ::testing::Values(
                             // Full level: 14 points (18 - 4) times each weight.
                             PixelCase{"FullLevel", 1.0f, {9.8, 14.0, 11.9, 13.3, 8.4}},
                             // A level just above silence would draw bars of a fraction of a point: 2 points is the least.
                             PixelCase{"MinimumHeight", 0.002f, {2.0, 2.0, 2.0, 2.0, 2.0}},
                             PixelCase{"AboveOneIsCapped", 7.0f, {9.8, 14.0, 11.9, 13.3, 8.4}},
                             PixelCase{"Half", 0.5f, {4.9, 7.0, 5.95, 6.65, 4.2}}),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// Icons are drawn through the GUI layer: one offscreen application for the program.
void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "tessaphone-shell-tests";
    static char* argv[] = {name, nullptr};
    // Built once; the fallback icon theme is chosen right after the application exists, so the
    // tray symbol comes from a known theme on any machine.
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QGuiApplication(argc, argv);
        IconCatalog::useFallbackTheme();
        return made;
    }();
    (void)application;
}

TEST(MenuBarVisualizerTest, TheIdleSymbolIsTheTraySpeakerInTheLabelColour) {
    ensureGuiApplication();
    // No symbol source is passed here, so the image is drawn from the icon theme rather than from
    // fakeSymbol.
    MenuBarVisualizer visualizer(2.0, labelColor);
    const QImage image = visualizer.nextFrame(0.0f);
    EXPECT_TRUE(isSymbol(image));
    EXPECT_EQ(image.size(), QSize(36, 36));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 255) continue;
            ++drawn;
            ASSERT_EQ(pixel.rgb(), labelColor.rgb()) << x << "," << y;
        }
    }
    // Every opaque pixel is in the label colour, and more than 100 of them rule out an empty or
    // nearly empty image.
    EXPECT_GT(drawn, 100);
}

}  // namespace
}  // namespace tessaphone::app
