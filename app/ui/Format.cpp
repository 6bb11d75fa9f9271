/*
 * Formats numbers for display with printf patterns of exactly one conversion, always with the C
 * locale's decimal point. printf parses the pattern, rebuilds it with an ll length for integer
 * letters and hands snprintf either the value truncated to a long long or the double itself;
 * percent, duration and gain build on it.
 */
#include "Format.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

namespace tessaphone::app {

namespace {

// The C locale for this thread while it lives; the user's locale is left alone elsewhere.
class CLocaleScope {
public:
    // uselocale changes only the calling thread's locale and returns the one it replaces, which
    // the destructor puts back.
    CLocaleScope() : previous_(::uselocale(cLocale())) {}
    ~CLocaleScope() { ::uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale() {
        static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return locale;
    }
    locale_t previous_;
};

struct Conversion {
    std::string before;
    std::string options;  // flags, width and precision, without '%' and without length or letter
    char letter = 0;
    std::string after;
};

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Finds the one conversion of `format`; false when there is none, more than one, or one this
// formatter does not take.
bool parse(const std::string& format, Conversion& out) {
    bool found = false;
    std::string* text = &out.before;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text->push_back(format[i]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            // A literal percent stays doubled, because the text is fed back into snprintf as part
            // of the pattern.
            text->append("%%");
            ++i;
            continue;
        }
        if (found) return false;
        std::size_t j = i + 1;
        while (j < format.size() && isFlag(format[j])) ++j;
        while (j < format.size() && isDigit(format[j])) ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && isDigit(format[j])) ++j;
        }
        // Flags, width and precision are kept; a '*' or any other character ends them and becomes
        // the letter, which the check below rejects. For "%+.1f dB" the options are "+.1", the
        // letter 'f' and after " dB".
        out.options = format.substr(i + 1, j - i - 1);
        // Any l or ll is dropped here; printf adds ll back for d and i.
        if (format.compare(j, 2, "ll") == 0) j += 2;
        else if (j < format.size() && format[j] == 'l') ++j;
        if (j >= format.size()) return false;
        out.letter = format[j];
        if (std::string("dieEfFgG").find(out.letter) == std::string::npos) return false;
        found = true;
        text = &out.after;
        i = j;
    }
    return found;
}

}  // namespace

QString Format::printf(const QString& format, double value) {
    Conversion conversion;
    if (!parse(format.toStdString(), conversion)) return {};
    const bool integer = conversion.letter == 'd' || conversion.letter == 'i';
    const std::string pattern =
        conversion.before + "%" + conversion.options + (integer ? "ll" : "") + conversion.letter + conversion.after;
    char buffer[256];
    CLocaleScope scope;
    int length = 0;
    if (integer) {
        const double truncated = std::trunc(value);
        const long long whole =
            std::isfinite(truncated) && std::fabs(truncated) < 9.2e18 ? static_cast<long long>(truncated) : 0;
        length = std::snprintf(buffer, sizeof buffer, pattern.c_str(), whole);
    } else {
        length = std::snprintf(buffer, sizeof buffer, pattern.c_str(), value);
    }
    if (length < 0) return {};
    // snprintf reports the full length even when it cut the text at the buffer, so at most 255
    // bytes are read.
    return QString::fromUtf8(buffer, std::min<int>(length, sizeof buffer - 1));
}

// The small bias stops a product just below a whole number from truncating one lower: 0.29 × 100
// is 28.999999999999996 in doubles and still reads 29.
int Format::percent(double value) { return static_cast<int>(std::trunc(value * 100.0 + 0.001)); }

QString Format::duration(double seconds) {
    const long long whole = std::isfinite(seconds) ? static_cast<long long>(std::trunc(seconds)) : 0;
    // 125.7 seconds gives whole 125, printed as "2:05".
    return printf("%d", static_cast<double>(whole / 60)) + ":" + printf("%02d", static_cast<double>(whole % 60));
}

QString Format::gain(double gain) {
    const float stored = static_cast<float>(gain);
    // The gain is compared and converted as a float; below 0.005 it reads as silence, and
    // otherwise 0.5 gives 20 × log10(0.5) ≈ −6.02, shown as "-6.0 dB".
    if (stored < 0.005f) return QStringLiteral("-∞ dB");
    return printf("%+.1f dB", 20.0f * std::log10(stored));
}

}  // namespace tessaphone::app
