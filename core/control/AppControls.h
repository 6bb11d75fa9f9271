#pragma once

#include <optional>
#include <set>
#include <string>

#include "control/AppSettings.h"
#include "control/SettingsStoring.h"
#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"
#include "engine/AudioTapping.h"
#include "platform/AudioObjectID.h"

namespace tessaphone::control {

class AppRecords;

// Owns the per-application controls: each setter writes the process's record, calls the
// engine's setter and saves the application's settings (solo and the noise gate save nothing).
// Solo remembers which applications were muted before it, to give them back when it ends.
class AppControls {
public:
    using ProcessID = platform::ProcessID;

    AppControls(AppRecords& records, engine::AudioTapping& engine, SettingsStoring& settingsStore);

    // Setters ignore values that are not finite.
    void setVolume(ProcessID pid, float volume);
    void toggleMute(ProcessID pid);
    void toggleSolo(ProcessID pid);
    // Mutes every tapped application but the soloed ones; with no solo left, gives back the
    // mutes from before the solo.
    void applySoloState();
    // Ends the solo of a process that is going away, so no other stays muted for it.
    void endSoloOf(ProcessID pid);
    // Ends every solo, with the mutes it made undone.
    void endAllSolos();
    void setEQ(ProcessID pid, int band, float gain);
    // A named equaliser preset on a tapped process: stores it, hands all ten bands to the engine
    // and saves once. An untapped process or an unknown name changes nothing.
    void applyEQPreset(ProcessID pid, const std::string& name);
    void resetEQ(ProcessID pid);
    // Stores a whole preset as the process's equaliser entry: published only, no engine call,
    // nothing saved.
    void setEQSettingsEntry(ProcessID pid, const dsp::EQPreset& preset);
    void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset);
    void setLimiterEnabled(ProcessID pid, bool enabled);
    void setNormalizationEnabled(ProcessID pid, bool enabled);
    void setStereoWidth(ProcessID pid, float width);
    void setCrossfeed(ProcessID pid, float amount);
    void setBalance(ProcessID pid, float balance);
    void setNoiseGate(ProcessID pid, bool enabled, float threshold);
    void routeApp(ProcessID pid, const std::optional<std::string>& deviceUID);
    // Saves the process's settings under its settings key; nothing without a key.
    void saveSettings(ProcessID pid);

private:
    AppRecords& records_;
    engine::AudioTapping& engine_;
    SettingsStoring& settingsStore_;
    std::set<ProcessID> preSoloMutedPIDs_;
};

}  // namespace tessaphone::control
