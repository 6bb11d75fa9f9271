/*
 * Checks the log text formatter, which turns a printf-style format and its arguments into two
 * strings: `message`, the formatted text as written, and `line`, the same text with control,
 * invisible, direction-changing and non-UTF-8 characters escaped so that one entry cannot look
 * like several or reorder what is shown. A local helper forwards variadic arguments to
 * formatLogText, and the last test checks that the Log facade hands both forms to its sink.
 */
#include "platform/Log.h"
#include "platform/LogText.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tessaphone::platform;

namespace {

// The printf format attribute makes the compiler check each call's arguments against its format
// string, as it would for printf itself.
LogText format(const char* format, ...) __attribute__((format(printf, 1, 2)));
LogText format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogText text = formatLogText(format, args);
    va_end(args);
    return text;
}

struct EscapeCase {
    const char* what;
    std::string name;
    std::string shown;
};

TEST(LogText, EscapesEveryCharacterThatCouldForgeOrReorderALine) {
    const std::vector<EscapeCase> cases = {
        {"plain text and emoji stay", "Firefox 🎧 Émile", "Firefox 🎧 Émile"},
        {"a newline and a fake prefix", "x\n[error] viewModel: fake", "x\\n[error] viewModel: fake"},
        {"carriage return", "a\rb", "a\\rb"},
        {"tab", "a\tb", "a\\tb"},
        {"escape sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"delete", "a\x7f", "a\\x7f"},
        {"C1 control (next line)", "a\u0085b", "a\\u0085b"},
        {"right-to-left override", "abc\u202Egpj.exe", "abc\\u202egpj.exe"},
        {"right-to-left isolate", "\u2067x\u2069", "\\u2067x\\u2069"},
        {"zero width joiner", "a\u200Db", "a\\u200db"},
        {"line separator", "a\u2028b", "a\\u2028b"},
        {"byte order mark", "\uFEFFname", "\\ufeffname"},
        {"tag character", "a\U000E0041", "a\\U000e0041"},
        {"bytes that are not UTF-8", "a\xff\xc3(", "a\\xff\\xc3("},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a backslash stays unambiguous", "C:\\n", "C:\\\\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeLogText(c.name), c.shown) << c.what;
        // Each name also goes through %s inside a longer format, so escaping must apply to
        // argument text, not only to whole strings passed to escapeLogText.
        LogText text = format("Tapped %s (PID %d)", c.name.c_str(), 42);
        EXPECT_EQ(text.line, "Tapped " + c.shown + " (PID 42)") << c.what;
        // Only `line` is escaped; `message` keeps the raw bytes, newlines and all.
        EXPECT_EQ(text.message, "Tapped " + c.name + " (PID 42)") << c.what << ": the journal keeps the message";
    }
}

TEST(LogText, FormatsEveryConversionAsPrintfDoes) {
    char expected[256];
    // The expected text comes from the C library's snprintf with identical arguments, covering
    // width, left alignment, precision, `*` width and precision arguments, size modifiers and a
    // literal percent.
    std::snprintf(expected, sizeof expected, "%5d|%-4s|%.2f|%zu|%lld|%x|%c|%%|%*d|%.*s|%u", -7, "ab", 3.14159,
                  std::size_t(12), -9ll, 255u, 'q', 6, 3, 2, "xyz", 4000000000u);
    LogText text = format("%5d|%-4s|%.2f|%zu|%lld|%x|%c|%%|%*d|%.*s|%u", -7, "ab", 3.14159, std::size_t(12), -9ll, 255u,
                          'q', 6, 3, 2, "xyz", 4000000000u);
    EXPECT_EQ(text.message, expected);
    EXPECT_EQ(text.line, expected);
}

TEST(LogText, ANewlineEndingTheMessageIsLeftOutOfTheLineOnly) {
    LogText text = format("%s", "🔬 rates: agg=48000.0Hz\n");
    EXPECT_EQ(text.message, "🔬 rates: agg=48000.0Hz\n");
    EXPECT_EQ(text.line, "🔬 rates: agg=48000.0Hz");
    // A newline anywhere but at the very end is escaped like any other control character.
    EXPECT_EQ(format("%s and more", "a\n").line, "a\\n and more") << "only at the very end";
}

TEST(LogText, TheLogFacadeHandsBothFormsToItsSink) {
    // The capture collects records for the duration of this scope, so the one info call below must
    // produce exactly one record.
    ScopedLogCapture capture;
    Log("viewModel").info("Restored settings for '%s'", "x\n[error] viewModel: forged");
    auto records = capture.sink().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Restored settings for 'x\n[error] viewModel: forged'");
    EXPECT_EQ(records[0].line, "Restored settings for 'x\\n[error] viewModel: forged'");
}

}  // namespace
