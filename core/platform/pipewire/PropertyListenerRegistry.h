#pragma once

#include "platform/AudioSystem.h"
#include "platform/ThreadQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaphone::platform {

// The property listeners of one audio system and the thread that calls them. Changes are
// announced from any thread with notify(); procedures then run on the registry's own notification
// thread, blocks are posted to the queue they were registered with. Removal follows the audio
// system's contract: a procedure call under way is waited for (unless the removal comes from
// inside that call), and a block removed before its delivery ran is not called.
class PropertyListenerRegistry {
public:
    explicit PropertyListenerRegistry(const std::string& threadLabel);
    ~PropertyListenerRegistry();
    PropertyListenerRegistry(const PropertyListenerRegistry&) = delete;
    PropertyListenerRegistry& operator=(const PropertyListenerRegistry&) = delete;

    OSStatus add(AudioObjectID object, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
                 void* clientData);
    OSStatus remove(AudioObjectID object, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
                    void* clientData);
    OSStatus addBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                      AudioObjectPropertyListenerBlockRef block);
    OSStatus removeBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                         const AudioObjectPropertyListenerBlockRef& block);

    // Announces one changed property; never blocks on a listener.
    void notify(AudioObjectID object, AudioObjectPropertyAddress address);

    // Waits until every announcement made so far has been handed to its listeners.
    void drain();

private:
    struct Registration;
    void deliver(AudioObjectID object, AudioObjectPropertyAddress address);

    std::mutex mutex_;
    std::condition_variable callDone_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    std::shared_ptr<Registration> calling_;  // the procedure registration being called now
    std::thread::id notifyThread_;
    std::shared_ptr<ThreadQueue> thread_;
};

}  // namespace tessaphone::platform
