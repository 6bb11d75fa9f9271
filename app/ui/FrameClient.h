#pragma once

namespace tessaphone::app {

// A view object that a FrameListener drives from C++ (its `target`): each frame reaches it as a
// call, with no script run for it.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    // The listener became active at `time` (seconds on the ticker's clock): timing starts afresh.
    virtual void restartFrames(double time) = 0;
    // One frame at `time`.
    virtual void advanceFrame(double time) = 0;
};

}  // namespace tessaphone::app
