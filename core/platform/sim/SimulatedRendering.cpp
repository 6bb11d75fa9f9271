// The simulated audio system's render procedures: registering, starting and stopping them, and
// driving them, by render() from a test or in real time from a thread of their own.

#include "platform/sim/SimulatedAudioSystemParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessaphone::platform {

namespace {

// The registration whose proc this thread is running, or null. stopRegistration rejects a stop or
// destroy that comes from inside that proc, because waiting for inFlight to reach zero would then
// wait on itself.
thread_local const SimulatedAudioSystem::Registration* currentRegistration = nullptr;

// Host time for the time stamps, in steady_clock nanoseconds. The epoch is whatever steady_clock
// uses, so only differences between values mean anything.
std::uint64_t monotonicNanoseconds() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Calls the registration's procedure once if it is started; returns whether it was called.
bool invoke(SimulatedAudioSystem::Registration& r, const AudioBufferList* input, AudioBufferList* output,
            std::uint32_t frames) {
    bool called = false;
    // inFlight is raised before started is checked. stopRegistration clears started and then waits
    // for inFlight to reach zero, so it cannot return while a call that saw started as true is
    // still running.
    r.inFlight.fetch_add(1);
    // A second driver arriving while the procedure runs skips this period instead of running it
    // at the same time (a device has one render thread).
    if (r.started.load() && !r.calling.test_and_set(std::memory_order_acquire)) {
        // One stamp serves as the now, input and output time. Its sample time is the number of
        // frames rendered so far: after three 512-frame calls it is 1536.
        AudioTimeStamp stamp;
        stamp.mSampleTime = double(r.frames.load(std::memory_order_relaxed));
        stamp.mHostTime = monotonicNanoseconds();
        currentRegistration = &r;
        r.proc(r.device, &stamp, input, &stamp, output, &stamp, r.clientData);
        currentRegistration = nullptr;
        // The peak is the largest absolute sample of the first output buffer only, taken after the
        // proc has written it. It is 0 when there is no output data.
        float peak = 0;
        if (output && output->mNumberBuffers > 0 && output->mBuffers[0].mData) {
            const AudioBuffer& b = output->mBuffers[0];
            for (std::size_t i = 0; i < b.sampleCount(); ++i) peak = std::max(peak, std::fabs(b.mData[i]));
        }
        r.lastPeak.store(peak, std::memory_order_relaxed);
        // Frames and cycles advance only when the proc was actually called, so a skipped period
        // adds nothing to the sample time.
        r.frames.fetch_add(frames, std::memory_order_relaxed);
        r.cycles.fetch_add(1, std::memory_order_relaxed);
        r.calling.clear(std::memory_order_release);
        called = true;
    }
    // The last caller to leave wakes the waiters in stopRegistration.
    if (r.inFlight.fetch_sub(1) == 1) r.inFlight.notify_all();
    return called;
}

// The longest buffer of the list, in frames; 0 for a list with no buffers.
std::uint32_t maxFrames(const AudioBufferList& list) {
    std::size_t frames = 0;
    for (std::uint32_t i = 0; i < list.mNumberBuffers; ++i) frames = std::max(frames, list.mBuffers[i].frameCount());
    return std::uint32_t(frames);
}

// The piece [offset, offset + count) frames of every buffer of `list`.
void slice(const AudioBufferList& list, std::uint32_t offset, std::uint32_t count, std::vector<AudioBuffer>& out) {
    out.clear();
    for (std::uint32_t i = 0; i < list.mNumberBuffers; ++i) {
        const AudioBuffer& b = list.mBuffers[i];
        // A buffer with zero channels is treated as one channel for the offset arithmetic, but the
        // piece keeps the original channel count.
        std::size_t channels = b.mNumberChannels > 0 ? b.mNumberChannels : 1;
        std::size_t frames = b.frameCount();
        // Offsets past a shorter buffer's end give an empty piece. With 1000 frames and offset
        // 1024, start is 1000 and n is 0. The pieces point into the caller's memory, so procs
        // write straight into the caller's output.
        std::size_t start = std::min<std::size_t>(offset, frames);
        std::size_t n = std::min<std::size_t>(count, frames - start);
        AudioBuffer piece;
        piece.mNumberChannels = b.mNumberChannels;
        piece.mDataByteSize = std::uint32_t(n * channels * sizeof(float));
        piece.mData = b.mData ? b.mData + start * channels : nullptr;
        out.push_back(piece);
    }
}

// Runs on the registration's own thread until exitThread is set. Each period it builds the input
// from the sine tones of the running sources, zeroes the output, calls invoke, and sleeps until
// the next deadline.
void runRealtime(SimulatedAudioSystem::Registration& r) {
    // The per-cycle frame count is kept within 1 to kAudioMaxFramesPerCallback, so a configured 0
    // still renders a frame per cycle.
    const std::uint32_t frames = std::clamp<std::uint32_t>(r.framesPerCycle, 1, kAudioMaxFramesPerCallback);
    AudioBufferListStorage input(1, r.inputChannels, frames);
    AudioBufferListStorage output(1, r.outputChannels, frames);
    // There is one phase per source, kept across cycles, so each tone stays continuous across
    // cycle boundaries.
    std::vector<double> phases(r.sources.size(), 0.0);
    // One cycle lasts frames / sampleRate seconds: 512 frames at 48000 Hz gives about 10.67 ms.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(frames) / r.sampleRate));
    auto next = std::chrono::steady_clock::now();
    const double twoPi = 6.283185307179586;
    while (!r.exitThread.load()) {
        float* in = input.samples(0);
        std::fill(in, in + std::size_t(frames) * r.inputChannels, 0.0f);
        for (std::size_t s = 0; s < r.sources.size(); ++s) {
            const auto& source = *r.sources[s];
            if (!source.runningOutput.load(std::memory_order_relaxed)) continue;
            // The phase step per frame: 440 Hz at 48000 Hz gives about 0.0576 radians. Each source
            // adds the same value to every input channel.
            double step = twoPi * source.frequency.load(std::memory_order_relaxed) / r.sampleRate;
            float amplitude = source.amplitude.load(std::memory_order_relaxed);
            for (std::uint32_t f = 0; f < frames; ++f) {
                float v = amplitude * float(std::sin(phases[s]));
                // Wrapping the phase into [0, 2π) keeps sin's argument small, so precision does
                // not drift over a long run.
                phases[s] = std::fmod(phases[s] + step, twoPi);
                for (std::uint32_t c = 0; c < r.inputChannels; ++c) in[f * r.inputChannels + c] += v;
            }
        }
        float* out = output.samples(0);
        std::fill(out, out + std::size_t(frames) * r.outputChannels, 0.0f);
        invoke(r, &input.list(), &output.list(), frames);
        // Deadlines advance from the previous deadline, not from now, so sleep overshoot does not
        // accumulate. After more than 8 periods of lag the schedule restarts from now instead of
        // running the missed cycles back to back.
        next += period;
        auto now = std::chrono::steady_clock::now();
        if (now > next + 8 * period) next = now;  // fell far behind (debugger, overload): do not burst
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

// Clearing started first makes every later invoke skip the proc. The method then waits until no
// invoke is in flight, and finally ends and joins the realtime thread if there is one.
void SimulatedAudioSystem::stopRegistration(Registration& r) {
    r.started.store(false);
    // The value is re-read after each wake, because the wait returns whenever the count differs
    // from `count`, and the new count may still be nonzero.
    for (int count = r.inFlight.load(); count != 0; count = r.inFlight.load()) r.inFlight.wait(count);
    // threadMutex keeps this join from racing with startThread creating a thread for the same
    // registration.
    std::lock_guard lock(r.threadMutex);
    if (r.thread.joinable()) {
        r.exitThread.store(true);
        r.thread.join();
    }
}

// This does nothing when a thread already runs. The thread holds its own shared_ptr, so the
// registration lives until the thread ends even after destroyIOProcID has erased it.
void SimulatedAudioSystem::startThread(const std::shared_ptr<Registration>& r) {
    std::lock_guard lock(r->threadMutex);
    if (r->thread.joinable()) return;
    r->exitThread.store(false);
    r->thread = std::thread([r] { runRealtime(*r); });
}
// ---- Driving --------------------------------------------------------------------------------------

int SimulatedAudioSystem::render(AudioObjectID device, const AudioBufferList& input, AudioBufferList& output) {
    // Collects the started registrations of `device` under mutex_, then calls them with the lock
    // released, so procs may call back into the system. Returns how many proc calls ran, or 0 for
    // an unknown device.
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(mutex_);
        if (!findDevice(device)) return 0;
        for (auto& [id, r] : registrations_)
            if (r->device == device && r->started.load()) targets.push_back(r);
    }
    int calls = 0;
    // The frame count is that of the longest buffer in either list.
    const std::uint32_t frames = std::max(maxFrames(input), maxFrames(output));
    if (frames <= kAudioMaxFramesPerCallback) {
        for (auto& r : targets) calls += invoke(*r, &input, &output, frames) ? 1 : 0;
        return calls;
    }
    std::vector<AudioBuffer> inPieces, outPieces;
    // Longer lists go in chunks of kAudioMaxFramesPerCallback frames, with a shorter final chunk.
    // Each chunk calls every target, so a list 2.5 chunks long calls each target three times.
    for (std::uint32_t offset = 0; offset < frames; offset += kAudioMaxFramesPerCallback) {
        std::uint32_t count = std::min(kAudioMaxFramesPerCallback, frames - offset);
        slice(input, offset, count, inPieces);
        slice(output, offset, count, outPieces);
        AudioBufferList in{std::uint32_t(inPieces.size()), inPieces.empty() ? nullptr : inPieces.data()};
        AudioBufferList out{std::uint32_t(outPieces.size()), outPieces.empty() ? nullptr : outPieces.data()};
        for (auto& r : targets) calls += invoke(*r, &in, &out, count) ? 1 : 0;
    }
    return calls;
}
// ---- AudioSystem: render procedures ---------------------------------------------------------------

AudioResult<AudioDeviceIOProcID> SimulatedAudioSystem::createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                                      void* clientData) {
    std::lock_guard lock(mutex_);
    // result starts out carrying the injected status. Only when that is ok() are the proc and
    // device checked and a registration made.
    auto result = AudioResult<AudioDeviceIOProcID>::failure(injected(SimulatedCall::createIOProcID, device));
    if (result.ok()) {
        if (!proc) {
            result.status = kAudioHardwareIllegalOperationError;
        } else if (!findDevice(device)) {
            result.status = kAudioHardwareBadDeviceError;
        } else {
            auto r = std::make_shared<Registration>();
            // Ids come from an increasing counter, and every new registration starts out stopped.
            r->id = nextProcID_++;
            r->device = device;
            r->proc = proc;
            r->clientData = clientData;
            registrations_[r->id] = r;
            result.value = r->id;
        }
    }
    record(SimulatedCall::createIOProcID, device, result.status);
    return result;
}

// A proc id that is unknown or belongs to another device is rejected before the device's existence
// is checked. Starting a registration that is already started returns noErr and changes nothing.
// In real-time mode, the channel counts, rate and sources are captured here, so later changes take
// effect only at the next start.
OSStatus SimulatedAudioSystem::deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) {
    std::shared_ptr<Registration> threadFor;
    OSStatus status;
    {
        std::lock_guard lock(mutex_);
        status = injected(SimulatedCall::deviceStart, device);
        if (status == noErr) {
            auto it = registrations_.find(procID);
            const Device* d = findDevice(device);
            if (it == registrations_.end() || it->second->device != device) {
                status = kAudioHardwareIllegalOperationError;
            } else if (!d) {
                status = kAudioHardwareBadDeviceError;
            } else if (!it->second->started.load()) {
                Registration& r = *it->second;
                if (options_.realtimeThreads) {
                    r.sources.clear();
                    // Two input channels is the default when the device is not an aggregate, or
                    // when none of its taps match.
                    r.inputChannels = 2;
                    if (d->isAggregate) {
                        bool first = true;
                        // For an aggregate, the input channel count comes from the first matching
                        // tap. Sources come from the processes of every matching tap, skipping
                        // unknown ones. A process named by two taps is added twice.
                        for (const std::string& uuid : d->aggregate.tapUIDs) {
                            for (const auto& [tapID, tap] : taps_) {
                                if (tap.description.uuid != uuid) continue;
                                if (first) r.inputChannels = std::max<std::uint32_t>(1, tap.format.mChannelsPerFrame);
                                first = false;
                                for (AudioObjectID p : tap.description.processes)
                                    if (auto proc = processes_.find(p); proc != processes_.end())
                                        r.sources.push_back(proc->second);
                            }
                        }
                    }
                    r.outputChannels = std::max<std::uint32_t>(1, d->setup.outputChannels);
                    // A sample rate of zero or less falls back to 48000 Hz.
                    r.sampleRate = d->setup.sampleRate > 0 ? d->setup.sampleRate : 48000;
                    r.framesPerCycle = options_.framesPerCycle;
                    threadFor = it->second;
                }
                // started is set before the thread is launched, which happens after mutex_ is
                // released.
                r.started.store(true);
            }
        }
        record(SimulatedCall::deviceStart, device, status);
    }
    if (threadFor) startThread(threadFor);
    return status;
}

OSStatus SimulatedAudioSystem::deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) {
    return stopRegistration(SimulatedCall::deviceStop, device, procID, false);
}

OSStatus SimulatedAudioSystem::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) {
    return stopRegistration(SimulatedCall::destroyIOProcID, device, procID, true);
}

// With `forget`, the registration is erased from the map, as destroyIOProcID needs; a plain stop
// keeps it for a later start. Waiting for calls in flight and joining the thread happen outside
// mutex_, so a running proc that takes mutex_ can finish.
OSStatus SimulatedAudioSystem::stopRegistration(SimulatedCall call, AudioObjectID device, AudioDeviceIOProcID procID,
                                                bool forget) {
    std::shared_ptr<Registration> registration;
    OSStatus status;
    {
        std::lock_guard lock(mutex_);
        status = injected(call, device);
        if (status == noErr) {
            auto it = registrations_.find(procID);
            if (it == registrations_.end() || it->second->device != device || currentRegistration == it->second.get()) {
                status = kAudioHardwareIllegalOperationError;  // unknown, or called from its own procedure
            } else {
                registration = it->second;
                if (forget) registrations_.erase(it);
            }
        }
        record(call, device, status);
    }
    if (registration) stopRegistration(*registration);
    return status;
}
}  // namespace tessaphone::platform
