#pragma once

#include "platform/AudioSystem.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireFilterRest.h"
#include "platform/pipewire/PipeWireGraphRecords.h"
#include "platform/pipewire/PipeWireHandover.h"

#include <pipewire/filter.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tessaphone::platform {

// A render procedure of a device, as its real-time callback sees it.
struct ProcSlot {
    AudioDeviceIOProcID id = 0;
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    bool running = false;
};

// An aggregate device: a filter of our own between a tap's monitor and an output device, with
// bridge and probe ports for the handover, whose real-time callback runs the render procedures.
// Loop thread or lock held, but for the callback and the slots it reads (changed on the data
// thread only).
class PipeWireFilterDevice {
public:
    static constexpr std::size_t kMaxProcs = 16;

    // `onHandoverDue` runs on the loop thread, with the device's tap, when the callback says the
    // handover's next step is due.
    PipeWireFilterDevice(PipeWireConnection& connection, const GraphRecords& graph,
                         const AggregateDeviceDescription& description, AudioObjectID tapId,
                         std::function<void(AudioObjectID tap)> onHandoverDue);
    PipeWireFilterDevice(const PipeWireFilterDevice&) = delete;
    PipeWireFilterDevice& operator=(const PipeWireFilterDevice&) = delete;

    AudioObjectID id() const { return id_; }
    void setId(AudioObjectID id) { id_ = id; }
    const AggregateDeviceDescription& description() const { return description_; }
    // The tap the device reads; 0 when none (or no more).
    AudioObjectID tapId() const { return tapId_; }
    void releaseTap();
    AudioObjectID outputDevice() const { return outputDevice_; }
    const std::string& outputName() const { return outputName_; }
    double rate() const { return handover_.cycle().rate(); }
    std::uint64_t nodeSerial() const;
    // The filter's node; SPA_ID_INVALID while it has none.
    std::uint32_t nodeId() const;
    PipeWireHandover& handover() { return handover_; }
    const PipeWireHandover& handover() const { return handover_; }
    // Whether a stream of the tap's processes is there: without one the device rests once its
    // input is quiet, and one that comes wakes it (see PipeWireFilterRest).
    void followStreams(bool present) { rest_.followStreams(present); }

    // Makes the filter and links it between the monitor of the tap's sink `tapNode` (none without
    // a tap) and `output`, which runs at `rate`; on failure returns what went wrong and leaves the
    // rest to drop.
    const char* start(std::optional<std::uint32_t> tapNode, const NodeRec& output, double rate);
    // Removes the filter and its links from the graph; the render procedures stay.
    void drop();
    // Stops every render procedure, then drops the filter.
    void close();

    // ---- render procedures (not from the data thread) ----

    bool plays() const;
    // False when every slot is taken.
    bool addProc(AudioDeviceIOProcID id, AudioDeviceIOProc proc, void* clientData);
    // False when the device has no procedure `id`.
    bool startProc(AudioDeviceIOProcID id);
    bool stopProc(AudioDeviceIOProcID id);
    bool removeProc(AudioDeviceIOProcID id);

private:
    enum Port : std::size_t { inFL, inFR, outFL, outFR, bridgeFL, bridgeFR, probeFL, probeFR, portCount };
    // One cycle's port buffers, one channel each; null where a port has none.
    struct Buffers {
        float* monitor[2];
        float* bridge[2];
        float* probe[2];
        float* out[2];
    };

    template <typename Change>
    bool changeProc(AudioDeviceIOProcID id, Change change);
    // Links the tap's monitor (when the device reads a tap) into the filter's inputs and the
    // filter's outputs into the output's inputs, as far as their ports are there; false when a
    // link could not be made. unlink removes those links.
    bool link();
    void unlink();

    // The real-time callback (PipeWireFilterProcess.cpp).
    static void onProcess(void* data, spa_io_position* position);
    void runCycle(const spa_io_position* position, std::uint32_t frames);
    Buffers takeBuffers(std::uint32_t frames);
    void render(float* const* in, float* const* out, std::uint32_t frames);
    void renderPiece(float* const* in, float* const* out, std::uint32_t offset, std::uint32_t frames,
                     const AudioTimeStamp& now);
    // Runs one procedure into `out`, cleared first.
    void runProc(const ProcSlot& slot, const AudioBufferList& in, AudioBufferList& out, std::uint32_t frames,
                 const AudioTimeStamp& now);
    // Runs every procedure into scratch space and sums their outputs into `out`.
    void mixProcs(const AudioBufferList& in, AudioBufferList& scratchOut, float* const* out, std::uint32_t offset,
                  std::uint32_t frames, const AudioTimeStamp& now);
    float* scratch(std::size_t channel) { return outBuffer_.data() + channel * kAudioMaxFramesPerCallback; }

    PipeWireConnection& connection_;
    const GraphRecords& graph_;
    AudioObjectID id_ = 0;
    AggregateDeviceDescription description_;
    AudioObjectID tapId_ = 0;
    AudioObjectID outputDevice_ = 0;
    std::string outputName_;
    pw_filter* filter_ = nullptr;
    pw_filter_events filterEvents_{};
    spa_hook filterHook_{};
    std::array<void*, portCount> ports_{};
    std::uint32_t tapNode_ = SPA_ID_INVALID;
    std::uint32_t outNode_ = SPA_ID_INVALID;
    std::vector<pw_proxy*> links_;
    std::function<void(AudioObjectID tap)> onHandoverDue_;
    PipeWireHandover handover_;
    PipeWireFilterRest rest_;
    // Touched by the real-time callback; changed only through the data loop.
    std::array<ProcSlot, kMaxProcs> slots_{};
    std::vector<float> silence_;    // the input of a port that has no buffer this cycle
    std::vector<float> outBuffer_;  // planar scratch: left, then right, kAudioMaxFramesPerCallback each
    std::vector<float> mixBuffer_;  // likewise: the sum of several procedures' outputs
    double sampleTime_ = 0;
};

}  // namespace tessaphone::platform
