/*
 * Keeps one JSON object holding a key and a renderer in a single file. read() returns the renderer
 * only when the file is small, parses as an object, both fields are strings, the key matches and
 * the name passes plausibleRenderer(). write() applies the same name check before it replaces the
 * file.
 */
#include "RendererCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace tessaphone::app {

RendererCache::RendererCache()
    : RendererCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                    QStringLiteral("/opengl-renderer.json")) {}

RendererCache::RendererCache(const QString& path) : path_(path) {}

bool RendererCache::plausibleRenderer(const QString& renderer) {
    // A name must have 1 to maxRendererLength characters, each of them printable, so a tab or a
    // newline fails it.
    if (renderer.isEmpty() || renderer.size() > maxRendererLength) return false;
    return std::all_of(renderer.begin(), renderer.end(), [](QChar c) { return c.isPrint(); });
}

bool RendererCache::holdsAnAnswer() const { return QFileInfo::exists(path_); }

std::optional<QString> RendererCache::read(const QString& key) const {
    QFile file(path_);
    // The size is checked before reading, and read(maxFileSize) caps the read again in case the
    // file grew in between.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxFileSize));
    if (!document.isObject()) return std::nullopt;
    const QJsonObject entry = document.object();
    const QJsonValue keptKey = entry.value(QLatin1String("key"));
    const QJsonValue renderer = entry.value(QLatin1String("renderer"));
    if (!keptKey.isString() || keptKey.toString() != key || !renderer.isString() || !plausibleRenderer(renderer.toString()))
        return std::nullopt;
    return renderer.toString();
}

void RendererCache::write(const QString& key, const QString& renderer) const {
    if (!plausibleRenderer(renderer)) return;
    const QString folder = QFileInfo(path_).path();
    if (!QDir().mkpath(folder)) return;
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("renderer"), renderer}})
                   .toJson(QJsonDocument::Compact));
    // QSaveFile writes a temporary file and puts it in place on commit(), so a reader sees either
    // the old file or the new one whole; any failure here returns silently.
    file.commit();
}

}  // namespace tessaphone::app
