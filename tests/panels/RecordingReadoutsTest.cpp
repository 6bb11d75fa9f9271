/*
 * Checks the recording panel's text helpers: elapsed time as minutes, seconds and tenths, and an
 * estimated file size per format. Also covers the labels for signal, bit depth and sample rate, a
 * folder under home shown with a leading "~", and default profile names.
 */
#include "console/panels/PanelReadouts.h"
#include "console/panels/RecordingReadouts.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaphone::app::panels {
namespace {

TEST(RecordingReadouts, Durations) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Tenths are cut, not rounded, so 75.36 reads 01:15.3 and 59.99 stays 00:59.9. Minutes are not
    // split into hours (6000 s is 100:00.0), and negative or NaN seconds show zero.
    const Case cases[] = {
        {0, "00:00.0"},
        {75.36, "01:15.3"},
        {3725, "62:05.0"},
        {6000, "100:00.0"},
        {59.99, "00:59.9"},
        {-3, "00:00.0"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(recordingDuration(c.seconds), c.text) << c.seconds;
}

TEST(RecordingReadouts, SizesFollowTheGivenFormat) {
    // WAV grows by 375 KB a second, which matches 48000 frames × 2 channels × 4 bytes = 384000
    // bytes divided by 1024. 60 s makes 22500 KB, shown as 22.0 MB at 1024 KB per MB, and an hour
    // comes to about 1.29 GB.
    EXPECT_EQ(recordingSize(1, "wav"), "~375 KB");
    EXPECT_EQ(recordingSize(60, "wav"), "~22.0 MB");
    EXPECT_EQ(recordingSize(60, "m4a"), "~1.8 MB");
    EXPECT_EQ(recordingSize(0, "m4a"), "~0 KB");
    EXPECT_EQ(recordingSize(3600, "wav"), "~1.29 GB");
}

TEST(RecordingReadouts, SignalBitDepthAndRate) {
    EXPECT_EQ(signalText("processed"), "Processed (post-EQ, post-compressor)");
    EXPECT_EQ(signalText("original"), "Original (raw app audio)");
    EXPECT_EQ(signalText("both"), "Both \u2014 2 files simultaneously");
    EXPECT_EQ(bitDepthText("wav"), "32-bit float");
    EXPECT_EQ(bitDepthText("m4a"), "AAC 256 kbps");
    // A missing rate or channel count, or a rate of 0, falls back to 48 kHz stereo. One channel
    // reads Mono, two read Stereo, and 6 reads "6 Channels".
    EXPECT_EQ(sampleRateText(std::nullopt, std::nullopt), "48 kHz, Stereo");
    EXPECT_EQ(sampleRateText(48000.0, 2), "48 kHz, Stereo");
    EXPECT_EQ(sampleRateText(44100.0, 1), "44.1 kHz, Mono");
    EXPECT_EQ(sampleRateText(96000.0, 6), "96 kHz, 6 Channels");
    EXPECT_EQ(sampleRateText(0.0, 2), "48 kHz, Stereo");
}

TEST(RecordingReadouts, HomeFolderOnlyAsTheLeadingPart) {
    struct Case {
        const char* path;
        const char* home;
        const char* text;
    };
    // Home is replaced only when it is the whole leading part of the path. A sibling folder whose
    // name merely starts the same, home appearing later in the path, and a home of "/" all leave
    // the path unchanged. A trailing slash on home is ignored, and a path equal to home becomes
    // "~".
    const Case cases[] = {
        {"/home/ann/Music/Tessaphone Recordings", "/home/ann", "~/Music/Tessaphone Recordings"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/x", "/home/ann/", "~/x"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/data/home/ann", "/home/ann", "/data/home/ann"},
        {"/data/home/ann/home/ann", "/home/ann", "/data/home/ann/home/ann"},
        {"/home/ann/home/ann", "/home/ann", "~/home/ann"},
        {"/srv/rec", "/", "/srv/rec"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderText(c.path, c.home), c.text) << c.path;
}

TEST(RecordingReadouts, DefaultProfileNames) {
    // The index counts from zero; the name counts from one.
    EXPECT_EQ(defaultProfileName(0), "Profile 1");
    EXPECT_EQ(defaultProfileName(3), "Profile 4");
}

}  // namespace
}  // namespace tessaphone::app::panels
