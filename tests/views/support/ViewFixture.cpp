#include "support/ViewFixture.h"

#include "ui/DarkAppearance.h"
#include "ui/FrameTicker.h"
#include "ui/IconCatalog.h"
#include "ui/MixerSingleton.h"
#include "ui/Motion.h"
#include "control/KeyValueStore.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessaphone::app::testing {

ViewFixture::ViewFixture() {
    control::KeyValueStore::setStandard(std::make_shared<control::InMemoryKeyValueStore>());
    useDarkAppearance();
    Motion::shared().setZero(true);
    FrameTicker::shared().setManual(true);
    IconCatalog::useFallbackTheme();
    mixer_ = std::make_unique<control::MixerViewModel>(executor_, audio_, clock_, nullptr, nullptr, nullptr, nullptr,
                                                       /*skipTimerAndHotkeys=*/true);
    executor_.runUntilIdle();
    registerMixerSingleton(*mixer_);
}

ViewFixture::~ViewFixture() {
    mixer_.reset();
    control::KeyValueStore::setStandard(nullptr);
}

QString ViewFixture::imageFolder() const { return QStringLiteral(TESSAPHONE_VIEW_IMAGE_DIR); }

void ViewFixture::settle() { executor_.runUntilIdle(); }

void ViewFixture::advance(double seconds) { executor_.advance(seconds); }

void ViewFixture::listApps(const QVariantList& apps) {
    std::vector<engine::AudioApp> listed;
    for (const QVariant& entry : apps) {
        const QVariantMap fields = entry.toMap();
        engine::AudioApp app;
        app.pid = fields.value("pid").toInt();
        app.name = fields.value("name").toString().toStdString();
        if (fields.contains("bundle")) app.bundleIdentifier = fields.value("bundle").toString().toStdString();
        app.isPlaying = fields.value("playing", true).toBool();
        app.audioObjectID = static_cast<platform::AudioObjectID>(1000 + app.pid);
        listed.push_back(std::move(app));
    }
    mixer_->applyDiscoveredApps(listed);
    executor_.runUntilIdle();
}

void ViewFixture::resetSettings() {
    control::KeyValueStore::setStandard(std::make_shared<control::InMemoryKeyValueStore>());
}

namespace {

QImage grab(QObject* target) {
    if (auto* window = qobject_cast<QQuickWindow*>(target)) return window->grabWindow();
    auto* item = qobject_cast<QQuickItem*>(target);
    if (!item || !item->window()) return {};
    const QImage whole = item->window()->grabWindow();
    const qreal ratio = whole.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return whole.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
}

}  // namespace

QString ViewFixture::saveImage(QObject* target, const QString& name) {
    const QImage image = grab(target);
    if (image.isNull()) return {};
    QDir().mkpath(imageFolder());
    const QString path = QDir(imageFolder()).filePath(name + ".png");
    return image.save(path) ? path : QString();
}

QColor ViewFixture::pixel(QObject* window, int x, int y) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow) return {};
    const QImage image = quickWindow->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

}  // namespace tessaphone::app::testing
