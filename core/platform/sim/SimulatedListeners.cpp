// The simulated audio system's property listeners: registration, removal and delivery of each
// notification on its listener's queue.

#include "platform/sim/SimulatedAudioSystemParts.h"

namespace tessaphone::platform {

namespace {

// The listener token whose notification this thread is delivering right now, or null outside any
// delivery. deactivate compares against it to tell a removal made from inside that listener's own
// callback.
thread_local const SimulatedAudioSystem::ListenerToken* currentDelivery = nullptr;

// Runs `function` while holding the token's mutex, and skips it if the listener was removed after
// its task was queued. Because the lock is held for the whole call, deactivate from another thread
// blocks until a delivery that is under way has finished.
template <typename Function>
void deliver(const std::shared_ptr<SimulatedAudioSystem::ListenerToken>& token, Function&& function) {
    std::lock_guard lock(token->mutex);
    if (!token->active) return;
    currentDelivery = token.get();
    function();
    currentDelivery = nullptr;
}

}  // namespace

// Clears the token's active flag, so tasks that are already queued for this listener do nothing
// when they run. From any other thread it takes the token's lock first, which waits for a running
// delivery of the same listener to end.
void deactivate(const std::shared_ptr<SimulatedAudioSystem::ListenerToken>& token) {
    if (currentDelivery == token.get()) {
        token->active = false;  // removed from inside its own delivery: this thread holds the lock
        return;
    }
    std::lock_guard lock(token->mutex);
    token->active = false;
}

// Posts one task for each listener whose object and address both match. Proc listeners go on the
// shared notificationQueue_, and block listeners go on the queue they registered. Each task
// captures the token and the callback by value, so it stays usable after its listener is erased.
// At run time the token's active flag decides whether the callback is called. Each notification
// carries exactly one address.
void SimulatedAudioSystem::notifyLocked(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    for (const ProcListener& l : procListeners_) {
        if (l.object != object || !(l.address == address)) continue;
        notificationQueue_->post([token = l.token, proc = l.proc, clientData = l.clientData, object, address] {
            deliver(token, [&] { proc(object, 1, &address, clientData); });
        });
    }
    for (const BlockListener& l : blockListeners_) {
        if (l.object != object || !(l.address == address)) continue;
        l.queue->post([token = l.token, block = l.block, object, address] {
            deliver(token, [&] { (*block)(object, 1, &address); });
        });
    }
}

// ---- AudioSystem: listeners -----------------------------------------------------------------------

OSStatus SimulatedAudioSystem::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                   AudioObjectPropertyListenerProc proc, void* clientData) {
    // mutex_ is held throughout, so adding a listener cannot interleave with notifyLocked walking
    // procListeners_.
    std::lock_guard lock(mutex_);
    // When injected gives a status other than noErr, nothing is registered. That status is
    // recorded and returned just the same.
    OSStatus status = injected(SimulatedCall::addPropertyListener, object);
    if (status == noErr) {
        // The checks run in order: a null proc is rejected, then the object must be the system
        // object, a known device or a known process. Duplicates are accepted: registering the same
        // proc and data twice gives two listeners, and each is notified.
        if (!proc) status = kAudioHardwareIllegalOperationError;
        else if (object != kAudioObjectSystemObject && !findDevice(object) && !processes_.count(object))
            status = kAudioHardwareBadObjectError;
        else procListeners_.push_back(ProcListener{object, address, proc, clientData, std::make_shared<ListenerToken>()});
    }
    record(SimulatedCall::addPropertyListener, object, status);
    return status;
}

// Removes the first listener that matches all four of object, address, proc and clientData. When
// none matches, the result is kAudioHardwareIllegalOperationError.
OSStatus SimulatedAudioSystem::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                      AudioObjectPropertyListenerProc proc, void* clientData) {
    std::shared_ptr<ListenerToken> token;
    OSStatus status;
    {
        std::lock_guard lock(mutex_);
        status = injected(SimulatedCall::removePropertyListener, object);
        if (status == noErr) {
            auto it = std::find_if(procListeners_.begin(), procListeners_.end(), [&](const ProcListener& l) {
                return l.object == object && l.address == address && l.proc == proc && l.clientData == clientData;
            });
            if (it == procListeners_.end()) {
                status = kAudioHardwareIllegalOperationError;
            } else {
                token = it->token;
                procListeners_.erase(it);
            }
        }
        record(SimulatedCall::removePropertyListener, object, status);
    }
    // This runs after mutex_ is released. A callback that calls a method taking mutex_ can
    // therefore finish instead of deadlocking against this wait. Once it returns, no new call of
    // this proc begins.
    if (token) deactivate(token);  // waits for a delivery under way
    return status;
}

// The queue is stored by address and used later by notifyLocked, so it has to outlive the
// listener. A block is rejected both when the reference is null and when the callable it holds is
// empty.
OSStatus SimulatedAudioSystem::addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                        Queue& queue, AudioObjectPropertyListenerBlockRef block) {
    std::lock_guard lock(mutex_);
    OSStatus status = injected(SimulatedCall::addPropertyListenerBlock, object);
    if (status == noErr) {
        if (!block || !*block) status = kAudioHardwareIllegalOperationError;
        else if (object != kAudioObjectSystemObject && !findDevice(object) && !processes_.count(object))
            status = kAudioHardwareBadObjectError;
        else
            blockListeners_.push_back(
                BlockListener{object, address, &queue, std::move(block), std::make_shared<ListenerToken>()});
    }
    record(SimulatedCall::addPropertyListenerBlock, object, status);
    return status;
}

// A listener matches only when it has the same queue object, compared by address, and a block that
// compares equal, as well as the same object and address.
OSStatus SimulatedAudioSystem::removePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                           Queue& queue, const AudioObjectPropertyListenerBlockRef& block) {
    std::shared_ptr<ListenerToken> token;
    OSStatus status;
    {
        std::lock_guard lock(mutex_);
        status = injected(SimulatedCall::removePropertyListenerBlock, object);
        if (status == noErr) {
            auto it = std::find_if(blockListeners_.begin(), blockListeners_.end(), [&](const BlockListener& l) {
                return l.object == object && l.address == address && l.queue == &queue && l.block == block;
            });
            if (it == blockListeners_.end()) {
                status = kAudioHardwareIllegalOperationError;
            } else {
                token = it->token;
                blockListeners_.erase(it);
            }
        }
        record(SimulatedCall::removePropertyListenerBlock, object, status);
    }
    // Same ordering as in removePropertyListener: the token is deactivated, waiting for a delivery
    // under way, only after mutex_ is released.
    if (token) deactivate(token);
    return status;
}
}  // namespace tessaphone::platform
