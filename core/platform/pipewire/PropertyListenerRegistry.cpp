/*
 * Keeps the listener registrations of one audio system and hands each announced property change to
 * them. notify() posts a deliver() task onto the registry's own ThreadQueue. deliver() takes a
 * snapshot of the matching registrations under mutex_, then posts blocks to their queues and calls
 * procedures directly on the notification thread, with the lock released. calling_ and callDone_
 * let remove() wait for a procedure call in progress, and each registration's removed flag stops a
 * call whose registration went after the snapshot was taken.
 */
#include "platform/pipewire/PropertyListenerRegistry.h"

#include <algorithm>
#include <atomic>

namespace tessaphone::platform {

// One listener: either a procedure with its client data, or a block with the queue it runs on. It
// is shared between registrations_ and any delivery already holding it, so a removal stays visible
// to that delivery.
struct PropertyListenerRegistry::Registration {
    AudioObjectID object = 0;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc = nullptr;
    void* clientData = nullptr;
    Queue* queue = nullptr;
    AudioObjectPropertyListenerBlockRef block;
    // Set by remove, removeBlock and the destructor; a posted block reads it on its own queue
    // without mutex_, hence atomic.
    std::atomic<bool> removed{false};

    bool isBlock() const { return block != nullptr; }
};

PropertyListenerRegistry::PropertyListenerRegistry(const std::string& threadLabel)
    : thread_(std::make_shared<ThreadQueue>(threadLabel)) {
    // The empty-handed sync runs on the notification thread, so notifyThread_ is set before the
    // constructor returns; remove and drain compare against it.
    thread_->sync([this] { notifyThread_ = std::this_thread::get_id(); });
}

PropertyListenerRegistry::~PropertyListenerRegistry() {
    std::shared_ptr<ThreadQueue> thread;
    {
        std::lock_guard lock(mutex_);
        // Marking each one keeps blocks already posted to client queues from calling in after the
        // registry is gone.
        for (auto& r : registrations_) r->removed = true;
        registrations_.clear();
        // Moving thread_ out under the lock makes later notify and drain find nothing to post to;
        // the reset happens after unlocking, because a deliver still running on that thread takes
        // mutex_.
        thread = std::move(thread_);
    }
    thread.reset();  // joins the notification thread
}

OSStatus PropertyListenerRegistry::add(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                       AudioObjectPropertyListenerProc proc, void* clientData) {
    // A null procedure is refused and nothing is registered.
    if (!proc) return kAudioHardwareIllegalOperationError;
    auto r = std::make_shared<Registration>();
    r->object = object;
    r->address = address;
    r->proc = proc;
    r->clientData = clientData;
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(r));
    return noErr;
}

OSStatus PropertyListenerRegistry::remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                          AudioObjectPropertyListenerProc proc, void* clientData) {
    std::unique_lock lock(mutex_);
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
        return !r->isBlock() && r->object == object && r->address == address && r->proc == proc &&
               r->clientData == clientData;
    });
    if (it == registrations_.end()) return kAudioHardwareIllegalOperationError;
    // The copy keeps the registration alive while waiting for calling_ to move off it.
    std::shared_ptr<Registration> r = *it;
    registrations_.erase(it);
    r->removed = true;
    // A procedure removing itself, or another listener, from inside a call would wait on its own
    // call forever, so removal from the notification thread returns at once; the removed flag
    // still blocks later calls.
    if (std::this_thread::get_id() != notifyThread_) {
        // wait releases mutex_, letting deliver clear calling_ and signal callDone_.
        callDone_.wait(lock, [&] { return calling_ != r; });
    }
    return noErr;
}

OSStatus PropertyListenerRegistry::addBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                                            AudioObjectPropertyListenerBlockRef block) {
    // A missing block, or one that holds nothing to call, is refused.
    if (!block || !*block) return kAudioHardwareIllegalOperationError;
    auto r = std::make_shared<Registration>();
    r->object = object;
    r->address = address;
    r->queue = &queue;
    r->block = std::move(block);
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(r));
    return noErr;
}

OSStatus PropertyListenerRegistry::removeBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                               Queue& queue, const AudioObjectPropertyListenerBlockRef& block) {
    // No wait here: a block already posted checks removed when its queue runs it and is skipped,
    // but one already running is not waited for.
    std::lock_guard lock(mutex_);
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
        return r->isBlock() && r->object == object && r->address == address && r->queue == &queue && r->block == block;
    });
    if (it == registrations_.end()) return kAudioHardwareIllegalOperationError;
    (*it)->removed = true;
    registrations_.erase(it);
    return noErr;
}

void PropertyListenerRegistry::notify(AudioObjectID object, AudioObjectPropertyAddress address) {
    std::shared_ptr<ThreadQueue> thread;
    {
        std::lock_guard lock(mutex_);
        // The copy is taken under the lock so a concurrent destructor either sees this post go
        // through or leaves nothing to post to.
        thread = thread_;
    }
    if (thread) thread->post([this, object, address] { deliver(object, address); });
}

void PropertyListenerRegistry::drain() {
    // sync from the notification thread would wait on itself.
    if (std::this_thread::get_id() == notifyThread_) return;
    std::shared_ptr<ThreadQueue> thread;
    {
        std::lock_guard lock(mutex_);
        thread = thread_;
    }
    // The empty task only comes back after earlier deliver tasks; blocks are by then posted to
    // their queues, not necessarily run.
    if (thread) thread->sync([] {});
}

void PropertyListenerRegistry::deliver(AudioObjectID object, AudioObjectPropertyAddress address) {
    // Working on a copy lets listeners add or remove registrations during the loop, and no
    // listener runs with mutex_ held.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_) {
            if (r->object == object && r->address == address) matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        if (r->isBlock()) {
            // The task owns r, so the block outlives a removal; removed is checked only when the
            // queue runs it.
            r->queue->post([r, object, address] {
                if (!r->removed) (*r->block)(object, 1, &address);
            });
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Checking removed and setting calling_ in one locked step is what remove's wait
            // relies on: a removal either comes before and skips the call, or waits for it to end.
            if (r->removed) continue;
            calling_ = r;
        }
        r->proc(object, 1, &address, r->clientData);
        {
            std::lock_guard lock(mutex_);
            calling_.reset();
        }
        // Wakes any remove waiting for this registration's call to finish.
        callDone_.notify_all();
    }
}

}  // namespace tessaphone::platform
