#include "engine/TapState.h"

#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tessaphone::engine {
namespace {

// Every stage of the record, and the recorders' next files, run at `rate`.
void expectStagesAt(const TapState& record, double rate) {
    EXPECT_EQ(record.eqProcessor.current()->sampleRate(), rate);
    EXPECT_EQ(record.compressor.current()->sampleRate(), rate);
    EXPECT_EQ(record.limiter.current()->lookAheadSamples(), int(std::floor(rate * 0.001)));
    EXPECT_EQ(record.normalizer.current()->sampleRate(), rate);
    EXPECT_EQ(record.crossfeed.current()->delaySamples(), int(std::floor(rate * 0.0003)));
    EXPECT_EQ(record.recorder->sampleRate(), rate);
    EXPECT_EQ(record.dryRecorder->sampleRate(), rate);
}

// A record at 44.1 kHz, as the tap manager makes it when the device that plays the tap runs at
// that rate, with both recorders and every stage.
class TapStateTest : public ::testing::Test {
protected:
    TapStateTest() {
        record.sampleRate = 44100;
        record.recorder = std::make_unique<AudioRecorder>(record.sampleRate, 2, executor, clock);
        record.dryRecorder = std::make_unique<AudioRecorder>(record.sampleRate, 2, executor, clock);
        record.eqProcessor.publish(record.makeEqualiser());
        record.compressor.publish(record.makeCompressor());
        record.limiter.publish(record.makeLimiter());
        record.normalizer.publish(record.makeNormalizer());
        record.crossfeed.publish(record.makeCrossfeed());
    }

    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    TapState record{1234, 10, 11, "tap-uuid", 12};
};

TEST_F(TapStateTest, StagesAreMadeAtTheRecordsRate) { expectStagesAt(record, 44100.0); }

// The tap's own format becomes known once audio flows: every stage and both recorders move to its
// rate, and each stage keeps its settings.
TEST_F(TapStateTest, AnAdoptedRateReachesEveryStageAndBothRecordersWithTheirSettings) {
    record.eqProcessor.current()->setGain(2, 6.0f);
    record.compressor.current()->apply(dsp::CompressorPreset::music());
    record.limiter.current()->setCeiling(-3.0f);
    record.limiter.current()->setEnabled(true);
    record.normalizer.current()->setTargetLUFS(-20.0f);
    record.normalizer.current()->setMaxCorrectionDB(9.0f);
    record.normalizer.current()->setEnabled(true);
    record.crossfeed.current()->setAmount(0.5f);

    record.adoptSampleRate(48000);

    EXPECT_EQ(record.sampleRate, 48000.0);
    expectStagesAt(record, 48000.0);
    EXPECT_EQ(record.eqProcessor.current()->currentPreset().gains[2], 6.0f);
    EXPECT_EQ(record.compressor.current()->currentPreset(), dsp::CompressorPreset::music());
    EXPECT_EQ(record.limiter.current()->ceiling(), -3.0f);
    EXPECT_TRUE(record.limiter.current()->enabled());
    EXPECT_EQ(record.normalizer.current()->targetLUFS(), -20.0f);
    EXPECT_EQ(record.normalizer.current()->maxCorrectionDB(), 9.0f);
    EXPECT_TRUE(record.normalizer.current()->enabled());
    EXPECT_EQ(record.crossfeed.current()->amount(), 0.5f);
}

}  // namespace
}  // namespace tessaphone::engine
