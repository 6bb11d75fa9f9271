#include "ui/IconCatalog.h"

#include "platform/Log.h"
#include "support/GuiTestApp.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

class IconCatalogTest : public ::testing::Test {
protected:
    IconCatalogTest() { testing::guiTestApp(); }
};

TEST_F(IconCatalogTest, EveryMappedSymbolResolvesToADrawing) {
    // Nothing of the user's desktop: only the fallback theme that setup installs.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    for (const QString& symbol : IconCatalog::symbolNames()) {
        const QString source = IconCatalog::source(symbol);
        if (source.startsWith(':')) EXPECT_TRUE(QFile::exists(source)) << symbol.toStdString();
        else EXPECT_TRUE(QIcon::hasThemeIcon(source)) << symbol.toStdString() << " → " << source.toStdString();
        const QImage image = IconCatalog::tinted(IconCatalog::icon(symbol), QSize(16, 16), Qt::red);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 8) << symbol.toStdString() << " draws nothing";
    }
}

TEST_F(IconCatalogTest, ViewSymbolsAndProfileIconsAreAllKnown) {
    const char* symbols[] = {"speaker.wave.2.fill",
                             "speaker.slash.fill",
                             "slider.horizontal.3",
                             "gamecontroller",
                             "headphones",
                             "laptopcomputer",
                             "music.note",
                             "mic",
                             "person.2",
                             "moon",
                             "sun.max",
                             "speaker.wave.3",
                             "film",
                             "gear",
                             "record.circle",
                             "stop.circle.fill",
                             "waveform.path",
                             "checkmark.circle.fill",
                             "circle",
                             "chevron.down",
                             "arrow.triangle.2.circlepath",
                             "equal.circle",
                             "trash",
                             "pencil",
                             "xmark",
                             "AppIcon"};
    for (const char* symbol : symbols) EXPECT_FALSE(IconCatalog::source(symbol).isEmpty()) << symbol;
}

TEST_F(IconCatalogTest, TintFillsTheShapeWithTheColourOrGradient) {
    const QIcon icon = IconCatalog::icon("circle");
    const QImage plain = IconCatalog::tinted(icon, QSize(32, 32), QColor(10, 200, 30));
    bool sawShape = false;
    for (int x = 0; x < 32; ++x) {
        const QColor c = plain.pixelColor(x, 16);
        if (c.alpha() == 255) {
            sawShape = true;
            EXPECT_EQ(c.rgb(), QColor(10, 200, 30).rgb());
        }
    }
    EXPECT_TRUE(sawShape);
    EXPECT_EQ(plain.pixelColor(16, 16).alpha(), 0) << "the ring's inside stays clear";

    const QImage gradient = IconCatalog::tinted(icon, QSize(32, 32), Qt::red, Qt::blue);
    const QColor left = gradient.pixelColor(1, 16);
    const QColor right = gradient.pixelColor(30, 16);
    EXPECT_GT(left.red(), left.blue());
    EXPECT_GT(right.blue(), right.red());

    // Diagonal: the ring's top and left edges are early in the gradient, its bottom and right
    // edges late; along one side (top) it changes less than from corner to corner.
    const QImage diagonal = IconCatalog::tinted(icon, QSize(32, 32), Qt::red, Qt::blue, true);
    const QColor top = diagonal.pixelColor(16, 1);
    const QColor bottom = diagonal.pixelColor(16, 30);
    EXPECT_GT(top.red(), top.blue());
    EXPECT_GT(bottom.blue(), bottom.red());
    EXPECT_NEAR(diagonal.pixelColor(1, 16).red(), top.red(), 8) << "left and top edge mid-points lie on one diagonal";
}

TEST_F(IconCatalogTest, EverySymbolIsOneIconWhoseRenderingsAreCachedOnce) {
    // Every item that shows a symbol gets the same icon: a copy made anew per item would cache
    // its renderings under a key of its own, and the program's pixmap cache would grow with
    // every row that ever came and went.
    for (const QString& symbol : IconCatalog::symbolNames())
        EXPECT_EQ(IconCatalog::icon(symbol).cacheKey(), IconCatalog::icon(symbol).cacheKey()) << symbol.toStdString();
}

TEST_F(IconCatalogTest, UnknownSymbolIsLoggedOnceAndHasNoIcon) {
    platform::ScopedLogCapture capture;
    EXPECT_TRUE(IconCatalog::icon("no.such.symbol").isNull());
    EXPECT_TRUE(IconCatalog::icon("no.such.symbol").isNull());
    EXPECT_EQ(capture.sink().messages(), std::vector<std::string>{"Unknown icon name: no.such.symbol"});
}

}  // namespace
}  // namespace tessaphone::app
