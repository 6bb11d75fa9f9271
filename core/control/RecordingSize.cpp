#include "control/RecordingSize.h"

namespace tessaphone::control {

double recordingBytesPerSecond(engine::RecordingFormat format) {
    return format == engine::RecordingFormat::m4a ? 256'000.0 / 8 : 48'000.0 * 2 * 4;
}

QString formattedByteCount(double bytes) {
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1024.0 * kKiB;
    constexpr double kGiB = 1024.0 * kMiB;
    // QString::asprintf formats like printf in the C locale: a point as the decimal separator
    // whatever the user's locale.
    if (bytes >= kGiB) return QString::asprintf("%.2f GB", bytes / kGiB);
    if (bytes >= kMiB) return QString::asprintf("%.1f MB", bytes / kMiB);
    return QString::asprintf("%.0f KB", bytes / kKiB);
}

}  // namespace tessaphone::control
