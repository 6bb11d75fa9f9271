#pragma once

#include <memory>
#include <utility>

namespace tessaphone::control {

// Work queued or delayed on a queue holds its owner's token weakly and does nothing once the
// owner is gone. The owner resets the token first thing in its destructor.
class LifetimeToken {
public:
    template <typename F>
    auto guard(F work) const {
        return [alive = std::weak_ptr<int>(token_), work = std::move(work)]() mutable {
            if (alive.lock()) work();
        };
    }
    std::weak_ptr<int> weak() const { return token_; }
    void reset() { token_.reset(); }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace tessaphone::control
