/*
 * Maps each theme choice to a stored raw string and to a displayed name, and maps raw strings
 * back. Any choice other than quillmere is treated as classic.
 */
#include "ThemeChoice.h"

namespace tessaphone::app {

QString rawValue(ThemeChoice choice) {
    return choice == ThemeChoice::quillmere ? QStringLiteral("quillmere") : QStringLiteral("classic");
}

QString displayName(ThemeChoice choice) {
    return choice == ThemeChoice::quillmere ? QStringLiteral("Quillmere") : QStringLiteral("Classic");
}

std::optional<ThemeChoice> themeChoiceFromRaw(const QString& raw) {
    // The match is case-sensitive; an unknown or empty string gives no choice.
    for (ThemeChoice choice : {ThemeChoice::classic, ThemeChoice::quillmere})
        if (raw == rawValue(choice)) return choice;
    return std::nullopt;
}

QStringList allThemeChoiceRawValues() { return {rawValue(ThemeChoice::classic), rawValue(ThemeChoice::quillmere)}; }

}  // namespace tessaphone::app
