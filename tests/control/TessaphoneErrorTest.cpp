/*
 * Checks that each TessaphoneError factory gives its fixed message through both errorDescription
 * and what(), that two errors are equal only when kind and payload match, and that one can be
 * caught as std::exception.
 */
#include "control/TessaphoneError.h"

#include <gtest/gtest.h>

using tessaphone::control::TessaphoneError;

TEST(TessaphoneError, MessagesOfEveryCase) {
    // Besides one case per kind, this covers an empty UID, which keeps the trailing space, a
    // negative pid, and INT32_MIN printed in full.
    const std::pair<TessaphoneError, const char*> cases[] = {
        {TessaphoneError::tapNotFound(4242), "No active tap for PID 4242"},
        {TessaphoneError::tapCreationFailed(123, -50), "Failed to set up audio capture for PID 123 (OSStatus -50)"},
        {TessaphoneError::deviceCreationFailed(1852797029), "Failed to create audio device (OSStatus 1852797029)"},
        {TessaphoneError::pipelineFailed(-10851), "Audio pipeline setup failed (OSStatus -10851)"},
        {TessaphoneError::deviceNotFound("alsa_output.pci"), "Output device not found: alsa_output.pci"},
        {TessaphoneError::deviceNotFound(""), "Output device not found: "},
        {TessaphoneError::recordingFileCreationFailed("/tmp/a b.wav"), "Could not create recording file at /tmp/a b.wav"},
        {TessaphoneError::audioSystemError("AudioDeviceStart", 35), "AudioDeviceStart failed (OSStatus 35)"},
        {TessaphoneError::noDefaultDevice(), "Could not determine default output device"},
        {TessaphoneError::tapNotFound(-1), "No active tap for PID -1"},
        {TessaphoneError::pipelineFailed(INT32_MIN), "Audio pipeline setup failed (OSStatus -2147483648)"},
    };
    for (const auto& [error, text] : cases) {
        // errorDescription returns an optional, which must hold a value for every kind.
        ASSERT_TRUE(error.errorDescription());
        EXPECT_EQ(*error.errorDescription(), text);
        EXPECT_STREQ(error.what(), text);
    }
}

TEST(TessaphoneError, EqualWhenKindAndPayloadAreEqual) {
    EXPECT_EQ(TessaphoneError::tapCreationFailed(1, 2), TessaphoneError::tapCreationFailed(1, 2));
    EXPECT_NE(TessaphoneError::tapCreationFailed(1, 2), TessaphoneError::tapCreationFailed(1, 3));
    // The same payload under a different kind compares unequal.
    EXPECT_NE(TessaphoneError::deviceCreationFailed(7), TessaphoneError::pipelineFailed(7));
    EXPECT_NE(TessaphoneError::deviceNotFound("a"), TessaphoneError::recordingFileCreationFailed("a"));
    EXPECT_EQ(TessaphoneError::noDefaultDevice(), TessaphoneError::noDefaultDevice());
}

TEST(TessaphoneError, CanBeThrownAndCaughtAsAnException) {
    try {
        throw TessaphoneError::deviceNotFound("usb");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Output device not found: usb");
        // Returning here skips the FAIL that follows, which runs only if nothing was thrown.
        return;
    }
    FAIL() << "not thrown";
}
