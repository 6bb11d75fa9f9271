/*
 * Builds the mixer's error values. Each named constructor fills in a kind with the PID, OS status
 * or text it needs and passes zero or empty for the rest. The constructor formats the description
 * once from those fields. describe picks the message by kind, and only the kinds that carry a
 * status append it.
 */
#include "control/TessaphoneError.h"

namespace tessaphone::control {

TessaphoneError::TessaphoneError(Kind kind, std::int32_t pid, std::int32_t status, std::string text)
    : kind_(kind),
      pid_(pid),
      status_(status),
      text_(std::move(text)),
      description_(describe(kind_, pid_, status_, text_)) {}

TessaphoneError TessaphoneError::tapNotFound(std::int32_t pid) { return {Kind::tapNotFound, pid, 0, {}}; }
TessaphoneError TessaphoneError::tapCreationFailed(std::int32_t pid, std::int32_t status) {
    return {Kind::tapCreationFailed, pid, status, {}};
}
TessaphoneError TessaphoneError::deviceCreationFailed(std::int32_t status) {
    return {Kind::deviceCreationFailed, 0, status, {}};
}
TessaphoneError TessaphoneError::pipelineFailed(std::int32_t status) { return {Kind::pipelineFailed, 0, status, {}}; }
TessaphoneError TessaphoneError::deviceNotFound(std::string uid) { return {Kind::deviceNotFound, 0, 0, std::move(uid)}; }
TessaphoneError TessaphoneError::recordingFileCreationFailed(std::string path) {
    return {Kind::recordingFileCreationFailed, 0, 0, std::move(path)};
}
TessaphoneError TessaphoneError::audioSystemError(std::string operation, std::int32_t status) {
    return {Kind::audioSystemError, 0, status, std::move(operation)};
}
TessaphoneError TessaphoneError::noDefaultDevice() { return {Kind::noDefaultDevice, 0, 0, {}}; }

std::string TessaphoneError::describe(Kind kind, std::int32_t pid, std::int32_t status, const std::string& text) {
    // std::to_string writes plain decimal with a leading '-' whatever the user's locale.
    const std::string osStatus = " (OSStatus " + std::to_string(status) + ")";
    switch (kind) {
    case Kind::tapNotFound: return "No active tap for PID " + std::to_string(pid);
    case Kind::tapCreationFailed: return "Failed to set up audio capture for PID " + std::to_string(pid) + osStatus;
    case Kind::deviceCreationFailed: return "Failed to create audio device" + osStatus;
    case Kind::pipelineFailed: return "Audio pipeline setup failed" + osStatus;
    case Kind::deviceNotFound: return "Output device not found: " + text;
    case Kind::recordingFileCreationFailed: return "Could not create recording file at " + text;
    // The text is the name of the operation, so an operation "Start" with status 5 reads "Start
    // failed (OSStatus 5)".
    case Kind::audioSystemError: return text + " failed" + osStatus;
    case Kind::noDefaultDevice: return "Could not determine default output device";
    }
    // Reached only for a kind value outside the enumerators, which then gets an empty description.
    return {};
}

}  // namespace tessaphone::control
