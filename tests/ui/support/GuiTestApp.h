#pragma once

#include <QGuiApplication>

namespace tessaphone::app::testing {

// The one QGuiApplication of a test program (offscreen platform), with Adwaita as the fallback
// icon theme; created on first use.
QGuiApplication& guiTestApp();

}  // namespace tessaphone::app::testing
