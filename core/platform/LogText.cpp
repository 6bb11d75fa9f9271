/*
 * Formats log messages and escapes outside text. formatLogText walks the printf format itself and
 * copies literal text to both outputs. It rebuilds each conversion as a standalone directive,
 * which convert renders with snprintf. Only %s and %c results pass through escapeLogText on their
 * way into the line. escapeLogText decodes UTF-8 one sequence at a time and writes controls,
 * format characters and undecodable bytes as backslash escapes.
 */
#include "platform/LogText.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tessaphone::platform {

namespace {

// The code point of the UTF-8 sequence at `at` and its length; nothing for a malformed one.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return std::make_pair(char32_t(lead), std::size_t(1));
    // Continuation bytes 0x80–0xBF and the overlong leads 0xC0–0xC1 get length 0. Leads 0xF5–0xFF
    // land in the 3 branch and are rejected by the `lead > 0xF4` test below.
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    // The lead keeps its payload bits only. For example, E2 80 AE: 0xE2 & 0x0F = 0x2, then
    // (0x2<<6)|0x00 = 0x80, then (0x80<<6)|0x2E = 0x202E.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // This rejects overlong forms, such as E0 80 80 decoding to 0, which is below 0x800. It also
    // rejects values past U+10FFFF and UTF-16 surrogates.
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::make_pair(code, length);
}

// Unicode format characters (general category Cf) and the line and paragraph separators.
bool isFormatCharacter(char32_t c) {
    return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x890 || c == 0x891 ||
           c == 0x8E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

void appendEscape(std::string& out, const char* form, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, form, value);
    out += text;
}

// One conversion of `directive` (a complete printf conversion such as "%-8.3s") with its argument
// taken from `args`, appended to both forms.
void convert(const std::string& directive, char conversion, const std::string& length, va_list& args, LogText& out,
             bool last) {
    // The first snprintf measures the output and the second writes it. The extra byte is room for
    // the terminator. A zero-length result, as from "%s" with "", yields an empty string.
    auto append = [&](auto value) {
        int size = std::snprintf(nullptr, 0, directive.c_str(), value);
        if (size <= 0) return std::string();
        std::string text(std::size_t(size), '\0');
        std::snprintf(text.data(), text.size() + 1, directive.c_str(), value);
        return text;
    };
    std::string plain;
    switch (conversion) {
    case 's': {
        const char* value = va_arg(args, const char*);
        // A null pointer is shown as "(null)" rather than passed to snprintf.
        plain = append(value ? value : "(null)");
        std::string_view shown = plain;
        // Only a %s that ends the whole format has its trailing newlines dropped, and only from
        // the line. info("%s", "done\n") gives the message "done\n" and the line "done".
        if (last) {
            while (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
        }
        out.message += plain;
        out.line += escapeLogText(shown);
        return;
    }
    case 'c': {
        plain = append(va_arg(args, int));
        out.message += plain;
        // A %c character is escaped too, so a '\n' argument shows as "\n" in the line.
        out.line += escapeLogText(plain);
        return;
    }
    case 'd':
    case 'i':
        // The length modifier decides the type va_arg reads, and must match what the caller
        // passed. "h" and "hh" fall to int, which is what those arguments are promoted to.
        if (length == "ll" || length == "j") plain = append(va_arg(args, long long));
        else if (length == "l" || length == "z" || length == "t") plain = append(va_arg(args, long));
        else plain = append(va_arg(args, int));
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (length == "ll" || length == "j") plain = append(va_arg(args, unsigned long long));
        else if (length == "l" || length == "z" || length == "t") plain = append(va_arg(args, unsigned long));
        else plain = append(va_arg(args, unsigned));
        break;
    case 'p': plain = append(va_arg(args, void*)); break;
    // The remaining accepted conversions are e E f F g G a A, read as double, or as long double
    // with "L".
    default:
        if (length == "L") plain = append(va_arg(args, long double));
        else plain = append(va_arg(args, double));
        break;
    }
    // Numbers and pointers contain no control characters, so they go unescaped into both forms.
    out.message += plain;
    out.line += plain;
}

}  // namespace

std::string escapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto decoded = decodeUtf8(text, at);
        // An undecodable byte is escaped alone and the scan resumes at the next byte. A lone 0xFF
        // becomes "\xff".
        if (!decoded) {
            appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        auto [code, length] = *decoded;
        if (code == '\\') {
            out += "\\\\";
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || code == 0x7F) {
            appendEscape(out, "\\x%02x", unsigned(code));
        } else if ((code >= 0x80 && code <= 0x9F) || isFormatCharacter(code)) {
            // Code points above the Basic Multilingual Plane need eight hex digits: U+E0001
            // becomes "\U000e0001".
            appendEscape(out, code > 0xFFFF ? "\\U%08x" : "\\u%04x", unsigned(code));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

LogText formatLogText(const char* format, va_list args) {
    LogText out;
    va_list rest;
    // All conversions and `*` widths read from this one local copy, which convert advances by
    // reference, so arguments are consumed in format order.
    va_copy(rest, args);
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* next = p;
            while (*next && *next != '%') ++next;
            out.message.append(p, next);
            out.line.append(p, next);
            p = next;
            continue;
        }
        if (p[1] == '%') {
            out.message += '%';
            out.line += '%';
            p += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion, with * taken from the arguments.
        std::string directive = "%";
        const char* q = p + 1;
        while (*q && std::string_view("-+ #0'").find(*q) != std::string_view::npos) directive += *q++;
        auto number = [&] {
            if (*q == '*') {
                // A `*` width or precision takes its int from the arguments and writes it into the
                // directive. "%*d" with 5 and 42 becomes "%5d".
                directive += std::to_string(va_arg(rest, int));
                ++q;
            }
            while (*q >= '0' && *q <= '9') directive += *q++;
        };
        number();
        if (*q == '.') {
            directive += *q++;
            number();
        }
        std::string length;
        while (*q && std::string_view("hljztLq").find(*q) != std::string_view::npos) length += *q++;
        const char conversion = *q;
        if (!conversion || std::string_view("diouxXeEfFgGaAcsp").find(conversion) == std::string_view::npos) {
            // Not a conversion we pass on (%n among them): shown as written.
            out.message.append(p, q);
            out.line.append(p, q);
            p = q;
            continue;
        }
        directive += length;
        directive += conversion;
        ++q;
        // The last flag is set when nothing follows this conversion in the format.
        convert(directive, conversion, length, rest, out, *q == '\0');
        p = q;
    }
    va_end(rest);
    return out;
}

}  // namespace tessaphone::platform
