#pragma once

#include "platform/Executor.h"
#include "platform/ThreadQueue.h"

#include <memory>

namespace tessaphone::platform {

// Executor on real threads for programs and tests that run without Qt's event loop:
// the main queue is a thread of its own.
class ThreadExecutor final : public Executor {
public:
    ThreadExecutor();
    Queue& main() override { return *main_; }
    std::shared_ptr<Queue> makeSerialQueue(const std::string& label) override;
    Queue& background() override { return *background_; }

private:
    std::shared_ptr<ThreadQueue> main_;
    std::shared_ptr<ThreadQueue> background_;
};

}  // namespace tessaphone::platform
