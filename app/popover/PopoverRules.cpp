/*
 * Pure rules behind the mixer popover: which section an application is listed in and that
 * section's title, the waveform bars' heights and redraw pacing, the master speaker symbol and the
 * app count text. The PopoverRules QML singleton forwards three of these (speaker symbol, app
 * count, bar height) to QML.
 */
#include "PopoverRules.h"

#include <array>
#include <cmath>

#include "ui/Format.h"

namespace tessaphone::app {

AppSection appSection(bool isPlaying, std::optional<double> lastActive, double now) {
    if (isPlaying) return AppSection::playing;
    // Strictly less than the window. With lastActive 100, a now of 159.9 is recently active and a
    // now of 160 is idle. An empty lastActive is always idle.
    if (lastActive && now - *lastActive < recentActivitySeconds) return AppSection::recentlyActive;
    return AppSection::idle;
}

QString sectionTitle(AppSection section) {
    switch (section) {
    case AppSection::playing: return QStringLiteral("Playing");
    case AppSection::recentlyActive: return QStringLiteral("Recently Active");
    case AppSection::idle: return QStringLiteral("Idle");
    }
    // Reached only for a value outside the enum's three members, which gets an empty title.
    return {};
}

double waveformBarHeight(int index, double time) {
    static constexpr std::array<double, 4> speeds = {2.5, 3.2, 2.8, 3.5};
    // An index outside 0…3 gives a zero-height bar rather than reading past the speeds.
    if (index < 0 || index >= static_cast<int>(speeds.size())) return 0;
    // |sin| lies in 0…1, so heights stay within 3…11. For example, index 1 at time 0 gives |sin
    // 1.5| ≈ 0.997, about 10.98.
    return std::abs(std::sin(index * 1.5 + time * speeds[static_cast<std::size_t>(index)])) * 8 + 3;
}

bool waveformFrameDue(std::optional<double> lastDrawn, double now) {
    // A frame clock of 60 Hz sums to a hair under 1/15 s after four frames.
    constexpr double slack = 1e-6;
    return !lastDrawn || now - *lastDrawn >= waveformMinimumInterval - slack;
}

QString masterSpeakerSymbol(float volume) {
    // Exact comparison: only a stored 0 shows the muted symbol, and any tiny positive volume shows
    // one wave.
    if (volume == 0.0f) return QStringLiteral("speaker.slash.fill");
    if (volume < 0.33f) return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.66f) return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

QString appCountText(long long count) {
    return Format::printf(QStringLiteral("%lld"), static_cast<double>(count)) + QStringLiteral(" app") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace tessaphone::app
