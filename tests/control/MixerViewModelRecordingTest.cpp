// Recording control: starting and stopping, the file a recording yields, the saved-file notice,
// the duration limit, size estimates and revealing the last file.

#include "support/ScriptedMixerTest.h"
#include "support/RecordViews.h"

#include <cmath>
#include <limits>

namespace tessaphone::control {
namespace {

using testing::valuesOf;

using testing::makeApp;
using testing::ScriptedMixerTest;
using Path = std::filesystem::path;

// Fixture whose helper leaves two tapped applications ready to record, so each recording test
// starts from the same state.
class RecordingTest : public ScriptedMixerTest {
protected:
    // Lists Alpha (pid 10) and Beta (pid 20) and taps both, then clears the engine's call log so
    // that each assertion sees only the calls made by the test itself.
    MixerViewModel& makeRecording() {
        auto& m = makeScripted();
        listAndTap({makeApp(10, "Alpha"), makeApp(20, "Beta")}, {10, 20});
        engine->calls().clear();
        return m;
    }
};

TEST_F(RecordingTest, StartReturnsTheProcessedFileElseTheRawOne) {
    struct Case {
        const char* name;
        engine::RecordingFiles files;
        std::optional<Path> returned;
    };
    // Each case scripts the files the engine reports at start; the processed file is preferred and
    // the raw one is the fallback, and with neither nothing counts as started.
    const Case cases[] = {
        {"both files", {Path("/rec/Alpha.wav"), Path("/rec/Alpha (original).wav")}, Path("/rec/Alpha.wav")},
        {"raw only", {std::nullopt, Path("/rec/Alpha (original).wav")}, Path("/rec/Alpha (original).wav")},
        {"no file begun", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case keeps the scripted files and the call log of one case out of the
        // next.
        engine = std::make_shared<testing::ScriptedTapEngine>();
        auto& m = makeRecording();
        // The notice is raised beforehand so the case can show whether this start hides it.
        m.setShowRecordingComplete(true);
        engine->startFiles = c.files;

        EXPECT_EQ(m.startRecording(10), c.returned);
        EXPECT_EQ(engine->calls(), std::vector<std::string>{"startRecording 10 Alpha"});
        EXPECT_EQ(m.isRecording(10), c.returned.has_value());
        // The duration entry exists only for a start that begins a file, and it starts at zero.
        EXPECT_EQ(valuesOf(m, &AppMixerRecord::recordingDuration).count(10), c.returned ? 1u : 0u);
        if (c.returned) {
            EXPECT_EQ(valuesOf(m, &AppMixerRecord::recordingDuration).at(10), 0.0);
        }
        // A start that begins a file hides the notice of the previous one.
        EXPECT_EQ(m.showRecordingComplete(), !c.returned);
    }
}

TEST_F(RecordingTest, TheNameComesFromTheTapElseTheListAndWithoutOneNothingStarts) {
    auto& m = makeRecording();
    // A file is scripted, so Gamma not recording below comes from it having no tap, not from a
    // missing file.
    engine->startFiles.wet = "/rec/x.wav";
    // Gamma (pid 30) is added to the list without being tapped.
    refreshWith({makeApp(10, "Alpha"), makeApp(20, "Beta"), makeApp(30, "Gamma", {}, false)});
    engine->calls().clear();

    m.startRecording(30);  // listed, not tapped: the engine is asked (and has no tap)
    EXPECT_EQ(engine->calls(), std::vector<std::string>{"startRecording 30 Gamma"});
    EXPECT_FALSE(m.isRecording(30));

    engine->calls().clear();
    EXPECT_FALSE(m.startRecording(99));  // neither tapped nor listed
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_FALSE(m.isRecording(99));
}

TEST_F(RecordingTest, StopStoresTheProcessedFileElseTheRawOneAndShowsTheNotice) {
    struct Case {
        const char* name;
        engine::RecordingFiles files;
        std::optional<Path> stored;
    };
    const Case cases[] = {
        {"both: the processed file", {Path("/rec/wet.wav"), Path("/rec/dry.wav")}, Path("/rec/wet.wav")},
        {"original mode: the raw file", {std::nullopt, Path("/rec/dry.wav")}, Path("/rec/dry.wav")},
        {"no file: state cleared, no notice", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<testing::ScriptedTapEngine>();
        auto& m = makeRecording();
        // Start always succeeds with both files; only the files reported at stop vary between
        // cases.
        engine->startFiles = {Path("/rec/wet.wav"), Path("/rec/dry.wav")};
        engine->recorder.stopFiles = c.files;
        // On an idle tap the toggle starts a recording; the second toggle below stops it.
        m.toggleRecording(10);
        ASSERT_TRUE(m.isRecording(10));

        m.toggleRecording(10);

        EXPECT_EQ(engine->recorder.callsNamed("stopRecording").size(), 1u);
        EXPECT_FALSE(m.isRecording(10));
        // Stopping removes the duration entry, whether or not a file was produced.
        EXPECT_FALSE(valuesOf(m, &AppMixerRecord::recordingDuration).count(10));
        EXPECT_EQ(m.lastRecordingURL(), c.stored);
        EXPECT_EQ(m.showRecordingComplete(), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(m.lastRecordingAppName(), std::optional<std::string>("Alpha"));
        }
    }
}

// Timeline: the first stop at t=0 arms a hide at t=8, and the second stop at t=5 arms one at t=13;
// only the newest timer may hide the notice.
TEST_F(RecordingTest, NoticeHidesEightSecondsAfterTheNewestFile) {
    auto& m = makeRecording();
    engine->startFiles.wet = "/rec/any.wav";

    engine->recorder.stopFiles.wet = "/rec/first.wav";
    m.toggleRecording(10);
    m.toggleRecording(10);
    executor.advance(5);
    engine->recorder.stopFiles.wet = "/rec/second.wav";
    m.toggleRecording(20);
    m.toggleRecording(20);
    EXPECT_EQ(m.lastRecordingAppName(), std::optional<std::string>("Beta"));

    executor.advance(3.5);  // the first stop's timer has fired: the newer file keeps the notice
    EXPECT_TRUE(m.showRecordingComplete());
    // t=12.5, half a second before the second stop's timer.
    executor.advance(4.0);
    EXPECT_TRUE(m.showRecordingComplete());
    executor.advance(0.6);  // eight seconds after the second stop
    EXPECT_FALSE(m.showRecordingComplete());
    // Hiding the notice leaves the last file in place.
    EXPECT_EQ(m.lastRecordingURL(), std::optional<Path>("/rec/second.wav"));
}

TEST_F(RecordingTest, TheLevelLoopKeepsDurationsAndStopsARecordingAtTheLimit) {
    auto& m = makeRecording();
    engine->startFiles.wet = "/rec/long.wav";
    engine->recorder.stopFiles.wet = "/rec/long.wav";
    m.toggleRecording(10);
    m.toggleRecording(20);
    // The limit is 7200 seconds.
    ASSERT_EQ(m.maxRecordingDuration(), 7200.0);

    // The engine reports elapsed seconds; the level tick copies them into the records and checks
    // them against the limit.
    engine->durations[10] = 7199.9;
    engine->durations[20] = 12.5;
    levelTick();
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::recordingDuration).at(10), 7199.9);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::recordingDuration).at(20), 12.5);
    EXPECT_TRUE(m.isRecording(10));

    // Reaching the limit exactly stops the recording, while 7199.9 did not.
    engine->durations[10] = 7200.0;
    levelTick();
    EXPECT_FALSE(m.isRecording(10));
    EXPECT_TRUE(m.isRecording(20));
    EXPECT_EQ(m.lastRecordingURL(), std::optional<Path>("/rec/long.wav"));
    EXPECT_TRUE(m.showRecordingComplete());
    // Only the tap at the limit is stopped; Beta at 12.5 s keeps recording.
    EXPECT_EQ(engine->recorder.callsNamed("stopRecording"), std::vector<std::string>{"stopRecording 10"});
}

TEST_F(RecordingTest, SizeEstimateTexts) {
    auto& m = makeScripted();
    struct Case {
        engine::RecordingFormat format;
        double seconds;
        const char* text;
    };
    // WAV is 384000 bytes a second, with 1024 as the unit step: 1 s is 375 KB, and 2797 s is
    // 1074048000 bytes, just over 1 GiB, so it is shown as "1.00 GB". Below 1 MB the size is whole
    // KB, MB gets one decimal and GB two. M4A is 32000 bytes a second, so 1 s is 31.25 KB and is
    // shown as 31.
    const Case cases[] = {
        {engine::RecordingFormat::wav, 0, "0 KB"},         {engine::RecordingFormat::wav, 1, "375 KB"},
        {engine::RecordingFormat::wav, 2.8, "1.0 MB"},     {engine::RecordingFormat::wav, 3, "1.1 MB"},
        {engine::RecordingFormat::wav, 2796, "1023.9 MB"}, {engine::RecordingFormat::wav, 2797, "1.00 GB"},
        {engine::RecordingFormat::m4a, 1, "31 KB"},        {engine::RecordingFormat::m4a, 60, "1.8 MB"},
        {engine::RecordingFormat::m4a, 7200, "219.7 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // One model serves every case, so the format is set again for each.
        m.setRecordingFormat(c.format);
        EXPECT_EQ(m.formattedFileSize(c.seconds).toStdString(), c.text);
    }
}

TEST_F(RecordingTest, SizeEstimateTruncatesAndClampsWhatDoesNotFit) {
    auto& m = makeScripted();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double seconds;
        std::int64_t bytes;
    };
    // 24019198012642 s × 384000 = 9223372036854528000 bytes, which still fits in int64; one more
    // second would not, so larger inputs clamp to the limits. NaN gives 0.
    const Case cases[] = {
        {"whole bytes, truncated", 1.0000001, 384'000},
        {"one and a half seconds", 1.5, 576'000},
        {"largest that fits stays exact", 24'019'198'012'642.0, 24'019'198'012'642LL * 384'000},
        {"too large", 1e30, kMax},
        {"infinite", inf, kMax},
        {"negative infinite", -inf, kMin},
        {"not a number", std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.estimatedFileSize(c.seconds), c.bytes);
    }
    // The clamped int64 maximum is just under 2^63 bytes, which is 2^33 GB.
    EXPECT_EQ(m.formattedFileSize(inf).toStdString(), "8589934592.00 GB");
}

TEST_F(RecordingTest, RevealShowsOnlyAFinishedRecording) {
    auto& m = makeRecording();
    std::vector<Path> revealed;
    // The revealer only collects the paths it is asked to show, so the test can inspect them.
    m.setFileRevealer([&](const Path& file) { revealed.push_back(file); });

    // No recording has finished yet, so there is nothing to reveal.
    m.revealLastRecording();
    EXPECT_TRUE(revealed.empty());

    engine->startFiles.wet = "/rec/Alpha.wav";
    engine->recorder.stopFiles.wet = "/rec/Alpha.wav";
    // One start and stop leaves a finished file for reveal to show.
    m.toggleRecording(10);
    m.toggleRecording(10);
    m.revealLastRecording();
    EXPECT_EQ(revealed, std::vector<Path>{"/rec/Alpha.wav"});
}

}  // namespace
}  // namespace tessaphone::control
