/*
 * Checks the platform audio types. Four-character codes pack their characters big-endian into 32
 * bits. Each stereo mixdown tap description gets a new random version-4 UUID. Buffer list storage
 * sizes one float buffer per entry of its channel list and keeps the same sample memory when
 * moved.
 */
#include "platform/AudioSystem.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace tessaphone::platform;

TEST(AudioTypesTest, FourCharCodesAreBigEndian) {
    EXPECT_EQ(fourCharCode("dev#"), 0x64657623u);
    EXPECT_EQ(kAudioObjectPropertyScopeOutput, 0x6f757470u);
    EXPECT_EQ(kAudioDeviceTransportTypeBluetooth, 0x626c7565u);
    EXPECT_EQ(kAudioFormatLinearPCM, fourCharCode("lpcm"));
}

TEST(AudioTypesTest, TapUUIDsAreFreshVersion4Strings) {
    // Lowercase hex, with the version digit 4 and a variant digit of 8, 9, a or b.
    std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        TapDescription d = TapDescription::stereoMixdownOfProcesses({7});
        EXPECT_TRUE(std::regex_match(d.uuid, form)) << d.uuid;
        EXPECT_TRUE(d.isMixdown);
        EXPECT_FALSE(d.isMono);
        seen.insert(d.uuid);
    }
    // Fifty descriptions must give fifty distinct UUIDs.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(AudioTypesTest, BufferStorageKeepsPointersAcrossMoves) {
    // One buffer per channel count, each sized channels × 8 frames × 4 bytes: 2 × 8 × 4 = 64 and 1
    // × 8 × 4 = 32. frameCount gives the 8 back.
    AudioBufferListStorage a({2, 1}, 8);
    ASSERT_EQ(a.list().mNumberBuffers, 2u);
    EXPECT_EQ(a.list().mBuffers[0].mDataByteSize, 64u);
    EXPECT_EQ(a.list().mBuffers[1].mDataByteSize, 32u);
    EXPECT_EQ(a.list().mBuffers[0].frameCount(), 8u);
    a.samples(0)[3] = 0.5f;
    // After clearData(1) the second buffer's data is null; the move keeps that, and copy(1) then
    // returns nothing.
    a.clearData(1);
    float* before = a.samples(0);

    AudioBufferListStorage b(std::move(a));
    // The moved-from storage reports no buffers, while the new one holds the same sample memory,
    // so a pointer taken before the move still reads the stored 0.5.
    EXPECT_EQ(a.list().mNumberBuffers, 0u);
    ASSERT_EQ(b.list().mNumberBuffers, 2u);
    EXPECT_EQ(b.list().mBuffers[0].mData, before);
    EXPECT_EQ(b.list().mBuffers[0].mData[3], 0.5f);
    EXPECT_EQ(b.list().mBuffers[1].mData, nullptr);
    EXPECT_TRUE(b.copy(1).empty());
}
