/*
 * Keeps one theme manager for the whole process and hands that same instance to QML through
 * create. The choice is cached in choice_ and read from the store again only when store_ is a
 * different object from the one last read or written. setChoice writes the store and the cache
 * together, then emits choiceChanged so that bindings on choice, choiceLabel and palette
 * re-evaluate. toneColor looks a name up among the palette gadget's properties first, then among
 * this object's own properties, and then scales the colour's alpha.
 */
#include "ThemeManager.h"

#include "settings/KeyValueStore.h"

#include <QFontDatabase>
#include <QMetaProperty>
#include <QQmlEngine>

#include <algorithm>

namespace tessaphone::app {

ThemeManager& ThemeManager::shared() {
    // Allocated with new and never deleted, so the pointer given to QML stays valid until the
    // process ends.
    static ThemeManager* manager = new ThemeManager();
    return *manager;
}

ThemeManager* ThemeManager::create(QQmlEngine*, QJSEngine*) {
    // CppOwnership stops the QML engine from deleting the shared manager when it drops the
    // singleton, which would leave shared() returning a dead object.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

ThemeManager::ThemeManager(std::shared_ptr<settings::KeyValueStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

void ThemeManager::useStore(std::shared_ptr<settings::KeyValueStore> store) {
    store_ = std::move(store);
    // Resetting forces the next choice() to read the store, even when the same store object is
    // passed in again.
    readFrom_.reset();
    // choice() returns choice_ unread when there is no store, so this makes a store-less manager
    // start from classic.
    if (!store_) choice_ = ThemeChoice::classic;
    emit choiceChanged();
}

ThemeChoice ThemeManager::choice() const {
    // The store last read, still alive, holds nothing new: only this manager writes the choice.
    if (!store_ || readFrom_.lock() == store_) return choice_;
    const auto stored = store_->data(choiceKey);
    // A stored value that is not an exact raw value, such as "Classic", falls back to classic just
    // as a missing one does.
    choice_ =
        stored ? themeChoiceFromRaw(QString::fromStdString(*stored)).value_or(ThemeChoice::classic) : ThemeChoice::classic;
    readFrom_ = store_;
    return choice_;
}

void ThemeManager::setChoice(ThemeChoice choice) {
    if (store_) store_->setData(choiceKey, rawValue(choice).toStdString());
    choice_ = choice;
    // Marks the cache as matching store_, so the next choice() call does not read the store again.
    readFrom_ = store_;
    emit choiceChanged();
}

void ThemeManager::setChoiceRaw(const QString& raw) {
    if (auto choice = themeChoiceFromRaw(raw)) setChoice(*choice);
}

const ThemePalette& ThemeManager::palette() const {
    return choice() == ThemeChoice::quillmere ? ThemePalette::quillmere() : ThemePalette::classic();
}

QString ThemeManager::label(const QString& raw) const {
    const auto choice = themeChoiceFromRaw(raw);
    return choice ? displayName(*choice) : QString();
}

QColor ThemeManager::toneColor(const QString& tone, double opacity, const ThemePalette& palette) const {
    const QByteArray name = tone.toLatin1();
    QColor colour;
    // "accent" is found on ThemePalette; "systemRed" is not, so it is read through
    // QObject::property from this manager's Q_PROPERTY.
    const int index = ThemePalette::staticMetaObject.indexOfProperty(name.constData());
    if (index >= 0) {
        colour = ThemePalette::staticMetaObject.property(index).readOnGadget(&palette).value<QColor>();
    } else {
        colour = property(name.constData()).value<QColor>();
    }
    // An unknown name yields an invalid QVariant and so an invalid QColor, which is returned
    // unscaled.
    if (!colour.isValid()) return colour;
    // For example, accentGlow with alpha 0.18 at opacity 0.5 gives 0.09, and opacity 2 on an
    // opaque colour clamps to 1.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QString ThemeManager::fontFamily() const { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

QString ThemeManager::monospaceFamily() const { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

}  // namespace tessaphone::app
