#pragma once

#include "platform/pipewire/PipeWireFilterDevice.h"
#include "platform/pipewire/PipeWireRouting.h"

#include <map>
#include <memory>

namespace tessaphone::platform {

// Our aggregate devices, and the handover's steps that look at every device reading a tap. Loop
// thread or lock held.
class PipeWireFilterDevices final : public TapReaders {
public:
    explicit PipeWireFilterDevices(const GraphRecords& graph) : graph_(graph) {}

    PipeWireFilterDevice* find(AudioObjectID id);
    bool hasUID(const std::string& uid) const;
    std::vector<AudioObjectID> ids() const;
    PipeWireFilterDevice& add(std::unique_ptr<PipeWireFilterDevice> device);
    // Closes the device and forgets it; the tap it read, 0 if none.
    AudioObjectID remove(AudioObjectID id);
    void closeAll();
    // The connection went: every device's filter with it; the render procedures stay.
    void dropAll();
    // On a new connection: every device's filter again, on its output or else on the default
    // output; false when one could not be made.
    bool restartAll(const PipeWireGraphMirror& mirror, const TapDirectory& taps);

    // Tapping, last step, for every device whose tap's streams all play into its sink.
    void finishTappings(const TapDirectory& taps);
    // Ends each handover that lost every stream it waited for: the device reads its tap's monitor
    // and is heard at once. Returns the taps of those devices.
    std::vector<AudioObjectID> endLostHandovers();
    // Untapping, first step: the tap's own handover ends, and its devices that play read its
    // moved streams through the bridge.
    void handBack(const TapRec& tap);
    // Untapping, last step, for every device whose streams are all linked elsewhere.
    void finishHandBacks(const TapDirectory& taps);
    // Whether no device of `tap` still waits for its probe.
    bool handBacksDone(AudioObjectID tap) const;
    // The tap goes: its devices keep playing what they still read, until they go.
    void releaseTap(AudioObjectID tap);
    // Tells every device whether a stream of its tap's processes is there (a device that reads no
    // tap counts as having one: it never rests).
    void followStreams(const TapDirectory& taps, const PipeWireGraphMirror& mirror);

    bool readsTap(AudioObjectID tap) const override;
    bool isOwnNode(std::uint32_t nodeId) const override;
    bool isProbeLink(std::uint32_t linkId) const override;
    void hearNow(AudioObjectID tap) override;

private:
    const GraphRecords& graph_;
    std::map<AudioObjectID, std::unique_ptr<PipeWireFilterDevice>> devices_;
};

}  // namespace tessaphone::platform
