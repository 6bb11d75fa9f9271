/*
 * Converts a QML list of numbers into a vector of floats, in the same order.
 */
#include "StoredFloats.h"

namespace tessaphone::app {

std::vector<float> storedFloats(const QVariantList& values) {
    std::vector<float> result;
    result.reserve(static_cast<std::size_t>(values.size()));
    for (const QVariant& value : values) result.push_back(static_cast<float>(value.toDouble()));
    return result;
}

}  // namespace tessaphone::app
