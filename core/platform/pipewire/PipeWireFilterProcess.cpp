// The filter device's real-time callback: it takes the cycle's port buffers, lets the handover
// say which input pair is read and whether the device is heard, and runs the render procedures.
// Nothing here allocates, locks or logs.

#include "platform/pipewire/PipeWireFilterDevice.h"

namespace tessaphone::platform {

void PipeWireFilterDevice::onProcess(void* data, spa_io_position* position) {
    std::uint32_t frames = position ? std::uint32_t(position->clock.duration) : 0;
    if (frames == 0) return;
    static_cast<PipeWireFilterDevice*>(data)->runCycle(position, frames);
}

void PipeWireFilterDevice::runCycle(const spa_io_position* position, std::uint32_t frames) {
    HandoverCycle& handover = handover_.cycle();
    handover.beginCycle();
    Buffers b = takeBuffers(frames);
    const bool readsBridge = handover.leaveBridge(position, b.monitor, b.bridge, frames) != BridgeRead::no;
    float* in[2] = {readsBridge ? b.bridge[0] : b.monitor[0], readsBridge ? b.bridge[1] : b.monitor[1]};
    if (handover.probeEnded(position, b.monitor, b.probe, frames)) handover_.tellLoop();
    if (handover.moveDue(readsBridge, in, frames)) handover_.tellLoop();
    if (plays()) rest_.cycle(in, frames);
    if (!handover.heard()) {
        for (float*& out : b.out) {
            if (!out) continue;
            std::fill(out, out + frames, 0.0f);
            out = nullptr;
        }
    }
    render(in, b.out, frames);
}

PipeWireFilterDevice::Buffers PipeWireFilterDevice::takeBuffers(std::uint32_t frames) {
    // Every input pair is taken every cycle, the unused ones too: a port left untaken holds on to
    // its buffer, and the stream that fed it was then silent after its next move for as long as the
    // port had been left.
    auto take = [&](Port port) { return static_cast<float*>(pw_filter_get_dsp_buffer(ports_[port], frames)); };
    return Buffers{{take(inFL), take(inFR)},
                   {take(bridgeFL), take(bridgeFR)},
                   {take(probeFL), take(probeFR)},
                   {take(outFL), take(outFR)}};
}

void PipeWireFilterDevice::render(float* const* in, float* const* out, std::uint32_t frames) {
    AudioTimeStamp now;
    now.mHostTime = monotonicNanoseconds();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kAudioMaxFramesPerCallback);
        now.mSampleTime = sampleTime_;
        renderPiece(in, out, done, n, now);
        sampleTime_ += n;
        done += n;
    }
}

// The render procedures get the port buffers themselves, one channel per buffer: no copy between
// the ports and the procedure, unless several procedures play (then each one's output is summed)
// or the device is not heard yet (its output goes to scratch space).
void PipeWireFilterDevice::renderPiece(float* const* in, float* const* out, std::uint32_t offset, std::uint32_t n,
                                       const AudioTimeStamp& now) {
    const ProcSlot* only = nullptr;
    int running = 0;
    for (const ProcSlot& s : slots_) {
        if (!s.proc || !s.running) continue;
        only = &s;
        ++running;
    }
    AudioBuffer inB[2];
    AudioBuffer outB[2];
    for (std::size_t c = 0; c < 2; ++c) {
        inB[c].mNumberChannels = 1;
        inB[c].mDataByteSize = std::uint32_t(n * sizeof(float));
        inB[c].mData = in[c] ? in[c] + offset : silence_.data();
        outB[c].mNumberChannels = 1;
        outB[c].mDataByteSize = inB[c].mDataByteSize;
    }
    AudioBufferList inList{2, inB};
    AudioBufferList outList{2, outB};
    if (running == 1) {
        for (std::size_t c = 0; c < 2; ++c) outB[c].mData = out[c] ? out[c] + offset : scratch(c);
        runProc(*only, inList, outList, n, now);
    } else {
        mixProcs(inList, outList, out, offset, n, now);
    }
}

void PipeWireFilterDevice::runProc(const ProcSlot& slot, const AudioBufferList& in, AudioBufferList& out, std::uint32_t n,
                                   const AudioTimeStamp& now) {
    for (std::size_t c = 0; c < 2; ++c) std::fill(out.mBuffers[c].mData, out.mBuffers[c].mData + n, 0.0f);
    slot.proc(id_, &now, &in, &now, &out, &now, slot.clientData);
}

void PipeWireFilterDevice::mixProcs(const AudioBufferList& in, AudioBufferList& scratchOut, float* const* out,
                                    std::uint32_t offset, std::uint32_t n, const AudioTimeStamp& now) {
    const std::size_t stride = kAudioMaxFramesPerCallback;
    float* mix = mixBuffer_.data();
    std::fill(mix, mix + 2 * stride, 0.0f);
    for (const ProcSlot& s : slots_) {
        if (!s.proc || !s.running) continue;
        for (std::size_t c = 0; c < 2; ++c) scratchOut.mBuffers[c].mData = scratch(c);
        runProc(s, in, scratchOut, n, now);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::uint32_t i = 0; i < n; ++i) mix[c * stride + i] += scratchOut.mBuffers[c].mData[i];
        }
    }
    for (std::size_t c = 0; c < 2; ++c) {
        if (out[c]) std::copy(mix + c * stride, mix + c * stride + n, out[c] + offset);
    }
}

}  // namespace tessaphone::platform
