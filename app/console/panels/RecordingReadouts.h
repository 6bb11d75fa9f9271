#pragma once

#include <QString>

#include <optional>

namespace tessaphone::app::panels {

// Elapsed recording time: "01:15.3" (minutes not limited to 59, no hours).
QString recordingDuration(double seconds);
// The size estimate of a recording in `format` ("wav" or "m4a") after `seconds`: "~375 KB".
QString recordingSize(double seconds, const QString& format);
// The "Signal" and "Bit Depth" rows of a mode and a format.
QString signalText(const QString& mode);
QString bitDepthText(const QString& format);
// The tap's real rate and channels ("44.1 kHz, Mono"), "48 kHz, Stereo" while unknown.
QString sampleRateText(std::optional<double> sampleRate, std::optional<int> channelCount);
// `path` with the home folder shown as "~", only as its leading part ending at a separator.
QString folderText(const QString& path, const QString& home);

}  // namespace tessaphone::app::panels
