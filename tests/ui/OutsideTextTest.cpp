#include "ui/OutsideText.h"

#include "support/GuiTestApp.h"

#include <QTextLayout>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

class OutsideTextTest : public ::testing::Test {
protected:
    OutsideTextTest() { testing::guiTestApp(); }

    // Lays `text` out on one left-to-right line and gives where the character at `index` begins
    // on screen: its left edge when it runs left to right, its right edge when right to left.
    static qreal xOf(const QString& text, qsizetype index) {
        QTextLayout layout(text);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(10000);
        layout.endLayout();
        return line.cursorToX(static_cast<int>(index));
    }
};

TEST_F(OutsideTextTest, AnOverrideInsideANameIsDroppedAndTheNameIsSetApart) {
    struct Case {
        QString name;
        QString shown;
    };
    const QChar fsi(0x2068), pdi(0x2069);
    const std::vector<Case> cases{
        {QStringLiteral("Music"), fsi + QStringLiteral("Music") + pdi},
        {QStringLiteral(""), QStringLiteral("")},
        {QString(QChar(0x202E)) + QStringLiteral("evil.exe"), fsi + QStringLiteral("evil.exe") + pdi},
        // Embeddings, overrides and isolates of every kind, balanced or not.
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i"),
         fsi + QStringLiteral("abcdefghi") + pdi},
        // Marks and letters of either direction stay.
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F 2"),
         fsi + QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u200F 2") + pdi},
    };
    for (const Case& c : cases) EXPECT_EQ(OutsideText::isolate(c.name), c.shown) << c.name.toStdString();
}

TEST_F(OutsideTextTest, AnOverriddenNameReadsInItsOwnOrder) {
    const QString label =
        QStringLiteral("Recording ") + OutsideText::isolate(QString(QChar(0x202E)) + QStringLiteral("evil.exe"));
    EXPECT_LT(xOf(label, label.indexOf('v')), xOf(label, label.indexOf('x'))) << "evil.exe, not exe.live";
}

TEST_F(OutsideTextTest, ARightToLeftNameDoesNotPullTheTextAfterItAcross) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString label = OutsideText::isolate(hebrew) + QStringLiteral(" 3 apps");
    const qsizetype three = label.indexOf('3');
    for (qsizetype i = 1; i <= hebrew.size(); ++i)
        EXPECT_LT(xOf(label, i), xOf(label, three)) << "the count stays after the name";
    // Between its first two letters lies right of between its last two.
    EXPECT_GT(xOf(label, 2), xOf(label, 4)) << "the name itself still reads right to left";
}

}  // namespace
}  // namespace tessaphone::app
