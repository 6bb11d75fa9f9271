#pragma once

#include "platform/Executor.h"

#include <memory>

namespace tessaphone::platform {

// A repeating timer made of a queue's delayed work: each firing posts the next one, one interval
// later, until the returned timer is cancelled or destroyed. For queues without a timer of their own.
std::unique_ptr<Timer> scheduleRepeatingOn(Queue& queue, Seconds interval, Task task);

}  // namespace tessaphone::platform
