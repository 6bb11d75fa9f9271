/*
 * Checks the theme colour helpers and how the chosen theme is stored. hslColor is compared against
 * the CSS conversion, and the two palettes against each other. ThemeManager must read the choice
 * from a key-value store, accepting only the exact raw values. It must write raw values back and
 * signal on every set. It must read the store only once, when created or given a new store. The
 * last tests use the process-wide shared manager and set it back to classic before ending.
 */
#include "ui/ThemeManager.h"
#include "settings/InMemoryKeyValueStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace tessaphone::app {
namespace {

// The 0.0005 tolerance is half a unit in the third decimal, so expected values rounded to three
// places pass.
void expectRgb(const QColor& color, double r, double g, double b, double alpha = 1.0) {
    EXPECT_NEAR(color.redF(), r, 0.0005) << color.name().toStdString();
    EXPECT_NEAR(color.greenF(), g, 0.0005) << color.name().toStdString();
    EXPECT_NEAR(color.blueF(), b, 0.0005) << color.name().toStdString();
    EXPECT_NEAR(color.alphaF(), alpha, 0.0005);
}

TEST(HslColor, ConvertsAsCssDoes) {
    // Rounded to three places: the classic accent.
    expectRgb(hslColor(42, 0.90, 0.55), 0.9550, 0.7120, 0.1450);
    expectRgb(hslColor(0, 1, 0.5), 1, 0, 0);
    expectRgb(hslColor(120, 1, 0.5), 0, 1, 0);
    expectRgb(hslColor(240, 1, 0.25), 0, 0, 0.5);
    // Hue 360 wraps to red; saturation 0 is a grey equal to the lightness.
    expectRgb(hslColor(360, 1, 0.5), 1, 0, 0);
    for (double hue : {0.0, 42.0, 215.0, 330.0}) expectRgb(hslColor(hue, 0, 0.37), 0.37, 0.37, 0.37);
}

TEST(ThemePalette, GlowsAreTheAccentsAtTheirOpacity) {
    // Each glow must carry its accent's RGB, with alpha 0.18 for classic and 0.22 for quillmere,
    // while the accent itself stays opaque.
    for (const auto& [palette, opacity] :
         {std::pair{&ThemePalette::classic(), 0.18}, std::pair{&ThemePalette::quillmere(), 0.22}}) {
        const QColor accent = palette->accent;
        expectRgb(palette->accentGlow, accent.redF(), accent.greenF(), accent.blueF(), opacity);
        EXPECT_NEAR(accent.alphaF(), 1.0, 1e-6);
    }
}

TEST(ThemePalette, ThemesShareTheSignalColoursOnly) {
    const auto& c = ThemePalette::classic();
    const auto& q = ThemePalette::quillmere();
    EXPECT_EQ(c.green, q.green);
    EXPECT_EQ(c.yellow, q.yellow);
    EXPECT_EQ(c.red, q.red);
    EXPECT_EQ(c.blue, q.blue);
    EXPECT_EQ(c.purple, q.purple);
    EXPECT_NE(c.accent, q.accent);
    EXPECT_NE(c.gradientEnd, q.gradientEnd);
    expectRgb(q.gradientEnd, 0.26, 0.26, 0.54);
}

TEST(ThemeManager, StoredChoiceReadsAsClassicUnlessExactlyQuillmere) {
    struct Case {
        std::optional<std::string> stored;
        ThemeChoice expected;
    };
    // Only the exact lower-case raw value "quillmere" selects that theme. Missing, empty,
    // differently cased and "classic" all read as classic.
    for (const Case& c : {Case{std::nullopt, ThemeChoice::classic}, Case{"Classic", ThemeChoice::classic},
                          Case{"Quillmere", ThemeChoice::classic}, Case{"", ThemeChoice::classic},
                          Case{"classic", ThemeChoice::classic}, Case{"quillmere", ThemeChoice::quillmere}}) {
        auto store = std::make_shared<settings::InMemoryKeyValueStore>();
        if (c.stored) store->setData(ThemeManager::choiceKey, *c.stored);
        ThemeManager manager(store);
        EXPECT_EQ(manager.choice(), c.expected) << c.stored.value_or("(missing)");
        // palette() returns one of the two static palettes, so the test compares addresses, not
        // colours.
        EXPECT_EQ(&manager.palette(),
                  c.expected == ThemeChoice::quillmere ? &ThemePalette::quillmere() : &ThemePalette::classic());
    }
}

TEST(ThemeManager, TextStoredByAnotherProgramReadsAsClassic) {
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    // A value written with setText under the choice key is not taken as a choice, even when its
    // text is "quillmere".
    store->setText(ThemeManager::choiceKey, "quillmere");
    EXPECT_EQ(ThemeManager(store).choice(), ThemeChoice::classic);
}

TEST(ThemeManager, WriteStoresRawValueAndNotifiesEvenWithoutChange) {
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    ThemeManager manager(store);
    QSignalSpy changed(&manager, &ThemeManager::choiceChanged);
    manager.setChoice(ThemeChoice::quillmere);
    EXPECT_EQ(store->data("com.quillmere.tessaphone.themeChoice"), std::optional<std::string>("quillmere"));
    EXPECT_EQ(&manager.palette(), &ThemePalette::quillmere());
    EXPECT_EQ(manager.choiceLabel(), "Quillmere");
    manager.setChoice(ThemeChoice::quillmere);
    // Setting the same choice twice still emits twice: the signal does not depend on a change.
    EXPECT_EQ(changed.count(), 2);
    // An unknown raw value from QML changes nothing.
    manager.setChoiceRaw("Classic");
    EXPECT_EQ(manager.choice(), ThemeChoice::quillmere);
    EXPECT_EQ(changed.count(), 2);
    manager.setChoiceRaw("classic");
    EXPECT_EQ(store->data(ThemeManager::choiceKey), std::optional<std::string>("classic"));
}

// Views read the palette at every frame: the store (a settings file) is read once, not per read.
TEST(ThemeManager, ReadsTheStoreOnceHoweverOftenThePaletteIsRead) {
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    store->setData(ThemeManager::choiceKey, "quillmere");
    ThemeManager manager(store);
    for (int frame = 0; frame < 600; ++frame) EXPECT_EQ(&manager.palette(), &ThemePalette::quillmere());
    // The 600 palette reads cost no store reads beyond the one made when the manager was
    // constructed.
    EXPECT_EQ(store->dataReads(), 1);

    manager.setChoice(ThemeChoice::classic);
    for (int frame = 0; frame < 600; ++frame) EXPECT_EQ(&manager.palette(), &ThemePalette::classic());
    EXPECT_EQ(manager.choiceRaw(), "classic");
    EXPECT_EQ(store->dataReads(), 1) << "a write updates what is kept without reading back";
}

TEST(ThemeManager, TheSharedManagerReadsAReplacedStandardStoreOnce) {
    auto first = std::make_shared<settings::InMemoryKeyValueStore>();
    first->setData(ThemeManager::choiceKey, "quillmere");
    // Giving the shared manager a new store reads that store once. Later choice() calls come from
    // what was kept.
    ThemeManager::shared().useStore(first);
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(ThemeManager::shared().choice(), ThemeChoice::quillmere);
    EXPECT_EQ(first->dataReads(), 1);

    auto second = std::make_shared<settings::InMemoryKeyValueStore>();
    ThemeManager::shared().useStore(second);
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(ThemeManager::shared().choice(), ThemeChoice::classic);
    EXPECT_EQ(second->dataReads(), 1);

    // With no store, setChoice only changes what is kept in memory, and the store used before is
    // not written.
    ThemeManager::shared().useStore(nullptr);
    ThemeManager::shared().setChoice(ThemeChoice::quillmere);
    EXPECT_EQ(ThemeManager::shared().choice(), ThemeChoice::quillmere) << "without a store, kept in memory";
    EXPECT_FALSE(second->contains(ThemeManager::choiceKey));
    ThemeManager::shared().setChoice(ThemeChoice::classic);
}

TEST(ThemeChoice, CasesInCyclingOrderWithLabels) {
    // The raw values come in cycling order. themeChoiceFromRaw matches case-sensitively, so
    // "QUILLMERE" yields an empty optional.
    EXPECT_EQ(allThemeChoiceRawValues(), (QStringList{"classic", "quillmere"}));
    EXPECT_EQ(displayName(ThemeChoice::classic), "Classic");
    EXPECT_EQ(displayName(ThemeChoice::quillmere), "Quillmere");
    EXPECT_FALSE(themeChoiceFromRaw("QUILLMERE"));
}

}  // namespace
}  // namespace tessaphone::app
