#pragma once

#include <optional>
#include <vector>

namespace tessaphone::app {

// Width of the strips pane for `count` strips in a console content `width` wide: 123 per strip
// plus 18 from a floor of 150, capped so that the detail pane keeps at least the smaller of 360
// and 0.45 of the width.
double stripsPaneWidth(double width, int count);

// Index of the loudest channel among `levels` (in channel order): the first keeps its place
// unless a later one is strictly louder, so ties and silence pick the earliest. None when empty.
std::optional<std::size_t> loudestChannel(const std::vector<float>& levels);

}  // namespace tessaphone::app
