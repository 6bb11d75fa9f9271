#include "shell/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

// A 1920 × 1080 screen whose panel takes 32 pixels (48 when upright) at the edge each case names.
constexpr QSize popover{360, 520};

struct Case {
    const char* name;
    QRect available;
    QRect icon;
    QPoint pointer;
    QPoint expected;
};

TEST(PopoverPlacement, BesideTheIconAwayFromItsPanelAndOnScreen) {
    const QRect belowTopPanel(0, 32, 1920, 1048);
    const QRect aboveBottomPanel(0, 0, 1920, 1048);
    const QRect rightOfLeftPanel(48, 0, 1872, 1080);
    const QRect leftOfRightPanel(0, 0, 1872, 1080);
    const Case cases[] = {
        // Top panel, icon in the middle: centred under it, 4 pixels below the icon.
        {"top", belowTopPanel, QRect(1000, 4, 24, 24), {}, {1011 - 180, 27 + 1 + 4}},
        // Top panel, icon at either corner: pushed sideways to stay on screen.
        {"top right corner", belowTopPanel, QRect(1890, 4, 24, 24), {}, {1920 - 360, 32}},
        {"top left corner", belowTopPanel, QRect(2, 4, 24, 24), {}, {0, 32}},
        // Bottom panel: above the icon.
        {"bottom", aboveBottomPanel, QRect(1000, 1052, 24, 24), {}, {831, 1052 - 4 - 520}},
        {"bottom right corner", aboveBottomPanel, QRect(1894, 1052, 24, 24), {}, {1560, 528}},
        // Left panel: to the right of the icon, centred on it vertically, never over the panel.
        {"left", rightOfLeftPanel, QRect(12, 500, 24, 24), {}, {48, 511 - 260}},
        {"left bottom corner", rightOfLeftPanel, QRect(12, 1050, 24, 24), {}, {48, 1080 - 520}},
        // Right panel: to the left of the icon.
        {"right", leftOfRightPanel, QRect(1884, 300, 24, 24), {}, {1872 - 360, 311 - 260}},
        {"right top corner", leftOfRightPanel, QRect(1884, 2, 24, 24), {}, {1512, 0}},
        // No icon geometry: the pointer stands for it.
        {"pointer at the top", belowTopPanel, QRect(), {700, 10}, {700 - 180, 32}},
        {"pointer at the bottom", aboveBottomPanel, QRect(), {1910, 1070}, {1560, 528}},
        // A screen smaller than the window: its top-left part shows.
        {"tiny screen", QRect(0, 0, 300, 400), QRect(100, 2, 20, 20), {}, {0, 0}},
        // A second screen to the right of the first.
        {"second screen", QRect(1920, 32, 1280, 992), QRect(3150, 4, 24, 24), {}, {3200 - 360, 32}},
    };

    for (const Case& c : cases)
        EXPECT_EQ(PopoverPlacement::place(c.icon, c.pointer, c.available, popover), c.expected) << c.name;
}

}  // namespace
}  // namespace tessaphone::app
