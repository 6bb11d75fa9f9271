// The kept OpenGL renderer: read back only under the key it was kept with, and only as a plain
// renderer name; anything else in the file counts as no answer.
#include "shell/RendererCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tessaphone::app::RendererCache;

// The key spans several lines and ends in an extension list; appending one more extension below
// makes a different key, which must not find this entry.
const QString key = QStringLiteral("Qt 6.4.2\nxcb\nThe X.Org Foundation 12101007 BIG-REQUESTS,DRI3,GLX");

TEST(RendererCacheTest, keepsTheRendererForItsKeyInAFileOnlyTheUserReads) {
    QTemporaryDir dir;
    // The file sits in a subdirectory the temporary directory does not have yet, so the write is
    // expected to make it.
    const QString path = dir.filePath(QStringLiteral("tessaphone/opengl-renderer.json"));
    const RendererCache cache(path);
    EXPECT_EQ(cache.read(key), std::nullopt);
    cache.write(key, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(cache.read(key), QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(cache.read(key + QStringLiteral(",XWAYLAND")), std::nullopt) << "another graphics stack";
    // Masks out all group and other read and write bits; the result must be empty, so only the
    // owner can read or change the file.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A newer answer replaces the old.
    cache.write(key, QStringLiteral("AMD Radeon RX 6600 (navi23)"));
    EXPECT_EQ(cache.read(key), QStringLiteral("AMD Radeon RX 6600 (navi23)"));
}

TEST(RendererCacheTest, aFileThatIsNotAPlainAnswerCountsAsNone) {
    // The key written as a JSON string: the raw literal keeps \n as the two-character escape,
    // which the JSON parser turns back into the line breaks `key` holds.
    const std::string keyJson = R"("Qt 6.4.2\nxcb\nThe X.Org Foundation 12101007 BIG-REQUESTS,DRI3,GLX")";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "llvmpipe"},
        {"not an object", "[" + keyJson + ", \"llvmpipe\"]"},
        {"no key", R"({"renderer": "llvmpipe"})"},
        {"a renderer that is not text", R"({"key": )" + keyJson + R"(, "renderer": 1})"},
        {"an empty renderer", R"({"key": )" + keyJson + R"(, "renderer": ""})"},
        {"a renderer with a line break", R"({"key": )" + keyJson + R"(, "renderer": "llvmpipe\nQT_QUICK_BACKEND=rhi"})"},
        {"a renderer with an escape", R"({"key": )" + keyJson + R"(, "renderer": "llvmpipe\u001b[2J"})"},
        {"a renderer too long", R"({"key": )" + keyJson + R"(, "renderer": ")" + std::string(300, 'x') + "\"}"},
        {"a file too large",
         R"({"key": )" + keyJson + R"(, "renderer": "llvmpipe", "pad": ")" + std::string(20000, ' ') + "\"}"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("opengl-renderer.json"));
    // Every case truncates and rewrites the same file, so nothing of an earlier case's text is
    // left behind.
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.data(), static_cast<qint64>(c.text.size()));
        file.close();
        // A new RendererCache per case reads the file just written and must give no answer.
        EXPECT_EQ(RendererCache(path).read(key), std::nullopt) << c.what;
    }
    // The same file with a plain answer is read: the cases above fail on their one fault.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Same key and shape as the cases above, with a short one-line renderer.
    file.write((R"({"key": )" + keyJson + R"(, "renderer": "llvmpipe"})").c_str());
    file.close();
    EXPECT_EQ(RendererCache(path).read(key), QStringLiteral("llvmpipe"));
}

}  // namespace
