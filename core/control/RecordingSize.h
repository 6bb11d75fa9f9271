#pragma once

#include "engine/RecordingFormat.h"

#include <QString>

namespace tessaphone::control {

// What a second of recording takes on disk, estimated whatever the tap's real rate: 48 kHz
// stereo 32-bit float for WAV, AAC at 256 kbit/s for M4A.
double recordingBytesPerSecond(engine::RecordingFormat format);

// A byte count as the views show it, in the C locale: "375 KB", "1.1 MB", "1.00 GB".
QString formattedByteCount(double bytes);

}  // namespace tessaphone::control
