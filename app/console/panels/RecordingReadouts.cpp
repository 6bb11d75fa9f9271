/*
 * Formats the recording panel's rows from plain values: elapsed time, a size estimate, the signal
 * and bit-depth labels, the tap's rate and layout, and a folder path with home shortened. Each
 * function stands alone and guards its input, falling back to zero or a fixed label on bad values.
 */
#include "RecordingReadouts.h"

#include "control/RecordingSize.h"
#include "ui/Format.h"

#include <cmath>
#include <cstdint>

namespace tessaphone::app::panels {

QString recordingDuration(double seconds) {
    // NaN, infinity and negatives read 00:00.0, and the 1e12 cap keeps the int64 casts in range.
    // Example: 75.36 s gives whole 75 and tenths 753 % 10 = 3, so "01:15.3".
    const double clamped = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e12) : 0.0;
    const auto whole = static_cast<std::int64_t>(clamped);
    const auto tenths = static_cast<std::int64_t>(clamped * 10) % 10;
    return QString::asprintf("%02lld:%02lld.%lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60),
                             static_cast<long long>(tenths));
}

QString recordingSize(double seconds, const QString& format) {
    using engine::RecordingFormat;
    // Any format other than "m4a", including an empty one, is estimated as wav.
    const RecordingFormat shown = format == QLatin1String("m4a") ? RecordingFormat::m4a : RecordingFormat::wav;
    double bytes = std::trunc(seconds * control::recordingBytesPerSecond(shown));
    // A negative, NaN or infinite product is shown as 0 bytes.
    if (!std::isfinite(bytes) || bytes < 0) bytes = 0;
    return QStringLiteral("~") + control::formattedByteCount(bytes);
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
    // A missing value, a rate not above zero (NaN included) or fewer than one channel all give the
    // fixed default. %g drops trailing zeros: 44100 gives "44.1 kHz", 48000 gives "48 kHz".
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
    // Requiring the separator keeps a home of "/home/x" from shortening "/home/xy";
    // "/home/x/Music" becomes "~/Music".
    if (path.startsWith(base + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(base.size());
    return path;
}

}  // namespace tessaphone::app::panels
