/*
 * Turns the single-precision values the controller stores into display text, plus a theme tone and
 * opacity, using pure functions with no shared state. The meter is split in two steps.
 * meterLevelKey reduces a peak to the rounded dB, its sign and a colour band. meterLevel then
 * builds the text from that key, so two peaks with equal keys always render the same.
 */
#include "ChannelReadouts.h"

#include "ui/Format.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app::readouts {

namespace {

// NaN and infinities become 0, so they land in the Center or silent cases below.
float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

Readout stripVolume(float volume) {
    const QString text = Format::gain(volume);
    // The order of checks matters. For example, 0.001 is dimmed red at 0.5, 1.2 is orange, and 1.6
    // is red at full opacity.
    if (volume < 0.005f) return {text, QStringLiteral("systemRed"), 0.5};
    if (volume > 1.5f) return {text, QStringLiteral("systemRed")};
    if (volume > 1.0f) return {text, QStringLiteral("systemOrange")};
    return {text, QStringLiteral("primary"), 0.7};
}

bool volumeBoosted(float volume) { return volume > 1.0f; }

QString pan(float balance, const QString& separator) {
    // The magnitude uses the cleaned value, so a NaN balance reads Center before its sign is ever
    // looked at.
    const float magnitude = std::fabs(finiteOrZero(balance));
    if (magnitude < 0.05f) return QStringLiteral("Center");
    const QString side = balance < 0 ? QStringLiteral("L") : QStringLiteral("R");
    // For example, balance -0.5 reads "L25" with an empty separator and "L 25" with a space.
    return side + separator + Format::printf(QStringLiteral("%lld"), magnitude * 50.0f);
}

bool panLeftLit(float balance) { return balance < -0.3f; }
bool panRightLit(float balance) { return balance > 0.3f; }

QString headerVolume(float volume) { return QStringLiteral("Volume: ") + Format::gain(volume); }
QString headerPan(float balance) { return QStringLiteral("Pan: ") + pan(balance, QString()); }

MeterLevelKey meterLevelKey(float level, bool muted) {
    using Kind = MeterLevelKey::Kind;
    if (muted) return {Kind::muted};
    const float raw = finiteOrZero(level);
    // The band comes from the raw peak: above 0.9 is near clipping, above 0.5 is loud, anything
    // else is quiet.
    const std::uint8_t band = raw > 0.9f ? 2 : raw > 0.5f ? 1 : 0;
    // Below 0.001, which is -60 dB, the readout shows no number.
    if (raw < 0.001f) return {Kind::silent, 0, false, band};
    // "%.0f" rounds half to even, as nearbyint does in the default rounding mode, and keeps the
    // sign of a value that rounds to zero.
    const double rounded = std::nearbyint(static_cast<double>(20.0f * std::log10(raw)));
    // For example, raw 0.5 gives 20·log10(0.5) ≈ -6.02, which rounds to -6. Raw 0.999 gives about
    // -0.009, which rounds to -0.0, so decibels is 0 with negative set, and the text reads "-0
    // dB".
    return {Kind::decibels, static_cast<int>(rounded), std::signbit(rounded), band};
}

Readout meterLevel(const MeterLevelKey& key) {
    using Kind = MeterLevelKey::Kind;
    if (key.kind == Kind::muted) return {QStringLiteral("MUTE"), QStringLiteral("systemRed"), 0.65};
    QString text = QStringLiteral("-∞ dB");
    if (key.kind == Kind::decibels) {
        text = (key.negative && key.decibels == 0 ? QStringLiteral("-0") : QString::number(key.decibels)) +
               QStringLiteral(" dB");
    }
    if (key.band == 2) return {text, QStringLiteral("systemRed")};
    if (key.band == 1) return {text, QStringLiteral("accent")};
    return {text, QStringLiteral("secondary"), 0.55};
}

Readout meterLevel(float level, bool muted) { return meterLevel(meterLevelKey(level, muted)); }

QString masterLevel(float volume) {
    // The negated test also sends NaN to "-∞ dB". For example, 0.75 reads "75%".
    if (!(volume >= 0.005f)) return QStringLiteral("-∞ dB");
    const float percent = volume * 100.0f;
    return Format::printf(QStringLiteral("%.0f%%"), percent);
}

Readout cpuUsage(double cpuPercent) {
    const QString text = Format::printf(QStringLiteral("%.1f%%"), cpuPercent);
    // For example, 35.0 reads "35.0%" in orange, and exactly 20 or 50 stays in the lower colour.
    if (cpuPercent > 50) return {text, QStringLiteral("systemRed")};
    if (cpuPercent > 20) return {text, QStringLiteral("systemOrange")};
    return {text, QStringLiteral("systemGreen")};
}

Readout cpuBar(double cpuPercent) {
    if (cpuPercent > 50) return {QString(), QStringLiteral("systemRed"), 0.7};
    if (cpuPercent > 20) return {QString(), QStringLiteral("systemOrange"), 0.7};
    return {QString(), QStringLiteral("systemGreen"), 0.6};
}

double cpuBarWidth(double cpuPercent, double trackWidth) {
    // A non-finite percent counts as 0, and the share is clamped to 0..1. For example, 25% of an
    // 80-wide track is 20, 150% fills it, and 0% still draws 2.
    const double share = std::isfinite(cpuPercent) ? std::clamp(cpuPercent / 100.0, 0.0, 1.0) : 0.0;
    return std::max(2.0, trackWidth * share);
}

QString memory(double memoryMB) {
    // Exactly 1024 stays in megabytes as "1024 MB", while 2048 reads "2.0 GB".
    if (memoryMB > 1024) return Format::printf(QStringLiteral("%.1f GB"), memoryMB / 1024);
    return Format::printf(QStringLiteral("%.0f MB"), memoryMB);
}

QString channelCount(int count) { return Format::printf(QStringLiteral("%lld Channels"), count); }
QString recordingBadge(int count) { return Format::printf(QStringLiteral("%lld REC"), count); }
QString recordingChannels(int count) {
    // Only a count of exactly 1 drops the "s", so 0 reads "Recording 0 channels".
    return QStringLiteral("Recording ") + QString::number(count) + QStringLiteral(" channel") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace tessaphone::app::readouts
