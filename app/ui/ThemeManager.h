#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ThemeChoice.h"
#include "ThemePalette.h"

class QJSEngine;
class QQmlEngine;

namespace tessaphone::settings {
class KeyValueStore;
}

namespace tessaphone::app {

// The one theme manager: the persisted theme choice and its palette, and the fixed colours and
// fonts every view shares. QML knows it as the singleton Theme; bindings that read Theme.palette
// or Theme.choice are re-evaluated after every write of the choice.
class ThemeManager final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(QString choice READ choiceRaw WRITE setChoiceRaw NOTIFY choiceChanged)
    Q_PROPERTY(QString choiceLabel READ choiceLabel NOTIFY choiceChanged)
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    Q_PROPERTY(tessaphone::app::ThemePalette palette READ palette NOTIFY choiceChanged)

    // The platform's label and system colours, as the dark appearance shows them.
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor systemRed MEMBER systemRed_ CONSTANT)
    Q_PROPERTY(QColor systemOrange MEMBER systemOrange_ CONSTANT)
    Q_PROPERTY(QColor systemYellow MEMBER systemYellow_ CONSTANT)
    Q_PROPERTY(QColor systemGreen MEMBER systemGreen_ CONSTANT)
    Q_PROPERTY(QColor systemCyan MEMBER systemCyan_ CONSTANT)
    Q_PROPERTY(QColor systemBlue MEMBER systemBlue_ CONSTANT)
    Q_PROPERTY(QColor systemPurple MEMBER systemPurple_ CONSTANT)
    Q_PROPERTY(QColor systemPink MEMBER systemPink_ CONSTANT)
    Q_PROPERTY(QColor systemGray MEMBER systemGray_ CONSTANT)
    // The two window backgrounds, the same in every theme.
    Q_PROPERTY(QColor popoverBackground MEMBER popoverBackground_ CONSTANT)
    Q_PROPERTY(QColor consoleBackground MEMBER consoleBackground_ CONSTANT)
    // The thin translucent backing of the about and onboarding windows: nothing blurs what lies
    // behind a window here, so a dark fill that lets a little through stands in for it.
    Q_PROPERTY(QColor material MEMBER material_ CONSTANT)

    // Fonts: sizes in points, drawn as pixels (font.pixelSize).
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)
    Q_PROPERTY(int largeTitleSize MEMBER largeTitleSize CONSTANT)
    Q_PROPERTY(int titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(int title2Size MEMBER title2Size CONSTANT)
    Q_PROPERTY(int title3Size MEMBER title3Size CONSTANT)
    Q_PROPERTY(int headlineSize MEMBER headlineSize CONSTANT)
    Q_PROPERTY(int bodySize MEMBER bodySize CONSTANT)
    Q_PROPERTY(int calloutSize MEMBER calloutSize CONSTANT)
    Q_PROPERTY(int subheadlineSize MEMBER subheadlineSize CONSTANT)
    Q_PROPERTY(int footnoteSize MEMBER footnoteSize CONSTANT)
    Q_PROPERTY(int captionSize MEMBER captionSize CONSTANT)
    Q_PROPERTY(int caption2Size MEMBER caption2Size CONSTANT)

public:
    static constexpr const char* choiceKey = "com.quillmere.tessaphone.themeChoice";

    static constexpr int largeTitleSize = 26;
    static constexpr int titleSize = 22;
    static constexpr int title2Size = 17;
    static constexpr int title3Size = 15;
    static constexpr int headlineSize = 13;
    static constexpr int bodySize = 13;
    static constexpr int calloutSize = 12;
    static constexpr int subheadlineSize = 11;
    static constexpr int footnoteSize = 10;
    static constexpr int captionSize = 10;
    static constexpr int caption2Size = 10;

    // The process's manager. Created on first use, never destroyed.
    static ThemeManager& shared();
    // The QML singleton: the shared manager.
    static ThemeManager* create(QQmlEngine*, QJSEngine*);

    // A manager on a store of its own (tests).
    explicit ThemeManager(std::shared_ptr<settings::KeyValueStore> store, QObject* parent = nullptr);

    // The store the choice lives in, read once more: the program gives the user's settings before
    // any view reads the theme. Without a store the choice is kept in memory alone.
    void useStore(std::shared_ptr<settings::KeyValueStore> store);

    // Read from the store once and kept: views ask at every frame, and a read of the settings
    // goes to the file system. A missing or unknown value is classic.
    ThemeChoice choice() const;
    // Stores the raw value, then tells every observer, even when the value did not change.
    void setChoice(ThemeChoice choice);
    const ThemePalette& palette() const;

    QString choiceRaw() const { return rawValue(choice()); }
    // Unknown raw values are ignored.
    void setChoiceRaw(const QString& raw);
    QString choiceLabel() const { return displayName(choice()); }
    QStringList choices() const { return allThemeChoiceRawValues(); }
    // The label of a raw value ("Classic" for "classic"); empty for an unknown one.
    Q_INVOKABLE QString label(const QString& raw) const;

    // The colour a read-out's tone names: a property of `palette` ("accent"), else one of this
    // manager's ("systemRed"), with its alpha scaled by `opacity`; invalid for an unknown name.
    // Views pass Theme.palette so that a binding follows a theme change.
    Q_INVOKABLE QColor toneColor(const QString& tone, double opacity, const ThemePalette& palette) const;

    QColor primary() const { return QColor::fromRgbF(1, 1, 1, 0.85f); }
    QColor secondary() const { return QColor::fromRgbF(1, 1, 1, 0.55f); }
    QString fontFamily() const;
    QString monospaceFamily() const;

signals:
    void choiceChanged();

private:
    ThemeManager() = default;

    std::shared_ptr<settings::KeyValueStore> store_;
    // The choice as last read from or written to `readFrom_`.
    mutable std::weak_ptr<settings::KeyValueStore> readFrom_;
    mutable ThemeChoice choice_ = ThemeChoice::classic;
    QColor systemRed_{255, 69, 58};
    QColor systemOrange_{255, 159, 10};
    QColor systemYellow_{255, 214, 10};
    QColor systemGreen_{48, 209, 88};
    QColor systemCyan_{100, 210, 255};
    QColor systemBlue_{10, 132, 255};
    QColor systemPurple_{191, 90, 242};
    QColor systemPink_{255, 55, 95};
    QColor systemGray_{152, 152, 157};
    QColor popoverBackground_ = QColor::fromRgbF(0.11f, 0.11f, 0.12f);
    QColor consoleBackground_ = QColor::fromRgbF(0.05f, 0.05f, 0.07f);
    QColor material_ = QColor::fromRgbF(0.12f, 0.12f, 0.13f, 0.82f);
};

}  // namespace tessaphone::app
