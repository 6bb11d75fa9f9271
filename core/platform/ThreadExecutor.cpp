/*
 * Builds the real-thread executor: main and background each get a ThreadQueue with its own thread,
 * and every serial queue made later gets a fresh one.
 */
#include "platform/ThreadExecutor.h"

namespace tessaphone::platform {

ThreadExecutor::ThreadExecutor()
    : main_(std::make_shared<ThreadQueue>("main")),
      background_(std::make_shared<ThreadQueue>("com.quillmere.tessaphone.background")) {}

std::shared_ptr<Queue> ThreadExecutor::makeSerialQueue(const std::string& label) {
    return std::make_shared<ThreadQueue>(label);
}

}  // namespace tessaphone::platform
