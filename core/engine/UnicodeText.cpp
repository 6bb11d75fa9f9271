/*
 * Decodes single UTF-8 sequences with strict validation, caches one C.UTF-8 locale object, and
 * tests code points against a fixed set of combining-mark ranges.
 */
#include "engine/UnicodeText.h"

namespace tessaphone::engine::unicode {

// Requires i < text.size(). Example: bytes C3 A9 give length 2 and value 0x03, then (0x03 << 6) |
// 0x29 = 0xE9, so out is U+00E9 and 2 is returned.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}

locale_t locale() {
    // Created once, on the first call and thread-safely; a failed creation (zero) is cached as
    // well and never retried.
    static const locale_t unicodeLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return unicodeLocale;
}

bool isCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace tessaphone::engine::unicode
