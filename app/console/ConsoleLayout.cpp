/*
 * Two layout helpers for the console: the width of the strips pane and the index of the loudest
 * channel.
 */
#include "ConsoleLayout.h"

#include <algorithm>

namespace tessaphone::app {

double stripsPaneWidth(double width, int count) {
    // For example, width 1000 gives a cap of max(550, 640) = 640, and 6 strips want 756, so the
    // result is 640.
    const double cap = std::max(0.55 * width, width - 360.0);
    const double wanted = std::max(150.0, 123.0 * count + 18.0);
    return std::min(cap, wanted);
}

std::optional<std::size_t> loudestChannel(const std::vector<float>& levels) {
    if (levels.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > levels[best]) best = i;
    return best;
}

}  // namespace tessaphone::app
