/*
 * Checks the summary functions that describe a ChannelSettings: the seven-stage signal chain with
 * a colour, an active flag and a detail for each stage, the chip row of the signal flow, the
 * device rows, the input format and the preset lines. everythingOn builds one channel with every
 * stage acting and feeds both the chain tests and the flow tests.
 */
#include "console/ChannelSummary.h"
#include "control/CompressorVariant.h"

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

using namespace summary;
using control::compressorPresetName;

// Width 1.05 and crossfeed 0.02 are small, but each is enough to show in the flow; a crossfeed of
// 0.01 is not.
ChannelSettings everythingOn() {
    ChannelSettings c;
    c.volume = 0.5f;
    c.balance = -0.5f;
    c.gateEnabled = true;
    c.gateThreshold = -45.7f;
    c.eq = dsp::EQPreset(std::vector<float>{3, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    c.compressor = dsp::CompressorPreset::gentle();
    c.limiterEnabled = true;
    c.normalizationEnabled = true;
    c.stereoWidth = 1.05f;
    c.crossfeedAmount = 0.02f;
    c.routedDevice = DeviceFacts{"USB DAC", "Dac Makers", false};
    c.sampleRate = 44100;
    c.channelCount = 2;
    return c;
}

std::vector<QString> texts(const std::vector<FlowElement>& flow) {
    std::vector<QString> out;
    for (const auto& element : flow) out.push_back(element.text);
    return out;
}

TEST(ChannelSummary, SignalChainOfAChannelWithNothingSet) {
    // A default channel keeps Input, Volume and Output active and the other four stages inactive.
    // Its input falls back to 48 kHz Stereo and its output to System Default.
    const std::vector<ChainStage> expected = {
        {"Input", "systemBlue", true, "48 kHz Stereo"},
        {"Noise Gate", "systemGreen", false, "Bypassed"},
        {"EQ", "accent", false, "Flat (off)"},
        {"Compressor", "systemOrange", false, "Off"},
        {"Pan", "systemCyan", false, "Center"},
        {"Volume", "primary", true, "+0.0 dB"},
        {"Output", "systemPurple", true, "System Default"},
    };
    EXPECT_EQ(signalChain(ChannelSettings{}), expected);
}

TEST(ChannelSummary, SignalChainOfAChannelWithEverythingSet) {
    // The gate threshold −45.7 shows as −45, cut toward zero rather than rounded. Volume 0.5 is
    // −6.02 dB and shows as "-6.0 dB".
    const std::vector<ChainStage> expected = {
        {"Input", "systemBlue", true, "44.1 kHz Stereo"},
        {"Noise Gate", "systemGreen", true, "Threshold: -45 dB"},
        {"EQ", "accent", true, "Custom"},
        {"Compressor", "systemOrange", true, "Gentle"},
        {"Pan", "systemCyan", true, "L25"},
        {"Volume", "primary", true, "-6.0 dB"},
        {"Output", "systemPurple", true, "USB DAC"},
    };
    EXPECT_EQ(signalChain(everythingOn()), expected);
}

TEST(ChannelSummary, ChainDetailsAtTheirEdges) {
    ChannelSettings c;
    c.gateEnabled = true;
    // A gate switched on with its threshold left as made shows −60 dB.
    EXPECT_EQ(signalChain(c)[1].detail, "Threshold: -60 dB");
    c.balance = 0.02f;
    // Balance 0.02 counts as centre, so the Pan stage is inactive as well as reading Center.
    EXPECT_EQ(signalChain(c)[4], (ChainStage{"Pan", "systemCyan", false, "Center"}));
    c.balance = 1.0f;
    EXPECT_EQ(signalChain(c)[4].detail, "R50");
    c.volume = 0;
    EXPECT_EQ(signalChain(c)[5].detail, "-∞ dB");

    // The first named EQ preset that is not flat must show its own name. The loop stops after that
    // one preset.
    for (const auto& named : dsp::EQPreset::allNamedPresets()) {
        if (named.preset.isFlat()) continue;
        c.eq = named.preset;
        EXPECT_EQ(signalChain(c)[2].detail, QString::fromStdString(named.name));
        break;
    }

    auto changed = dsp::CompressorPreset::gentle();
    // A one-millisecond change to a single band's attack is enough to leave every named preset, so
    // the detail reads Custom.
    changed.bands[0].attackMs += 1;
    c.compressor = changed;
    EXPECT_EQ(signalChain(c)[3].detail, "Custom");
}

TEST(ChannelSummary, CompressorPresetNameSearchesTheListWithOffFirst) {
    // An off compressor comes back as "Off", not "Custom". The line functions give nothing for an
    // off compressor or a flat EQ, and a custom EQ's line reads "Custom EQ" where the chain says
    // "Custom".
    EXPECT_EQ(compressorPresetName(dsp::CompressorPreset::off()), "Off");
    EXPECT_EQ(compressorPresetName(dsp::CompressorPreset::gentle()), "Gentle");
    auto changed = dsp::CompressorPreset::music();
    changed.bands[2].autoMakeup = !changed.bands[2].autoMakeup;
    EXPECT_EQ(compressorPresetName(changed), "Custom");
    EXPECT_EQ(compressorPresetLine(dsp::CompressorPreset::off()), std::nullopt);
    EXPECT_EQ(compressorPresetLine(changed), QString("Custom"));
    EXPECT_EQ(eqPresetLine(dsp::EQPreset{}), std::nullopt);
    EXPECT_EQ(eqPresetLine(dsp::EQPreset(std::vector<float>{0.5f})), QString("Custom EQ"));
}

TEST(ChannelSummary, InputFormatFromTheTapsRealFormat) {
    // A missing or zero sample rate falls back to 48 kHz. 44100 reads "44.1", 48000 reads plain
    // "48", and more than two channels read as a count.
    EXPECT_EQ(inputFormat(std::nullopt, std::nullopt), "48 kHz Stereo");
    EXPECT_EQ(inputFormat(44100.0, 2), "44.1 kHz Stereo");
    EXPECT_EQ(inputFormat(48000.0, 1), "48 kHz Mono");
    EXPECT_EQ(inputFormat(96000.0, 6), "96 kHz 6 Channels");
    EXPECT_EQ(inputFormat(0.0, 2), "48 kHz Stereo");
}

TEST(ChannelSummary, SignalFlowAllOffAndAllOn) {
    const auto off = signalFlow(ChannelSettings{});
    // When everything is off, only Gate, EQ and Comp sit between In and Out, each dimmed to
    // secondary at 0.2. Norm, Lim, Wide and XFed leave no chip at all.
    EXPECT_EQ(texts(off), (std::vector<QString>{"Signal Flow:", "In", "→", "Gate", "→", "EQ", "→", "Comp", "→", "Out"}));
    for (const char* dimmed : {"Gate", "EQ", "Comp"}) {
        const auto chip = std::find_if(off.begin(), off.end(), [&](const FlowElement& e) { return e.text == dimmed; });
        EXPECT_EQ(*chip, (FlowElement{dimmed, "secondary", 0.2, false}));
    }

    const auto on = signalFlow(everythingOn());
    EXPECT_EQ(texts(on), (std::vector<QString>{"Signal Flow:", "In", "→", "Norm", "→", "Gate", "→", "EQ", "→", "Comp", "→",
                                               "Lim", "→", "Wide", "→", "XFed", "→", "Out"}));
    const std::vector<std::pair<const char*, const char*>> tones = {
        {"Norm", "systemGreen"}, {"Gate", "systemGreen"}, {"EQ", "accent"},       {"Comp", "systemOrange"},
        {"Lim", "systemRed"},    {"Wide", "systemCyan"},  {"XFed", "systemPink"},
    };
    for (const auto& [text, tone] : tones) {
        const auto chip = std::find_if(on.begin(), on.end(), [&](const FlowElement& e) { return e.text == text; });
        EXPECT_EQ(*chip, (FlowElement{text, tone, 0.7, true}));
    }
}

TEST(ChannelSummary, WidthAndCrossfeedShowOnlyWhenTheyAct) {
    struct Case {
        float width;
        float crossfeed;
        bool wide;
        bool crossfed;
    };
    // Width counts as acting on either side of 1.0. A crossfeed of 0.01 does not show, while 0.02
    // does.
    const Case cases[] = {{1.0f, 0.0f, false, false}, {1.05f, 0.01f, true, false}, {0.95f, 0.02f, true, true}};
    for (const Case& c : cases) {
        ChannelSettings s;
        s.stereoWidth = c.width;
        s.crossfeedAmount = c.crossfeed;
        const auto flow = texts(signalFlow(s));
        EXPECT_EQ(std::count(flow.begin(), flow.end(), "Wide") == 1, c.wide) << c.width;
        EXPECT_EQ(std::count(flow.begin(), flow.end(), "XFed") == 1, c.crossfed) << c.crossfeed;
    }
}

TEST(ChannelSummary, DeviceRowsShowTheDeviceThatPlays) {
    ChannelSettings c;
    c.defaultDevice = DeviceFacts{"Built-in Speakers", "Acme Audio", true};
    // Without a routed device, the rows describe the default device and say "Default". With one,
    // they say "Custom", and the last field follows the routed device's own flag, so routing to
    // the default device still reads "Yes".
    EXPECT_EQ(deviceRows(c), (DeviceRows{"Built-in Speakers", "Acme Audio", "Default", "Yes"}));
    EXPECT_EQ(signalChain(c)[6].detail, "System Default");

    c.routedDevice = DeviceFacts{"USB DAC", "Dac Makers", false};
    EXPECT_EQ(deviceRows(c), (DeviceRows{"USB DAC", "Dac Makers", "Custom", "No"}));
    c.routedDevice = DeviceFacts{"Built-in Speakers", "Acme Audio", true};
    EXPECT_EQ(deviceRows(c), (DeviceRows{"Built-in Speakers", "Acme Audio", "Custom", "Yes"}));

    EXPECT_EQ(deviceRows(ChannelSettings{}), (DeviceRows{"System Default", "", "Default", "Yes"}));
}

}  // namespace
}  // namespace tessaphone::app
