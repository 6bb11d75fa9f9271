#pragma once

#include <cstddef>
#include <locale.h>
#include <string_view>

namespace tessaphone::engine {

// Small pieces of Unicode handling for names: UTF-8 decoding and the C.UTF-8 locale's character
// classes and case mappings, independent of the process's own locale.
namespace unicode {

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 for a malformed byte (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& out);

// The C.UTF-8 locale; absent (zero) when the C library lacks it, in which case callers keep to ASCII.
locale_t locale();

// Combining marks belong to the letter before them ("e" + U+0301 is "é" written in two parts).
bool isCombiningMark(char32_t c);

}  // namespace unicode

}  // namespace tessaphone::engine
