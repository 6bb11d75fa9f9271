#pragma once

#include <QVariant>

#include <cstddef>

namespace tessaphone::control {

// "None" as QML sees it: null (an empty QVariant reads as undefined there).
inline QVariant qmlNull() { return QVariant::fromValue(nullptr); }

}  // namespace tessaphone::control
