#pragma once

#include "platform/Executor.h"
#include "platform/ThreadQueue.h"

#include <memory>
#include <string>

class QObject;

namespace tessaphone::exec {

// The program's executor under Qt: the main queue is the event loop of the thread that created
// the executor (tasks, delayed tasks and repeating timers are delivered as events of that loop),
// serial queues and the background queue are threads of their own.
//
// The main queue may be posted to from any thread. Its timers fire on the event loop's thread;
// cancel() may be called from any thread and stops further firings at once. Work still queued
// when the executor is destroyed is dropped.
class QtExecutor final : public platform::Executor {
public:
    QtExecutor();
    ~QtExecutor() override;
    QtExecutor(const QtExecutor&) = delete;
    QtExecutor& operator=(const QtExecutor&) = delete;

    platform::Queue& main() override;
    std::shared_ptr<platform::Queue> makeSerialQueue(const std::string& label) override;
    platform::Queue& background() override;

private:
    std::unique_ptr<platform::Queue> main_;
    std::shared_ptr<platform::ThreadQueue> background_;
};

}  // namespace tessaphone::exec
