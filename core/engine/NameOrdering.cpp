#include "engine/NameOrdering.h"

#include "engine/UnicodeText.h"

#include <string>
#include <wctype.h>

namespace tessaphone::engine {

namespace {

// Malformed bytes sort after every code point and never equal one.
constexpr char32_t kMalformedBase = 0x110000;

char32_t caseFolded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const locale_t locale = unicode::locale();
    if (locale == locale_t{} || c >= kMalformedBase) return c;
    // Through the upper case first, so that letters with more than one lower form (final sigma)
    // fold together.
    const auto upper = towupper_l(static_cast<wint_t>(c), locale);
    return static_cast<char32_t>(towlower_l(upper, locale));
}

// The base letter of a lower-case Latin letter with a canonical accent (U+00C0 to U+017F), else
// the letter itself: "é" sorts with "e".
char32_t baseLetter(char32_t c) {
    static constexpr std::string_view kLatinBases =
        "aaaaaa.ceeeeiiii.nooooo..uuuuy.."
        "aaaaaa.ceeeeiiii.nooooo..uuuuy.y"
        "aaaaaaccccccccdd..eeeeeeeeeegggg"
        "gggghh..iiiiiiiii...jjkk.llllll."
        "...nnnnnn...oooooo..rrrrrrssssss"
        "sstttt..uuuuuuuuuuuuwwyyyzzzzzz.";
    if (c < 0xC0 || c >= 0xC0 + kLatinBases.size()) return c;
    const char base = kLatinBases[c - 0xC0];
    return base == '.' ? c : static_cast<char32_t>(base);
}

// The explicit direction controls (embeddings, overrides, isolates): the views drop them from a
// name they show, so the order goes by the letters a user sees.
bool isDirectionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Two sort keys: the primary one without case, accents and direction controls, the secondary one
// without case.
struct FoldedName {
    std::u32string primary;
    std::u32string secondary;
};

FoldedName folded(std::string_view text) {
    FoldedName name;
    name.primary.reserve(text.size());
    name.secondary.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = unicode::decodeUtf8(text, i, c);
        if (length == 0) {
            c = kMalformedBase + static_cast<unsigned char>(text[i]);
            length = 1;
        }
        i += length;
        c = caseFolded(c);
        name.secondary.push_back(c);
        if (!unicode::isCombiningMark(c) && !isDirectionControl(c)) name.primary.push_back(baseLetter(c));
    }
    return name;
}

}  // namespace

bool caseInsensitiveLess(std::string_view a, std::string_view b) {
    const FoldedName x = folded(a);
    const FoldedName y = folded(b);
    if (x.primary != y.primary) return x.primary < y.primary;
    return x.secondary < y.secondary;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) { return caseInsensitiveKey(a) == caseInsensitiveKey(b); }

std::u32string caseInsensitiveKey(std::string_view name) { return folded(name).secondary; }

}  // namespace tessaphone::engine
