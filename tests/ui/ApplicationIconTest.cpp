#include "ui/ApplicationIcon.h"

#include "support/GuiTestApp.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaphone::app {
namespace {

// Another application's icon is an absolute file path or a theme icon name; a value that is
// neither gives no icon, so no file outside the icon folders is read for it, wherever the
// program happens to run.
class ApplicationIconTest : public ::testing::Test {
protected:
    ApplicationIconTest() { testing::guiTestApp(); }
    ~ApplicationIconTest() override { std::filesystem::current_path(startedIn); }

    std::filesystem::path startedIn = std::filesystem::current_path();
};

TEST_F(ApplicationIconTest, AValueThatIsNeitherAPathNorANameGivesNoIcon) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(image.save(secret));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    // Run from two folders below the image, where a relative path would reach it.
    std::filesystem::current_path(dir.filePath(QStringLiteral("a/b")).toStdString());

    EXPECT_FALSE(ApplicationIcon::load(secret).isNull()) << "an absolute path to an image is an icon";
    const QString hostile[] = {
        QStringLiteral("../../secret.png"),
        QStringLiteral("../../secret"),
        QStringLiteral("./../../secret.png"),
        QStringLiteral("a/../../../secret.png"),
        QStringLiteral("file://") + secret,
        QStringLiteral("file:") + secret,
        QStringLiteral("qrc:/secret.png"),
        QStringLiteral(":/secret.png"),
        QString(QStringLiteral("/nonexistent\u0000")) + secret,
        QStringLiteral(".."),
    };
    for (const QString& value : hostile) EXPECT_TRUE(ApplicationIcon::load(value).isNull()) << value.toStdString();
}

}  // namespace
}  // namespace tessaphone::app
