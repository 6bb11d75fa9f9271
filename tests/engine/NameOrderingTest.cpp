/*
 * Tests the name comparison used for sorting, caseInsensitiveLess and caseInsensitiveEqual,
 * against names written in Latin, Greek and Cyrillic. The tests cover case folding, accents,
 * direction marks and malformed bytes. Most checks run a pair in both orders. Expecting exactly
 * one order to be true shows the names differ. Expecting neither shows they tie, which is what a
 * strict weak ordering for std::sort needs.
 */
#include "engine/NameOrdering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessaphone::engine;

namespace {

// A pair of names compared both ways; the stream operator below lets SCOPED_TRACE print a failing
// pair in the test output.
struct Pair {
    std::string a, b;
};

std::ostream& operator<<(std::ostream& out, const Pair& p) { return out << '"' << p.a << "\" / \"" << p.b << '"'; }

}  // namespace

TEST(NameOrdering, SortsTheWayAUserReadsNames) {
    // Each name belongs before the next.
    const std::vector<std::string> expected = {
        "airpods",  "AirPods Pro", "Emile", "Émile", "émilie",     "Ölberg", "Olive",
        "Speakers", "usb DAC",     "Zeta",  "Ωmega", "ωmegaphone", "Яблоко",
    };
    // Writing the bound as i + 1 < size() rather than i < size() - 1 keeps an empty list from
    // wrapping the unsigned subtraction.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        SCOPED_TRACE(expected[i] + " < " + expected[i + 1]);
        EXPECT_TRUE(caseInsensitiveLess(expected[i], expected[i + 1]));
        EXPECT_FALSE(caseInsensitiveLess(expected[i + 1], expected[i]));
    }
    // Reversing the 13 names and then rotating the first five to the back gives an input that is
    // neither sorted nor a plain reversal; the sort only rebuilds the expected order if the
    // comparator is consistent across all pairs.
    std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), caseInsensitiveLess);
    EXPECT_EQ(shuffled, expected);
}

// A name that starts with a direction control (a right-to-left override) is shown without it, and
// sorts where its letters put it, not after every letter; it still differs from the plain name.
TEST(NameOrdering, DirectionControlsTheViewsDropDoNotMoveANameInTheOrder) {
    // Both marked names sort by their letters: the override-prefixed name lands between Chat and
    // Firefox, and the name wrapped in isolate marks lands between Firefox and Zoom.
    const std::vector<std::string> expected = {"Chat", "\u202Eevil.exe", "Firefox", "\u2068Music\u2069", "Zoom"};
    std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
    std::sort(shuffled.begin(), shuffled.end(), caseInsensitiveLess);
    EXPECT_EQ(shuffled, expected);
    EXPECT_FALSE(caseInsensitiveEqual("\u202Eevil.exe", "evil.exe"));
    // The mark is dropped for placement only: exactly one of the two orders holds, so the marked
    // name and the plain name never tie.
    EXPECT_NE(caseInsensitiveLess("\u202Eevil.exe", "evil.exe"), caseInsensitiveLess("evil.exe", "\u202Eevil.exe"));
}

TEST(NameOrdering, NamesThatDifferOnlyInCaseAreEqualAndNeitherSortsFirst) {
    // The empty pair checks that two empty names count as equal, with neither sorting first.
    const std::vector<Pair> equal = {
        {"Firefox", "FIREFOX"}, {"ÉCOLE", "école"}, {"Ärzte Radio", "ärzte radio"}, {"ΣΟΦΊΑ", "σοφία"}, {"ΟΔΟΣ", "οδος"},
        {"ПЛЕЕР", "плеер"},     {"", ""},
    };
    for (const auto& p : equal) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(caseInsensitiveEqual(p.a, p.b));
        EXPECT_FALSE(caseInsensitiveLess(p.a, p.b));
        EXPECT_FALSE(caseInsensitiveLess(p.b, p.a));
    }
}

TEST(NameOrdering, AccentsLengthAndMalformedBytesStillTellNamesApart) {
    // Each pair must stay distinct: an accent, a longer name, and a trailing lone or invalid byte
    // after "abc" all break the tie.
    const std::vector<Pair> different = {
        {"école", "ecole"}, {"Player", "Player 2"}, {"Spotify", "Spotif"}, {"abc\xC3", "abc"}, {"abc\xFF", "abcd"},
    };
    for (const auto& p : different) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(caseInsensitiveEqual(p.a, p.b));
        EXPECT_NE(caseInsensitiveLess(p.a, p.b), caseInsensitiveLess(p.b, p.a));
    }
}
