#include "ui/FocusScroll.h"
#include "ui/ReadingOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaphone::app {
namespace {

TEST(KeyboardOrderTest, AFocusedControlIsScrolledJustIntoView) {
    struct Case {
        const char* what;
        double itemStart, itemEnd, expected;
    };
    // A view of 100 at position 50, scrolling within 0…400.
    const std::vector<Case> cases{
        {"shown whole: no move", 10, 40, 50},
        {"touching both ends: no move", 0, 100, 50},
        {"below: its end at the view's end", 120, 150, 100},
        {"above: its start at the view's start", -30, -10, 20},
        {"partly above", -5, 20, 45},
        {"partly below", 90, 110, 60},
        {"longer than the view: its start shown", 20, 180, 70},
        {"far below: stops at the last position", 500, 520, 400},
        {"far above: stops at the first position", -80, -60, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FocusScroll::shown(50, 100, c.itemStart, c.itemEnd, 0, 400), c.expected) << c.what;
    }
    // Content shorter than the view: nothing to scroll to.
    EXPECT_DOUBLE_EQ(FocusScroll::shown(0, 100, 120, 130, 0, -20), 0);
}

TEST(KeyboardOrderTest, ReadingGoesDownThenAlongALine) {
    struct Case {
        QPointF a, b;
        bool aFirst;
    };
    const std::vector<Case> cases{
        {{0, 0}, {0, 10}, true},     {{200, 0}, {0, 10}, true},   // a line below comes later, however far left
        {{0, 10}, {200, 0}, false},  {{10, 5}, {20, 5}, true},    // one line: left to right
        {{20, 5}, {10, 5}, false},   {{10, 5}, {20, 5.3}, true},  // a fraction of a pixel apart is the same line
        {{20, 5.3}, {10, 5}, false}, {{10, 5}, {10, 5}, false},   // the same place: neither first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadingOrder::readBefore(c.a, c.b), c.aFirst)
            << "(" << c.a.x() << "," << c.a.y() << ") before (" << c.b.x() << "," << c.b.y() << ")";
    }
}

}  // namespace
}  // namespace tessaphone::app
