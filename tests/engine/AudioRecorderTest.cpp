/*
 * Tests how recording file names and folders are made, then the recorder itself: starting and
 * stopping, the ring that producers write into, the periodic drain that moves frames to the file,
 * and the WAV and M4A files that come out. The recorder tests run on a virtual executor and clock,
 * so time moves only when a test calls advance or runUntilIdle. That lets each test decide exactly
 * which drain steps have run before it checks pendingFrames. Files are written with sampleValue
 * frames, read back with readWav or an ffmpeg decode, and firstMismatch finds the first frame that
 * differs.
 */
#include "engine/AudioRecorder.h"
#include "engine/RecordingFileName.h"
#include "RecordedFileReader.h"

#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>

using namespace tessaphone;
using namespace tessaphone::engine;
using tessaphone::engine::recordtest::decodeWithFfmpeg;
using tessaphone::engine::recordtest::readWav;
using tessaphone::engine::recordtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Sample `c` of frame `k` of the test signal: exact in float and different for every frame and
// channel, so a lost, repeated, shifted or garbled frame shows in the file.
float sampleValue(std::int64_t k, int c) { return static_cast<float>(k) + 0.125f * static_cast<float>(c); }

// Builds `frames` frames from frame `first`, all channels of one frame before the next. With 2
// channels and first 10 the block reads 10, 10.125, 11, 11.125. The 0.125 steps stay exact in a
// float while k is below 2^21, far above any frame number these tests reach.
std::vector<float> interleaved(std::int64_t first, std::int64_t frames, int channels) {
    std::vector<float> block;
    for (std::int64_t k = first; k < first + frames; ++k)
        for (int c = 0; c < channels; ++c) block.push_back(sampleValue(k, c));
    return block;
}

// One channel of the same signal, in the form the planar writeSamples takes: only channel `c` of
// each frame, so plane(0, n, 1) starts 0.125, 1.125, 2.125.
std::vector<float> plane(std::int64_t first, std::int64_t frames, int c) {
    std::vector<float> block;
    for (std::int64_t k = first; k < first + frames; ++k) block.push_back(sampleValue(k, c));
    return block;
}

// Index of the first frame of `audio` that is not frame `first + i` of the test signal, or -1.
std::int64_t firstMismatch(const tessaphone::engine::recordtest::DecodedAudio& audio, std::int64_t first) {
    // Compares every channel of every frame with exact float equality, which holds only because
    // the values are exact. It returns an index, not a frame number: a result of 3 with first 100
    // means frame 103 was wrong.
    for (std::int64_t i = 0; i < audio.frames; ++i)
        for (int c = 0; c < audio.channels; ++c)
            if (audio.samples[static_cast<std::size_t>(i * audio.channels + c)] != sampleValue(first + i, c)) return i;
    return -1;
}

// The executor must be declared before the clock, because the clock is built from it and members
// are initialised in declaration order.
class AudioRecorderTest : public ::testing::Test {
protected:
    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    TempDir temp;
    // Collects log records so tests can check the exact messages that start, stop and failures
    // produce.
    platform::ScopedLogCapture logs;

    // The defaults are a 48 kHz stereo stream; tests pass odd rates or channel counts to reach the
    // failure paths.
    std::unique_ptr<AudioRecorder> makeRecorder(double sampleRate = 48000, int channels = 2) {
        return std::make_unique<AudioRecorder>(sampleRate, channels, executor, clock);
    }
    // Expected name for the current virtual wall time, so it must be called before the clock moves
    // past the second the recording started in. The stamp is 19 characters, which the collision
    // tests use to place the -2 suffix.
    std::string expectedName(const std::string& sanitised, RecordingFormat format) const {
        return sanitised + "_" + RecordingFileName::timeStamp(platform::Clock::localTime(clock.wallNow())) + "." +
               fileExtension(format);
    }
    // Writes frames first to first + frames - 1 at the recorder's own channel count, so every
    // block from this helper has the right width.
    void write(AudioRecorder& recorder, std::int64_t first, std::int64_t frames) {
        auto block = interleaved(first, frames, recorder.channels());
        recorder.writeInterleavedSamples(block.data(), static_cast<int>(frames), recorder.channels());
    }
};

// --- File names -------------------------------------------------------------------------------

TEST(RecordingFileNameTest, SanitisesApplicationNames) {
    // Each pair is a raw name and what sanitize must make of it. As the cases show, a single inner
    // dot becomes a dash while runs of dots and leading dots vanish, and outer spaces are trimmed.
    // Each control byte, NUL or malformed byte becomes its own dash, so two bad bytes give "--".
    // Letters outside ASCII, combining marks included, are kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"My App..Beta / Test", "My AppBeta - Test"},
        {"Safari.app", "Safari-app"},
        {"  Zoom  ", "Zoom"},
        {"Café", "Café"},
        {"Cafe\xCC\x81", "Cafe\xCC\x81"},  // "é" as "e" and a combining accent
        {"日本語 Player", "日本語 Player"},
        {"///", ""},
        {"under_score-dash", "under_score-dash"},
        // Nothing that could leave the folder or hide in a listing survives.
        {"../../etc/passwd", "etc-passwd"},
        {"...hidden", "hidden"},
        {"a\nb\tc\x7f"
         "d",
         "a-b-c-d"},
        {"a\xE2\x80\xAE"
         "b",
         "a-b"},  // right-to-left override
        {"a\xEF\xBC\x8F"
         "b",
         "a-b"},  // fullwidth solidus
        {"a\\b:c", "a-b-c"},
        {"a\xFF\xFE"
         "b",
         "a--b"},  // malformed UTF-8
        {"a\xC0\xAF"
         "b",
         "a--b"},  // overlong "/"
        {std::string("a\0b", 3), "a-b"},
    };
    // The raw name goes to the failure message so the failing input shows.
    for (const auto& [name, expected] : cases) EXPECT_EQ(RecordingFileName::sanitize(name), expected) << name;
}

TEST(RecordingFileNameTest, NoByteStringLeavesTheFolder) {
    // A fixed seed makes the 2000 random names the same on every run, so a failure can be
    // reproduced.
    std::uint32_t seed = 12345;
    // Linear congruential step with unsigned 32-bit wrap-around; the lambda updates seed and
    // returns the new value.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::string alphabet = "./\\ -_aZ9\n\x01\x7f\xC3\xA9\xE2\x80\xAE\xFF";
    for (int round = 0; round < 2000; ++round) {
        std::string name;
        // Lengths run from 0 to 23, so empty names are covered.
        const int length = static_cast<int>(next() % 24);
        for (int i = 0; i < length; ++i) {
            // About one byte in three is any of the 256 values, and the rest come from the
            // alphabet. Each choice and each byte draws its own number from the generator.
            name.push_back(next() % 3 == 0 ? static_cast<char>(next() & 0xFF) : alphabet[next() % alphabet.size()]);
        }
        const std::string result = RecordingFileName::sanitize(name);
        // With no slash and no dot at all, no parent reference, path component or extension
        // survives, whatever bytes went in.
        EXPECT_EQ(result.find('/'), std::string::npos) << name;
        EXPECT_EQ(result.find('.'), std::string::npos) << name;
        // Bytes below 0x20 and 0x7f are control characters. Bytes above 0x7f are still allowed, so
        // multi-byte letters can pass.
        for (unsigned char c : result) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << name;
        // An empty result is allowed, as the "///" case shows. Otherwise it may not begin with a
        // dash or end with a space.
        if (!result.empty()) {
            EXPECT_NE(result.front(), '-');
            EXPECT_NE(result.back(), ' ');
        }
    }
}

TEST(RecordingFileNameTest, TimeStampAndName) {
    // tm_year counts from 1900 and tm_mon from zero, so the month field of 11 shows as 12 in the
    // stamp; every field is padded to two digits.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 4;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(RecordingFileName::timeStamp(time), "2026-12-04_09-05-03");
    EXPECT_EQ(RecordingFileName::make("Safari.app", time, RecordingFormat::m4a), "Safari-app_2026-12-04_09-05-03.m4a");
    // An empty sanitised name still yields a file name, one that begins with the underscore.
    EXPECT_EQ(RecordingFileName::make("///", time, RecordingFormat::wav), "_2026-12-04_09-05-03.wav");
}

TEST(RecordingFileNameTest, CreatesExclusivelyWithNumberedNamesOnCollision) {
    TempDir temp;
    std::string error;
    std::vector<fs::path> created;
    // Three exclusive creations of the same name: the first keeps it, and the later ones insert -2
    // and -3 before the extension.
    for (int i = 0; i < 3; ++i) {
        auto file = RecordingFileName::createExclusive(temp.path(), "App_2026-12-04_09-05-03.wav", error);
        ASSERT_TRUE(file) << error;
        ::close(file->fd);
        created.push_back(file->path.filename());
    }
    EXPECT_EQ(created, (std::vector<fs::path>{"App_2026-12-04_09-05-03.wav", "App_2026-12-04_09-05-03-2.wav",
                                              "App_2026-12-04_09-05-03-3.wav"}));

    // A symbolic link in the way is neither followed nor replaced.
    const fs::path target = temp.path() / "target";
    // The link's target holds four bytes, checked afterwards to show that nothing wrote through
    // the link.
    std::ofstream(target) << "keep";
    fs::create_symlink(target, temp.path() / "Link_x.wav");
    auto file = RecordingFileName::createExclusive(temp.path(), "Link_x.wav", error);
    ASSERT_TRUE(file) << error;
    ::close(file->fd);
    // The link counts as an existing entry, so the name moves on to -2 instead of opening the
    // target.
    EXPECT_EQ(file->path.filename(), "Link_x-2.wav");
    EXPECT_EQ(fs::file_size(target), 4u);

    // A name with a parent reference is refused, not resolved.
    EXPECT_FALSE(RecordingFileName::createExclusive(temp.path(), "../escape.wav", error));
    EXPECT_FALSE(RecordingFileName::createExclusive(temp.path() / "missing", "a.wav", error));
    // A missing folder fails, and the error carries the system's own message text.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Recordings of calls are private: folders made for them are the user's alone.
TEST(RecordingFileNameTest, FoldersItMakesAreTheUsersAlone) {
    TempDir temp;
    const fs::path base = temp.path();
    // The base is made readable by group and others (0755) so the check below can tell whether
    // createFolder changed a folder it did not make.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    std::string error;
    // Makes both missing levels; each must come out as owner-only (0700).
    ASSERT_TRUE(RecordingFileName::createFolder(base / "a" / "b", error)) << error;
    for (const fs::path& made : {base / "a", base / "a" / "b"})
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::others_read, fs::perms::others_read)
        << "a folder that was there stays as it was";
    // Calling it again on folders that already exist succeeds.
    EXPECT_TRUE(RecordingFileName::createFolder(base / "a" / "b", error)) << "again: " << error;
}

TEST(RecordingFileNameTest, InAFolderEveryoneWritesOnlyAPrivateFolderOfTheUserIsTaken) {
    TempDir temp;
    const fs::path shared = temp.path() / "tmp";
    fs::create_directory(shared);
    // Like /tmp: everyone writes, the sticky bit keeps entries to their owners.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directory(elsewhere);

    // Each case plants something at the folder path first and says whether createFolder may use
    // that path.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;  // what is there before
        bool taken;
    };
    const Case cases[] = {
        {"nothing: made private", [](const fs::path&) {}, true},
        {"a private folder of ours",
         [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all);
         },
         true},
        {"a folder others may write to",
         [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
         },
         false},
        {"a link to another folder", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); }, false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh name per case, so no case sees another's plant.
        const fs::path folder = shared / ("tessaphone-" + std::to_string(++n));
        c.plant(folder);
        std::string error;
        // A refused case must also make nothing inside the planted path.
        EXPECT_EQ(RecordingFileName::createFolder(folder / "Tessaphone Recordings", error), c.taken)
            << c.name << ": " << error;
        EXPECT_EQ(fs::exists(folder / "Tessaphone Recordings"), c.taken) << c.name;
    }
    // The link case points here, so an empty folder shows that createFolder did not follow the
    // link.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was made through the link";

    // Without the sticky bit (a drive mounted for everyone) nothing is protected there: taken.
    const fs::path open = temp.path() / "open";
    fs::create_directory(open);
    // World-writable without the sticky bit, and the existing Recordings folder is world-writable
    // too, yet it is accepted.
    fs::permissions(open, fs::perms::all);
    fs::create_directory(open / "Recordings");
    fs::permissions(open / "Recordings", fs::perms::all);
    std::string error;
    EXPECT_TRUE(RecordingFileName::createFolder(open / "Recordings", error)) << error;
}

// --- Start, stop and state --------------------------------------------------------------------

TEST_F(AudioRecorderTest, StartNamesTheFileAndStopReturnsIt) {
    auto recorder = makeRecorder();
    // Before any start there is no file and no start time.
    EXPECT_FALSE(recorder->fileURL());
    EXPECT_FALSE(recorder->startTime());
    // Two levels that do not exist yet; the start makes them owner-only.
    const fs::path directory = temp.path() / "Tessaphone Recordings" / "nested";

    auto url = recorder->startRecording("Safari.app", RecordingFormat::wav, directory);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, directory / expectedName("Safari-app", RecordingFormat::wav));
    EXPECT_TRUE(fs::exists(*url));
    EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all) << "made for the user alone";
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->fileURL(), url);
    EXPECT_EQ(recorder->startTime(), clock.wallNow());
    // The start creates exactly one executor queue, the recorder's writer queue.
    EXPECT_EQ(executor.queueLabels(), std::vector<std::string>{"com.quillmere.tessaphone.audiorecorder"});
    EXPECT_TRUE(logs.sink().contains("Recording started: " + url->filename().string()));

    // Duration follows the virtual clock, so it reads 1.5 s after an advance of 1.5 s.
    executor.advance(1.5);
    EXPECT_NEAR(recorder->duration(), 1.5, 1e-6);

    EXPECT_EQ(recorder->stopRecording(), url);
    EXPECT_FALSE(recorder->isRecording());
    // Duration drops to zero once stopped, while the URL stays.
    EXPECT_EQ(recorder->duration(), 0);
    EXPECT_EQ(recorder->fileURL(), url);  // kept after the stop
    EXPECT_TRUE(logs.sink().contains("Recording stopped: " + url->filename().string()));
    EXPECT_FALSE(recorder->stopRecording());  // idle
}

TEST_F(AudioRecorderTest, SecondStartKeepsTheFirstFile) {
    auto recorder = makeRecorder();
    auto first = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(first);
    // Two seconds into the first recording a second start is refused, and the first URL stays in
    // place.
    executor.advance(2);
    EXPECT_FALSE(recorder->startRecording("Other", RecordingFormat::m4a, temp.path()));
    EXPECT_EQ(recorder->fileURL(), first);
    // Frames written after the refused start still go to the first file; all 100 are read back.
    write(*recorder, 0, 100);
    EXPECT_EQ(recorder->stopRecording(), first);
    executor.runUntilIdle();
    EXPECT_EQ(readWav(*first).frames, 100);
    // Only one entry in the folder, because the refused start created nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator{}), 1);
}

TEST_F(AudioRecorderTest, FileThatCannotBeCreatedLeavesTheRecorderIdle) {
    auto recorder = makeRecorder();
    // A regular file stands where a folder is needed, so the path below cannot be made.
    const fs::path notADirectory = temp.path() / "file";
    std::ofstream(notADirectory) << "x";
    EXPECT_FALSE(recorder->startRecording("App", RecordingFormat::wav, notADirectory / "sub"));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->fileURL());
    // Exactly one log record: an error that starts with the file-creation prefix.
    ASSERT_EQ(logs.sink().records().size(), 1u);
    EXPECT_EQ(logs.sink().records()[0].level, platform::LogLevel::error);
    EXPECT_EQ(logs.sink().records()[0].message.rfind("Failed to create file: ", 0), 0u);
    write(*recorder, 0, 10);  // ignored while idle
    EXPECT_EQ(recorder->pendingFrames(), 0);
    EXPECT_FALSE(recorder->holdsRing());
}

TEST_F(AudioRecorderTest, EncoderThatCannotOpenLeavesNoFileBehind) {
    // 12345 Hz is not a rate the AAC encoder takes, so opening it fails; no file stays in the
    // folder and the encoder's reason is logged.
    auto recorder = makeRecorder(12345, 2);  // no AAC rate
    EXPECT_FALSE(recorder->startRecording("App", RecordingFormat::m4a, temp.path()));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_TRUE(logs.sink().contains("Failed to create file: AAC encoder: Invalid argument"))
        << logs.sink().messages().front();
}

TEST_F(AudioRecorderTest, NoRecordingWithoutChannels) {
    // With zero channels the start is refused. The null, zero-width write below passes only by
    // returning.
    auto recorder = makeRecorder(48000, 0);
    EXPECT_FALSE(recorder->startRecording("App", RecordingFormat::wav, temp.path()));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    recorder->writeInterleavedSamples(nullptr, 10, 0);
}

TEST_F(AudioRecorderTest, StopAndStartWithinOneSecondKeepBothFiles) {
    auto recorder = makeRecorder();
    auto first = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    write(*recorder, 0, 500);
    recorder->stopRecording();
    auto second = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(first && second);
    // For "App" the name is "App_" plus a 19-character stamp, so 4 + 19 = 23 is the position just
    // before ".wav", where "-2" goes.
    EXPECT_EQ(second->filename(), expectedName("App", RecordingFormat::wav).replace(23, 0, "-2"));
    // Frame numbers jump to 1000 so that a frame of the first recording would stand out in the
    // second file.
    write(*recorder, 1000, 300);
    recorder->stopRecording();
    executor.runUntilIdle();

    auto a = readWav(*first);
    auto b = readWav(*second);
    EXPECT_EQ(a.frames, 500);
    EXPECT_EQ(firstMismatch(a, 0), -1);
    EXPECT_EQ(b.frames, 300);
    EXPECT_EQ(firstMismatch(b, 1000), -1);
}

TEST_F(AudioRecorderTest, TwoApplicationsWithTheSameSanitisedName) {
    auto one = makeRecorder();
    auto two = makeRecorder();
    auto a = one->startRecording("Web/Browser", RecordingFormat::m4a, temp.path());
    auto b = two->startRecording("Web:Browser", RecordingFormat::m4a, temp.path());
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Both names sanitise to Web-Browser, so the second takes "-2" at 12 + 19 = 31, just before
    // ".m4a".
    EXPECT_EQ(b->filename().string(), expectedName("Web-Browser", RecordingFormat::m4a).replace(31, 0, "-2"));
}

// --- Producers and drain ----------------------------------------------------------------------

TEST_F(AudioRecorderTest, BlockThatDoesNotFitIsDroppedWholeAndTheNextOneFollowsItsPredecessor) {
    auto recorder = makeRecorder();
    auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(url);
    // Fill the ring up to 1,500 free samples without letting the drain run.
    const std::int64_t filled = (AudioRecorder::bufferCapacity - 1500) / 2;
    // Written in chunks of 2000 frames with no drain in between. pendingFrames counts frames, so
    // (bufferCapacity - 1500) / 2 frames leave 1500 samples free in a stereo ring.
    for (std::int64_t k = 0; k < filled; k += 2000) write(*recorder, k, std::min<std::int64_t>(2000, filled - k));
    EXPECT_EQ(recorder->pendingFrames(), filled);

    // 1,000 stereo frames need 2,000 samples: dropped whole.
    auto dropped = std::vector<float>(2000, 99.0f);
    // 2000 samples against 1500 free: the whole block is refused and nothing partial enters.
    recorder->writeInterleavedSamples(dropped.data(), 1000, 2);
    EXPECT_EQ(recorder->pendingFrames(), filled);
    // 700 frames fit and continue at the old head.
    write(*recorder, filled, 700);
    // 700 frames are 1400 samples and fit. In the file they must follow frame filled - 1 directly,
    // with no 99s in between.
    EXPECT_EQ(recorder->pendingFrames(), filled + 700);

    recorder->stopRecording();
    executor.runUntilIdle();
    auto audio = readWav(*url);
    EXPECT_EQ(audio.frames, filled + 700);
    EXPECT_EQ(firstMismatch(audio, 0), -1);
}

TEST_F(AudioRecorderTest, PlanarBlockIsPublishedByItsLastChannel) {
    auto recorder = makeRecorder(48000, 3);
    auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    for (std::int64_t block = 0; block < 4; ++block) {
        const std::int64_t first = block * 256;
        for (int c = 0; c < 3; ++c) {
            // Nothing counts as pending until the last channel of a block arrives; this is checked
            // before each channel's write.
            EXPECT_EQ(recorder->pendingFrames(), 0) << "channel " << c;
            auto samples = plane(first, 256, c);
            recorder->writeSamples(samples.data(), 256, c);
        }
        EXPECT_EQ(recorder->pendingFrames(), 256);
        executor.advance(0.1);  // the drain takes only published frames
        // One drain step at 0.1 s takes all 256 published frames.
        EXPECT_EQ(recorder->pendingFrames(), 0);
    }
    auto extra = plane(0, 256, 0);
    recorder->writeSamples(extra.data(), 256, 3);  // no such channel
    recorder->writeSamples(extra.data(), 256, -1);
    recorder->stopRecording();
    executor.runUntilIdle();
    auto audio = readWav(*url);
    EXPECT_EQ(audio.channels, 3);
    // Four blocks of 256 make 1024 frames; the two stray writes added none.
    EXPECT_EQ(audio.frames, 1024);
    EXPECT_EQ(firstMismatch(audio, 0), -1);
}

TEST_F(AudioRecorderTest, PlanarBlockWithARefusedChannelIsDroppedWhole) {
    auto recorder = makeRecorder();
    const auto left = plane(0, 1000, 0);
    const auto right = plane(0, 1000, 1);

    // Channel 0 arrives before the start, channel 1 after it.
    recorder->writeSamples(left.data(), 1000, 0);
    auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    // A lone channel 1 has no channel 0 of this recording to complete it, so nothing is published.
    recorder->writeSamples(right.data(), 1000, 1);
    EXPECT_EQ(recorder->pendingFrames(), 0);

    // Channel 0 finds no room; the drain makes room before channel 1 comes.
    const std::int64_t filled = (AudioRecorder::bufferCapacity - 1500) / 2;
    for (std::int64_t k = 0; k < filled; k += 2000) write(*recorder, k, std::min<std::int64_t>(2000, filled - k));
    // 1000 stereo frames need 2000 samples against 1500 free, so this channel 0 is refused.
    recorder->writeSamples(left.data(), 1000, 0);
    // One drain step takes maxFramesPerDrain frames and frees room. Channel 1 alone is still
    // dropped, because its channel 0 was refused.
    executor.advance(0.1);
    recorder->writeSamples(right.data(), 1000, 1);
    // Pending is what was filled less one drain step, so the right channel added nothing.
    EXPECT_EQ(recorder->pendingFrames(), filled - AudioRecorder::maxFramesPerDrain);

    // Channels out of order or of different lengths.
    recorder->writeSamples(right.data(), 1000, 1);
    // A channel 1 with no channel 0 before it, then a channel 0 followed by a 999-frame channel 1.
    // Both combinations are refused, and pending stays unchanged.
    recorder->writeSamples(left.data(), 1000, 0);
    recorder->writeSamples(right.data(), 999, 1);
    EXPECT_EQ(recorder->pendingFrames(), filled - AudioRecorder::maxFramesPerDrain);

    // A whole block still goes through.
    const auto nextLeft = plane(filled, 1000, 0);
    const auto nextRight = plane(filled, 1000, 1);
    // A complete, matching pair after the refusals publishes 1000 frames that continue from frame
    // filled.
    recorder->writeSamples(nextLeft.data(), 1000, 0);
    recorder->writeSamples(nextRight.data(), 1000, 1);
    recorder->stopRecording();
    executor.runUntilIdle();
    auto audio = readWav(*url);
    // filled + 1000 frames and no mismatch, so none of the refused halves reached the file.
    EXPECT_EQ(audio.frames, filled + 1000);
    EXPECT_EQ(firstMismatch(audio, 0), -1);
}

TEST_F(AudioRecorderTest, DrainStepWritesAtMost24000FramesAndTheFinalDrainTheRest) {
    auto recorder = makeRecorder();
    auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    write(*recorder, 0, 30'000);
    // Drain steps come every 0.1 s of virtual time; at 0.099 s none has run yet.
    executor.advance(0.099);
    EXPECT_EQ(recorder->pendingFrames(), 30'000);
    executor.advance(0.001);
    // The first step took 24,000 of the 30,000 frames, leaving 6,000 for the next step.
    EXPECT_EQ(recorder->pendingFrames(), 6'000);
    executor.advance(0.1);
    EXPECT_EQ(recorder->pendingFrames(), 0);

    write(*recorder, 30'000, 30'000);
    recorder->stopRecording();  // before any further step
    // A stop alone moves nothing: the 30,000 frames wait until the executor runs again.
    EXPECT_EQ(recorder->pendingFrames(), 30'000);
    // The final drain is not capped at one step's 24,000 frames; it writes all 30,000.
    executor.runUntilIdle();
    EXPECT_EQ(recorder->pendingFrames(), 0);
    auto audio = readWav(*url);
    EXPECT_EQ(audio.frames, 60'000);
    EXPECT_EQ(firstMismatch(audio, 0), -1);
}

TEST_F(AudioRecorderTest, StopThenStartWritesTheWholeFirstTailBeforeTheSecondFile) {
    auto recorder = makeRecorder();
    auto first = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    write(*recorder, 0, 10'000);
    // One step drains the first 10,000 frames.
    executor.advance(0.1);
    write(*recorder, 10'000, 50'000);  // waiting in the ring at the stop
    recorder->stopRecording();
    auto second = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(recorder->pendingFrames(), 0);  // the first tail went to the first file
    write(*recorder, 100'000, 7'000);
    executor.advance(0.1);
    recorder->stopRecording();
    executor.runUntilIdle();

    auto a = readWav(*first);
    auto b = readWav(*second);
    // 60,000 frames: 10,000 drained by a step and 50,000 by the final drain, in order.
    EXPECT_EQ(a.frames, 60'000);
    EXPECT_EQ(firstMismatch(a, 0), -1);
    EXPECT_EQ(b.frames, 7'000);
    EXPECT_EQ(firstMismatch(b, 100'000), -1);
}

TEST_F(AudioRecorderTest, RingPositionCarriesOverFromOneRecordingToTheNext) {
    // The producer's head is never reset: the next recording starts where it stands, across the
    // end of the ring.
    auto recorder = makeRecorder();
    // Frame numbers keep rising across rounds, so each file must start with the frame written
    // after its own start: 0, then 30,000, then 60,000, and so on.
    std::int64_t k = 0;
    for (int round = 0; round < 5; ++round) {
        auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
        ASSERT_TRUE(url);
        const std::int64_t first = k;
        for (int block = 0; block < 30; ++block, k += 1000) {
            write(*recorder, k, 1000);
            // Every other block crosses a 0.1 s step, so each step finds about two blocks waiting.
            executor.advance(0.05);
        }
        recorder->stopRecording();
        executor.runUntilIdle();
        auto audio = readWav(*url);
        EXPECT_EQ(audio.frames, 30'000);
        EXPECT_EQ(firstMismatch(audio, first), -1) << "round " << round;
    }
}

// One row of the width table: the recorder's channel count, the block's channel count, and whether
// the block is kept.
struct ChannelCase {
    int recorderChannels;
    int blockChannels;
    bool kept;
};

TEST_F(AudioRecorderTest, InterleavedBlocksOfAnotherWidthAreMappedOrDropped) {
    // Kept: equal widths, a mono block into any width, and a wider block into a narrower recorder.
    // Dropped: a narrower block of more than one channel, and zero channels.
    const std::vector<ChannelCase> cases = {
        {2, 2, true}, {2, 1, true}, {2, 6, true}, {1, 2, true}, {4, 2, false}, {4, 1, true}, {2, 0, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.recorderChannels << " from " << entry.blockChannels);
        auto recorder = makeRecorder(48000, entry.recorderChannels);
        auto url = recorder->startRecording("Width", RecordingFormat::wav, temp.path());
        ASSERT_TRUE(url);
        // A zero-channel block still gets a one-channel buffer, so the pointer is valid.
        const int width = std::max(entry.blockChannels, 1);
        std::vector<float> block;
        for (std::int64_t k = 0; k < 480; ++k)
            for (int c = 0; c < width; ++c) block.push_back(sampleValue(k, c));
        recorder->writeInterleavedSamples(block.data(), 480, entry.blockChannels);
        write(*recorder, 480, 20);  // a block of the right width after it lands on a frame boundary
        recorder->stopRecording();
        executor.runUntilIdle();

        auto audio = readWav(*url);
        ASSERT_EQ(audio.channels, entry.recorderChannels);
        ASSERT_EQ(audio.frames, entry.kept ? 500 : 20);
        // A kept block puts 480 frames before the 20 good ones; a dropped block leaves just the
        // 20.
        const std::int64_t offset = entry.kept ? 480 : 0;
        for (std::int64_t i = 0; i < audio.frames; ++i) {
            for (int c = 0; c < audio.channels; ++c) {
                float expected;
                // Frames after the offset continue from 480. Earlier frames come from the block: a
                // mono block repeats channel 0 in every channel, and a wider block keeps its first
                // channels.
                if (i >= offset) expected = sampleValue(480 + i - offset, c);
                else expected = sampleValue(i, entry.blockChannels == 1 ? 0 : c);
                ASSERT_EQ(audio.samples[static_cast<std::size_t>(i * audio.channels + c)], expected)
                    << "frame " << i << " channel " << c;
            }
        }
    }
}

TEST_F(AudioRecorderTest, NothingIsTakenWhileIdleOrAfterTheStop) {
    auto recorder = makeRecorder();
    // Written while idle, so it is ignored.
    write(*recorder, 0, 100);
    EXPECT_EQ(recorder->pendingFrames(), 0);
    auto url = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    write(*recorder, 100, 100);
    recorder->stopRecording();
    // After the stop, interleaved and planar writes are both refused, so the file holds only
    // frames 100 to 199.
    write(*recorder, 200, 100);
    auto samples = plane(0, 100, 1);
    recorder->writeSamples(samples.data(), 100, 1);
    executor.runUntilIdle();
    auto audio = readWav(*url);
    EXPECT_EQ(audio.frames, 100);
    EXPECT_EQ(firstMismatch(audio, 100), -1);
}

// A recorder that never records holds no ring; a recording's ring lives until its final drain has
// written the rest of it, and the next recording makes its own.
TEST_F(AudioRecorderTest, ARingIsHeldOnlyFromAStartUntilTheFinalDrainOfThatRecording) {
    auto recorder = makeRecorder();
    EXPECT_FALSE(recorder->holdsRing());
    write(*recorder, 0, 100);  // ignored while idle
    EXPECT_FALSE(recorder->holdsRing());

    auto first = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(first);
    EXPECT_TRUE(recorder->holdsRing());
    write(*recorder, 0, 30'000);
    executor.advance(0.1);
    write(*recorder, 30'000, 30'000);
    recorder->stopRecording();
    EXPECT_TRUE(recorder->holdsRing()) << "the final drain has yet to read the rest";
    executor.runUntilIdle();
    EXPECT_FALSE(recorder->holdsRing());
    auto audio = readWav(*first);
    EXPECT_EQ(audio.frames, 60'000);
    EXPECT_EQ(firstMismatch(audio, 0), -1);

    auto second = recorder->startRecording("App", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(second);
    EXPECT_TRUE(recorder->holdsRing());
    write(*recorder, 60'000, 500);
    // Discards instead of stopping: once the executor runs, the ring is released and the file is
    // gone.
    recorder->discardRecording();
    executor.runUntilIdle();
    EXPECT_FALSE(recorder->holdsRing());
    EXPECT_FALSE(fs::exists(*second));
}

TEST_F(AudioRecorderTest, WriteFailureIsLoggedPerStepAndTheRecordingGoesOn) {
    auto recorder = makeRecorder();
    auto url = recorder->startRecording("Full", RecordingFormat::wav, temp.path());
    ASSERT_TRUE(url);
    // A file-size limit makes the disk writes fail (EFBIG) as a full disk would.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Going past the file-size limit raises SIGXFSZ, which would end the process. Ignoring it
    // turns the failure into an EFBIG write error.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // A 64 KiB limit. 20,000 stereo float frames are 160,000 bytes, more than the limit, so each
    // drain step's write fails.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    write(*recorder, 0, 20'000);
    // Two drain steps that each fail: two error records are expected, one per step.
    executor.advance(0.1);
    write(*recorder, 20'000, 20'000);
    executor.advance(0.1);

    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    std::vector<std::string> errors;
    for (const auto& record : logs.sink().records())
        if (record.level == platform::LogLevel::error) errors.push_back(record.message);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& message : errors) EXPECT_EQ(message.rfind("Write error: ", 0), 0u) << message;
    // A failed write does not end the recording.
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->pendingFrames(), 0);  // consumed either way

    write(*recorder, 40'000, 100);
    EXPECT_EQ(recorder->stopRecording(), url);
    executor.runUntilIdle();
    // With the limit lifted, the stop finishes a file that readWav accepts; its frame count is not
    // checked.
    EXPECT_TRUE(readWav(*url).ok);
}

// --- Release while recording ------------------------------------------------------------------

TEST_F(AudioRecorderTest, ReleasingARecordingRecorderFinishesItsFile) {
    // Every format, each with its own recorder and file.
    for (auto format : kAllRecordingFormats) {
        SCOPED_TRACE(rawValue(format));
        auto recorder = makeRecorder();
        auto url = recorder->startRecording("Released", format, temp.path());
        ASSERT_TRUE(url);
        // Ten blocks of 4800 frames, each drained by a step, so 48,000 frames are written before
        // the release.
        for (std::int64_t k = 0; k < 48'000; k += 4800) {
            write(*recorder, k, 4800);
            executor.advance(0.1);
        }
        write(*recorder, 48'000, 48'000);  // one second still in the ring
        // Destroying the recorder while it records stops it. The log line and all 96,000 frames in
        // the file show that the stop and the final drain both ran.
        recorder.reset();
        EXPECT_TRUE(logs.sink().contains("Recording stopped: " + url->filename().string()));

        if (format == RecordingFormat::wav) {
            auto audio = readWav(*url);
            EXPECT_EQ(audio.frames, 96'000);
            EXPECT_EQ(firstMismatch(audio, 0), -1);
        } else {
            auto audio = decodeWithFfmpeg(*url);
            ASSERT_TRUE(audio.ok);
            // Compressed output is checked by length only, within 1024 frames of 96,000.
            EXPECT_NEAR(static_cast<double>(audio.frames), 96'000, 1024);
        }
    }
}

// --- Round trips ------------------------------------------------------------------------------

TEST_F(AudioRecorderTest, WavRoundTripIsSampleExact) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        auto recorder = makeRecorder(rate, 2);
        auto url =
            recorder->startRecording("Exact " + std::to_string(static_cast<int>(rate)), RecordingFormat::wav, temp.path());
        ASSERT_TRUE(url);
        // Values that are not short of float precision: a full-scale noise-like signal.
        std::vector<float> expected;
        std::uint32_t seed = 1;
        // Two seconds plus 77 frames, so the last block is short. At 48,000 Hz that is 96,077
        // frames: 187 whole 512-frame blocks and one of 333.
        const std::int64_t frames = static_cast<std::int64_t>(rate) * 2 + 77;
        for (std::int64_t k = 0; k < frames * 2; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // A signed 32-bit value divided by 2^31 lands in [-1, 1) and fills the float's
            // mantissa, so any narrower sample format on the way would change it.
            expected.push_back(static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f);
        }
        for (std::int64_t k = 0; k < frames;) {
            const int block = static_cast<int>(std::min<std::int64_t>(512, frames - k));
            recorder->writeInterleavedSamples(expected.data() + k * 2, block, 2);
            k += block;
            // A drain step after every 8 blocks (4096 frames), checked at the running frame total.
            if (k % (512 * 8) == 0) executor.advance(0.01);
        }
        recorder->stopRecording();
        executor.runUntilIdle();

        auto audio = readWav(*url);
        ASSERT_TRUE(audio.ok);
        // A RIFF WAVE file (not RF64) below 4 GiB, with float samples.
        EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        char header[12] = {};
        std::ifstream(*url, std::ios::binary).read(header, sizeof header);
        EXPECT_EQ(std::string(header, 4), "RIFF");
        EXPECT_EQ(std::string(header + 8, 4), "WAVE");
        std::uint32_t riffSize = 0;
        std::memcpy(&riffSize, header + 4, sizeof riffSize);
        // The RIFF size field counts every byte after the first 8, so a match with the file size
        // shows a plain RIFF header with a correct size.
        EXPECT_EQ(fs::file_size(*url), 8u + riffSize);
        EXPECT_EQ(audio.sampleRate, static_cast<int>(rate));
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.frames, frames);
        // Exact comparison of every sample at every rate.
        EXPECT_EQ(audio.samples, expected);
    }
}

TEST_F(AudioRecorderTest, M4aRoundTripKeepsDurationAndLevel) {
    const double rate = 48000;
    auto recorder = makeRecorder(rate, 2);
    auto url = recorder->startRecording("Tone", RecordingFormat::m4a, temp.path());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->extension(), ".m4a");
    // 1 kHz at -6 dBFS on the left, 440 Hz at -12 dBFS on the right; a frame count that is no
    // multiple of the encoder's frame.
    const std::int64_t frames = 3 * 48000 + 333;
    std::vector<float> block;
    for (std::int64_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / rate;
        block.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t)));
        // Peaks of 0.5 and 0.25 give the stated -6 and -12 dBFS, to the nearest decibel.
        block.push_back(static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * t)));
    }
    for (std::int64_t k = 0; k < frames;) {
        // 480-frame blocks with a 10 ms advance after each, as a live stream would arrive. 144,333
        // frames make 300 whole blocks and one of 333.
        const int n = static_cast<int>(std::min<std::int64_t>(480, frames - k));
        recorder->writeInterleavedSamples(block.data() + k * 2, n, 2);
        k += n;
        executor.advance(0.01);
    }
    recorder->stopRecording();
    executor.runUntilIdle();

    auto audio = decodeWithFfmpeg(*url);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    // The decoded length must be within 1024 frames of the input.
    EXPECT_NEAR(static_cast<double>(audio.frames), static_cast<double>(frames), 1024);
    // Level over the middle, away from the encoder's start and end.
    const std::int64_t first = 4800;
    // 4800 frames (0.1 s) are trimmed at each end, taken from the shorter of the decoded and
    // written lengths.
    const std::int64_t last = std::min(audio.frames, frames) - 4800;
    // A sine of peak A has an RMS of A/√2, so dividing by that gives 0 dB when the level is kept;
    // ±0.5 dB is allowed.
    const double leftDb = 20 * std::log10(recordtest::rms(audio, 0, first, last) / (0.5 / std::sqrt(2.0)));
    const double rightDb = 20 * std::log10(recordtest::rms(audio, 1, first, last) / (0.25 / std::sqrt(2.0)));
    EXPECT_NEAR(leftDb, 0, 0.5);
    EXPECT_NEAR(rightDb, 0, 0.5);
}

}  // namespace
