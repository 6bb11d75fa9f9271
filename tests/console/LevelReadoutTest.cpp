// The strip's level read-out tells of a new text or colour only when what it shows changes, and
// follows the theme.

#include "console/LevelReadout.h"
#include "settings/InMemoryKeyValueStore.h"
#include "ui/ThemeManager.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

// Makes one QGuiApplication for the whole test process on the first call, on the offscreen
// platform so that no display is needed. argc and argv are static because Qt refers to them for
// the application's whole life.
QGuiApplication& readoutApplication() {
    static int argc = 1;
    static char name[] = "tessaphone-readout-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

TEST(LevelReadout, ATickThatReadsOutAsBeforeChangesNothing) {
    readoutApplication();
    LevelReadout readout;
    int texts = 0, colours = 0;
    QObject::connect(&readout, &LevelReadout::textChanged, [&] { ++texts; });
    QObject::connect(&readout, &LevelReadout::colorChanged, [&] { ++colours; });
    EXPECT_EQ(readout.text(), "-∞ dB");

    // Signals are counted from here. The first level moves the text away from "-∞ dB", and the
    // next two levels still round to −20 dB, so nothing fires.
    readout.setLevel(0.1);  // -20 dB
    ASSERT_EQ(texts, 1);
    EXPECT_EQ(readout.text(), "-20 dB");
    const QColor quiet = readout.color();
    readout.setLevel(0.1001);  // still -20 dB
    readout.setLevel(0.0999);
    EXPECT_EQ(texts, 1) << "the same text";
    EXPECT_EQ(colours, 0) << "the same colour";
    const double wider = readout.implicitWidth();

    readout.setLevel(0.95);  // -0 dB, near clipping
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(readout.text(), "-0 dB");
    EXPECT_EQ(colours, 1);
    EXPECT_NE(readout.color(), quiet);
    // The implicit width follows the text, so the shorter "-0 dB" is narrower than "-20 dB".
    EXPECT_LT(readout.implicitWidth(), wider) << "sized to its text";

    readout.setMuted(true);
    EXPECT_EQ(readout.text(), "MUTE");
    readout.setLevel(0.3);
    EXPECT_EQ(readout.text(), "MUTE");
    // Muting makes the third text change, and levels set while muted leave "MUTE" in place.
    EXPECT_EQ(texts, 3) << "muted, the level changes nothing";
}

TEST(LevelReadout, ALoudReadOutTakesTheThemesAccent) {
    readoutApplication();
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    ThemeManager& theme = ThemeManager::shared();
    // ThemeManager::shared is one object for the whole process. The test therefore gives it a
    // store of its own and, at the end, puts back the classic theme and detaches the store.
    theme.useStore(store);
    theme.setChoice(ThemeChoice::classic);
    LevelReadout readout;
    readout.setLevel(0.6);  // -4 dB: the accent
    EXPECT_EQ(readout.color(), theme.palette().accent);
    int colours = 0;
    QObject::connect(&readout, &LevelReadout::colorChanged, [&] { ++colours; });
    theme.setChoice(ThemeChoice::quillmere);
    EXPECT_EQ(colours, 1);
    EXPECT_EQ(readout.color(), ThemePalette::quillmere().accent);
    theme.setChoice(ThemeChoice::classic);
    theme.useStore(nullptr);
}

}  // namespace
}  // namespace tessaphone::app
