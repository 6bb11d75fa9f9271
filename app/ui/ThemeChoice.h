#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaphone::app {

// The user's colour theme, stored by its raw value; the order of allCases() is the order in
// which the popover's theme button cycles.
enum class ThemeChoice { classic, quillmere };

// "classic", "quillmere".
QString rawValue(ThemeChoice choice);
// "Classic", "Quillmere".
QString displayName(ThemeChoice choice);
// The choice whose raw value is exactly `raw` (case included); none for any other string.
std::optional<ThemeChoice> themeChoiceFromRaw(const QString& raw);
QStringList allThemeChoiceRawValues();

}  // namespace tessaphone::app
