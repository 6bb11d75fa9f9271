#pragma once

#include <QString>

#include <cstdint>

namespace tessaphone::app {

// A read-out and the colour it is drawn in: `tone` names a colour of the theme (a palette field
// such as "accent", or a fixed colour such as "primary" or "systemRed"), `opacity` multiplies it.
struct Readout {
    QString text;
    QString tone;
    double opacity = 1.0;

    friend bool operator==(const Readout&, const Readout&) = default;
};

// The read-outs of one channel, from the values the controller stores (single precision).
namespace readouts {

// Mixer strip volume: "-∞ dB" in red below 0.005, else the gain in dB, orange above unity and
// red above 1.5.
Readout stripVolume(float volume);
// The volume slider turns orange above unity.
bool volumeBoosted(float volume);
// "Center" below 0.05 in magnitude, else the side letter and trunc(|balance| × 50), joined by
// `separator` (" " on the strip, "" in the channel header and the signal chain).
QString pan(float balance, const QString& separator);
// The strip's L and R letters light up beyond 0.3 to their side.
bool panLeftLit(float balance);
bool panRightLit(float balance);
// Channel header: "Volume: -6.0 dB" and "Pan: L25".
QString headerVolume(float volume);
QString headerPan(float balance);
// The meter's read-out of a raw peak: "MUTE" while muted, "-∞ dB" below 0.001, else "%.0f dB".
// A level that is not a finite number counts as silence.
Readout meterLevel(float level, bool muted);
// What that read-out shows, without making its text: two peaks read out alike (text and colour)
// exactly when their keys are equal. Cheap enough for every level tick.
struct MeterLevelKey {
    enum class Kind : std::uint8_t { muted, silent, decibels };
    Kind kind = Kind::silent;
    int decibels = 0;       // the level in dB as the text rounds it
    bool negative = false;  // the text's sign ("-0 dB" for a peak just under full scale)
    std::uint8_t band = 0;  // the colour: quiet, loud, near clipping

    friend bool operator==(const MeterLevelKey&, const MeterLevelKey&) = default;
};
MeterLevelKey meterLevelKey(float level, bool muted);
Readout meterLevel(const MeterLevelKey& key);
// The console master strip: "%.0f%%" of the volume × 100, "-∞ dB" below 0.005.
QString masterLevel(float volume);
// Process statistics: "%.1f%%" in green, orange above 20, red above 50; the bar in the same
// colours at 0.6 / 0.7, as wide as the share of one core (at least 2).
Readout cpuUsage(double cpuPercent);
Readout cpuBar(double cpuPercent);
double cpuBarWidth(double cpuPercent, double trackWidth);
// "%.0f MB", or "%.1f GB" above 1024 MB.
QString memory(double memoryMB);
// Header: "%lld Channels" (plural for every count), "%lld REC" and "Recording N channel(s)".
QString channelCount(int count);
QString recordingBadge(int count);
QString recordingChannels(int count);

}  // namespace readouts
}  // namespace tessaphone::app
