#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tessaphone::control {

// The ways a tap, a device, the audio pipeline, a recording file or a system audio call can
// fail, each with its user-readable message. A plain value (equal when kind and payload are
// equal) that can also be thrown.
class TessaphoneError : public std::exception {
public:
    enum class Kind {
        tapNotFound,
        tapCreationFailed,
        deviceCreationFailed,
        pipelineFailed,
        deviceNotFound,
        recordingFileCreationFailed,
        audioSystemError,
        noDefaultDevice,
    };

    static TessaphoneError tapNotFound(std::int32_t pid);
    static TessaphoneError tapCreationFailed(std::int32_t pid, std::int32_t status);
    static TessaphoneError deviceCreationFailed(std::int32_t status);
    static TessaphoneError pipelineFailed(std::int32_t status);
    static TessaphoneError deviceNotFound(std::string uid);
    static TessaphoneError recordingFileCreationFailed(std::string path);
    static TessaphoneError audioSystemError(std::string operation, std::int32_t status);
    static TessaphoneError noDefaultDevice();

    Kind kind() const { return kind_; }
    // The payload; fields a kind does not carry are 0 or empty.
    std::int32_t pid() const { return pid_; }
    std::int32_t status() const { return status_; }
    // The device UID, the file path or the operation, by kind.
    const std::string& text() const { return text_; }

    // The user-readable message; always present.
    std::optional<std::string> errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const TessaphoneError& a, const TessaphoneError& b) {
        return a.kind_ == b.kind_ && a.pid_ == b.pid_ && a.status_ == b.status_ && a.text_ == b.text_;
    }

private:
    TessaphoneError(Kind kind, std::int32_t pid, std::int32_t status, std::string text);
    static std::string describe(Kind kind, std::int32_t pid, std::int32_t status, const std::string& text);

    Kind kind_;
    std::int32_t pid_;
    std::int32_t status_;
    std::string text_;
    std::string description_;
};

}  // namespace tessaphone::control
