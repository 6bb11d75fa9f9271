#include "RecordingReadouts.h"

#include "ui/Format.h"

#include <cmath>
#include <cstdint>

namespace tessaphone::app::panels {

namespace {

// The controller's estimate rates: 48 kHz stereo 32-bit float, and AAC at 256 kbit/s.
constexpr double kWavBytesPerSecond = 48'000.0 * 2 * 4;
constexpr double kM4aBytesPerSecond = 256'000.0 / 8;
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

}  // namespace

QString recordingDuration(double seconds) {
    const double clamped = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e12) : 0.0;
    const auto whole = static_cast<std::int64_t>(clamped);
    const auto tenths = static_cast<std::int64_t>(clamped * 10) % 10;
    return QString::asprintf("%02lld:%02lld.%lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60),
                             static_cast<long long>(tenths));
}

QString recordingSize(double seconds, const QString& format) {
    const double rate = format == QLatin1String("m4a") ? kM4aBytesPerSecond : kWavBytesPerSecond;
    double bytes = std::trunc(seconds * rate);
    if (!std::isfinite(bytes) || bytes < 0) bytes = 0;
    QString size;
    if (bytes >= kGiB) size = Format::printf(QStringLiteral("%.2f GB"), bytes / kGiB);
    else if (bytes >= kMiB) size = Format::printf(QStringLiteral("%.1f MB"), bytes / kMiB);
    else size = Format::printf(QStringLiteral("%.0f KB"), bytes / kKiB);
    return QStringLiteral("~") + size;
}

QString signalText(const QString& mode) {
    if (mode == QLatin1String("original")) return QStringLiteral("Original (raw app audio)");
    if (mode == QLatin1String("both")) return QStringLiteral("Both \u2014 2 files simultaneously");
    return QStringLiteral("Processed (post-EQ, post-compressor)");
}

QString bitDepthText(const QString& format) {
    return format == QLatin1String("m4a") ? QStringLiteral("AAC 256 kbps") : QStringLiteral("32-bit float");
}

QString sampleRateText(std::optional<double> sampleRate, std::optional<int> channelCount) {
    if (!sampleRate || !channelCount || !(*sampleRate > 0) || *channelCount < 1) return QStringLiteral("48 kHz, Stereo");
    const QString rate = Format::printf(QStringLiteral("%g"), *sampleRate / 1000.0) + QStringLiteral(" kHz");
    QString layout;
    if (*channelCount == 1) layout = QStringLiteral("Mono");
    else if (*channelCount == 2) layout = QStringLiteral("Stereo");
    else layout = Format::printf(QStringLiteral("%lld Channels"), *channelCount);
    return rate + QStringLiteral(", ") + layout;
}

QString folderText(const QString& path, const QString& home) {
    QString base = home;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/")) return path;
    if (path == base) return QStringLiteral("~");
    if (path.startsWith(base + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(base.size());
    return path;
}

}  // namespace tessaphone::app::panels
