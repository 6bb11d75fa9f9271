#pragma once

#include <QVariantList>

#include <vector>

namespace tessaphone::app {

// A QML list of numbers made from the controller's single-precision values, narrowed back to
// exactly those values; an entry that is not a number counts as 0.
std::vector<float> storedFloats(const QVariantList& values);

}  // namespace tessaphone::app
