/*
 * Backs the application row's QML with text, colour and rule functions, most of them thin wrappers
 * over free functions from the included rule headers and the dsp EQ types. Rules yield RowTint
 * values that name() turns into palette field names, which QML hands back to tintColor to get a
 * colour from the theme. Compressor presets arrive as QML maps and are decoded with
 * compressorFromVariant: one that fails reads as off with zero bands, and an edit to it returns an
 * undefined variant. Percent texts share wholePercent, so the visible readout and the spoken value
 * are formatted alike.
 */
#include "AppRowRules.h"

#include <QHash>

#include <cmath>
#include <optional>

#include "BalanceLine.h"
#include "BandGain.h"
#include "CompressorRow.h"
#include "StoredFloats.h"
#include "VolumeLine.h"
#include "control/CompressorVariant.h"
#include "dsp/EQBand.h"
#include "dsp/EQPreset.h"
#include "ui/Format.h"

namespace tessaphone::app {

namespace {

// tintName's text is copied with its explicit size, not read up to a terminator.
QString name(RowTint tint) {
    const auto text = tintName(tint);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Format::percent converts the fraction to the integer that %lld prints, with no percent sign
// added here.
QString wholePercent(float fraction) { return Format::printf(QStringLiteral("%lld"), Format::percent(fraction)); }

// The ratio slider's unit; every other unit is decibels, written with a sign.
bool isRatioUnit(const QString& unit) { return unit == QStringLiteral(":1"); }

}  // namespace

// Only the alpha changes; an alpha of 0.8 at opacity 0.75 gives 0.6.
QColor AppRowRules::faded(const QColor& color, double opacity) const {
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

QColor AppRowRules::tintColor(const ThemePalette& palette, const QString& name, const QColor& neutral) const {
    // Built once, on the first call; maps each tint name QML may pass to a ThemePalette member.
    // Any other name, "neutral" included, returns the caller's `neutral` colour.
    static const QHash<QString, QColor ThemePalette::*> fields{
        {QStringLiteral("red"), &ThemePalette::red},
        {QStringLiteral("boostAmber"), &ThemePalette::boostAmber},
        {QStringLiteral("warmOrange"), &ThemePalette::warmOrange},
        {QStringLiteral("accent"), &ThemePalette::accent},
        {QStringLiteral("green"), &ThemePalette::green},
        {QStringLiteral("blue"), &ThemePalette::blue},
        {QStringLiteral("purple"), &ThemePalette::purple},
    };
    const auto field = fields.find(name);
    return field == fields.end() ? neutral : palette.*(field.value());
}

QString AppRowRules::currentDeviceName(const QVariantList& devices, const QVariant& currentUID,
                                       const QString& defaultUID) const {
    // Returns the name of the first device whose uid matches, or nullopt when none does.
    const auto nameOf = [&devices](const QString& uid) -> std::optional<QString> {
        for (const QVariant& device : devices) {
            const QVariantMap fields = device.toMap();
            if (fields.value(QStringLiteral("uid")).toString() == uid)
                return fields.value(QStringLiteral("name")).toString();
        }
        return std::nullopt;
    };
    // A null or undefined currentUID means the app follows the default, so only the default is
    // looked up; a current uid missing from the list also falls through to the default's name.
    if (currentUID.isValid() && !currentUID.isNull()) {
        if (auto name = nameOf(currentUID.toString())) return *name;
    }
    if (auto name = nameOf(defaultUID)) return *name;
    // Reached when neither uid is in `devices`, for example when the list is empty.
    return QStringLiteral("System Default");
}

QString AppRowRules::volumeTint(float volume) const { return name(app::volumeTint(volume)); }

bool AppRowRules::isBoosted(float volume) const { return app::isBoosted(volume); }

QString AppRowRules::volumePercentText(float volume) const { return wholePercent(volume) + QStringLiteral("%"); }

QString AppRowRules::volumeAccessibilityValue(float volume) const {
    QString text = wholePercent(volume) + QStringLiteral(" percent");
    // The boosted suffix is spoken only; volumePercentText shows the number alone.
    if (app::isBoosted(volume)) text += QStringLiteral(", boosted");
    return text;
}

bool AppRowRules::balanceShowsReadout(float balance) const { return app::balanceShowsReadout(balance); }

QString AppRowRules::balanceReadout(float balance) const {
    // The two tests use > and <, so at exactly ±0.05 the readout is empty while
    // balanceAccessibilityValue speaks a percentage instead of "Center".
    if (!app::balanceShowsReadout(balance)) return {};
    // Magnitude and side are formatted apart, the side chosen by balanceIsRight, so 0 reads as
    // Right wherever a number is shown.
    return wholePercent(std::fabs(balance)) +
           (balanceIsRight(balance) ? QStringLiteral("% Right") : QStringLiteral("% Left"));
}

QString AppRowRules::balanceAccessibilityValue(float balance) const {
    if (balanceIsCentre(balance)) return QStringLiteral("Center");
    return wholePercent(std::fabs(balance)) +
           (balanceIsRight(balance) ? QStringLiteral(" percent right") : QStringLiteral(" percent left"));
}

QString AppRowRules::balanceSliderTint(float balance) const { return name(app::balanceSliderTint(balance)); }

QString AppRowRules::balanceLeftTint(float balance) const { return name(balanceLeftLetterTint(balance)); }

QString AppRowRules::balanceRightTint(float balance) const { return name(balanceRightLetterTint(balance)); }

QString AppRowRules::gateThresholdText(float threshold) const {
    // The float goes to Format::printf with %lld, which does the conversion to a whole number.
    return Format::printf(QStringLiteral("%lld"), threshold) + QStringLiteral("dB");
}

QString AppRowRules::gateThresholdAccessibilityValue(float threshold) const {
    return Format::printf(QStringLiteral("%lld"), threshold) + QStringLiteral(" decibels");
}

bool AppRowRules::eqIsFlat(const QVariantList& gains) const {
    // Exactly ±0.05 dB already counts as set, though the curve leaves such a band out.
    return dsp::EQPreset(storedFloats(gains)).isFlat();
}

QString AppRowRules::eqGainColor(float gain) const { return name(app::eqGainColor(gain)); }

bool AppRowRules::bandIsActive(float gain) const { return app::bandIsActive(gain); }

bool AppRowRules::gainTextIsNeutral(float gain) const { return app::gainTextIsNeutral(gain); }

// %+.0f rounds to a whole decibel and always prints a sign: 3.4 gives "+3" and -0.4 gives "-0".
QString AppRowRules::signedGainText(float gain) const { return Format::printf(QStringLiteral("%+.0f"), gain); }

QString AppRowRules::gainValueText(float gain) const {
    // Below 0.05 dB in magnitude the label is a plain "0", never "+0" or "-0"; from 0.05 up to 0.5
    // it still reads "+0" or "-0".
    return gainReadsZero(gain) ? QStringLiteral("0") : signedGainText(gain);
}

QString AppRowRules::gainAccessibilityValue(float gain) const { return signedGainText(gain) + QStringLiteral(" decibels"); }

double AppRowRules::knobY(float gain, double height) const { return app::knobY(gain, height); }

bool AppRowRules::bandShowsFill(float gain, double height) const { return app::bandShowsFill(gain, height); }

// The gain is widened to double for QML; with no height the result is an invalid QVariant, which
// QML sees as undefined rather than null.
QVariant AppRowRules::gainForDrag(double y, double height) const {
    const auto gain = app::gainForDrag(y, height);
    return gain ? QVariant(static_cast<double>(*gain)) : QVariant();
}

// Ratio values print as "4:1"; any other unit gets a signed whole number then the unit, so -20
// with "dB" gives "-20dB".
QString AppRowRules::compressorValueText(float value, const QString& unit) const {
    if (isRatioUnit(unit)) return Format::printf(QStringLiteral("%.0f:1"), value);
    return Format::printf(QStringLiteral("%+.0f"), value) + unit;
}

QString AppRowRules::compressorAccessibilityValue(float value, const QString& unit) const {
    // Spoken forms say "to 1" for the ratio and put a space before any other unit.
    if (isRatioUnit(unit)) return Format::printf(QStringLiteral("%.0f to 1"), value);
    return Format::printf(QStringLiteral("%+.0f "), value) + unit;
}

// storedFloats converts the QML list before the band's reduction is picked.
double AppRowRules::gainReductionFor(const QVariantList& reductions, int band) const {
    return app::gainReductionFor(storedFloats(reductions), band);
}

double AppRowRules::gainReductionFraction(float reduction) const { return app::gainReductionFraction(reduction); }

QString AppRowRules::gainReductionTint(float reduction) const { return name(app::gainReductionTint(reduction)); }

}  // namespace tessaphone::app

namespace tessaphone::app {

// Each label in kEQLabels is copied by its explicit size; the list is rebuilt on every read
// although the property is CONSTANT.
QStringList AppRowRules::bandLabels() const {
    QStringList labels;
    for (auto label : dsp::kEQLabels)
        labels.append(QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())));
    return labels;
}

bool AppRowRules::compressorIsOff(const QVariantMap& preset) const {
    const auto value = control::compressorFromVariant(preset);
    return !value || value->isOff();
}

int AppRowRules::compressorBandCount(const QVariantMap& preset) const {
    const auto value = control::compressorFromVariant(preset);
    // A preset that does not decode shows zero bands.
    return value ? compressorBandsShown(*value) : 0;
}

// Returns undefined when the preset does not decode, when the field name is none of the three, or
// when app::withCompressorField gives nothing back; otherwise the re-encoded changed preset.
QVariant AppRowRules::withCompressorField(const QVariantMap& preset, int band, const QString& field, float value) const {
    const auto current = control::compressorFromVariant(preset);
    if (!current) return {};
    CompressorField which;
    if (field == QStringLiteral("threshold")) which = CompressorField::threshold;
    else if (field == QStringLiteral("ratio")) which = CompressorField::ratio;
    else if (field == QStringLiteral("makeupGain")) which = CompressorField::makeupGain;
    else return {};
    const auto changed = app::withCompressorField(*current, band, which, value);
    return changed ? QVariant(control::compressorToVariant(*changed)) : QVariant();
}

}  // namespace tessaphone::app
