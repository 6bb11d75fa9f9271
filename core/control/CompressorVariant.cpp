/*
 * Bridges CompressorPreset between QML's QVariantMap and the preset's JSON codec by passing
 * through compact JSON text. Both directions therefore share the preset's own field names and
 * decoding rules.
 */
#include "control/CompressorVariant.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tessaphone::control {

std::optional<dsp::CompressorPreset> compressorFromVariant(const QVariantMap& map) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    return dsp::CompressorPreset::decode(text.toStdString());
}

QVariantMap compressorToVariant(const dsp::CompressorPreset& preset) {
    const std::string text = nlohmann::json(preset).dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().toVariantMap();
}

QString compressorPresetName(const dsp::CompressorPreset& preset) {
    // The first match in allPresets' order wins, so if two named presets are equal, the earlier
    // name is returned.
    for (const auto& named : dsp::CompressorPreset::allPresets())
        if (named.preset == preset) return QString::fromStdString(named.name);
    return QStringLiteral("Custom");
}

}  // namespace tessaphone::control
