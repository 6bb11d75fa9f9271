// The tray icon on the panels it meets: a dark one and a light one. Either way part of it stands
// out, and the white symbol is ringed by a darker outline.
#include "shell/TrayIcon.h"
#include "ui/support/GuiTestApp.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

// The icon drawn on a panel of `panel`: how many of its pixels differ from the panel by at least
// half the range of lightness.
int standingOut(const QImage& icon, const QColor& panel) {
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) >= 128) ++count;
    return count;
}

TEST(TrayIconTest, ReadsOnADarkPanelAndOnALightOne) {
    testing::guiTestApp();
    for (int size : {16, 22, 32}) {
        SCOPED_TRACE(size);
        const QImage icon = TrayIcon::image(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // At least a pixel's ring of the icon's width, on either panel.
        EXPECT_GE(standingOut(icon, QColor(0x2b, 0x2b, 0x2b)), size);
        EXPECT_GE(standingOut(icon, QColor(0xf2, 0xf2, 0xf2)), size);
    }
}

TEST(TrayIconTest, TheWhiteSymbolIsRingedByDarkerPixels) {
    testing::guiTestApp();
    const QImage icon = TrayIcon::image(32).convertToFormat(QImage::Format_ARGB32);
    // Every opaque white pixel at the symbol's edge (beside a transparent one) would show the
    // panel's colour next to white; with the outline, its neighbours are opaque and dark.
    int whiteEdges = 0;
    for (int y = 1; y < 31; ++y)
        for (int x = 1; x < 31; ++x) {
            const QRgb p = icon.pixel(x, y);
            if (qAlpha(p) < 250 || qGray(p) < 240) continue;
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                if (qAlpha(icon.pixel(x + d.x(), y + d.y())) < 40) ++whiteEdges;
        }
    EXPECT_EQ(whiteEdges, 0) << "white pixels meet the panel with no outline between";
}

}  // namespace
}  // namespace tessaphone::app
