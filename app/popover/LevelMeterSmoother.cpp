#include "LevelMeterSmoother.h"

namespace tessaphone::app {

void LevelMeterSmoother::setPeak(double peak) {
    // NaN never equals itself: compare so that a repeated NaN is no change.
    if (peak == peak_ || (peak != peak && peak_ != peak_)) return;
    peak_ = peak;
    updateResting();
    emit peakChanged();
}

LevelMeterSmoother::~LevelMeterSmoother() {
    if (levels_) levels_->unwatchPeak(this);
}

void LevelMeterSmoother::setLevels(PopoverAppList* levels) {
    if (levels == levels_) return;
    if (levels_) levels_->unwatchPeak(this);
    levels_ = levels;
    watch();
    emit levelsChanged();
}

void LevelMeterSmoother::setPID(int pid) {
    if (pid == pid_) return;
    pid_ = pid;
    watch();
    emit pidChanged();
}

void LevelMeterSmoother::watch() {
    if (!levels_) return;
    if (pid_ > 0) {
        levels_->watchPeak(pid_, this);
    } else {
        levels_->unwatchPeak(this);
    }
}

void LevelMeterSmoother::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    updateResting();
    emit mutedChanged();
}

void LevelMeterSmoother::tick(double now) {
    const double before = ballistics_.smoothLevel();
    if (ballistics_.tick(now, peak_, muted_) != before) emit smoothLevelChanged();
    updateResting();
}

void LevelMeterSmoother::updateResting() {
    const bool resting = ballistics_.smoothLevel() == 0 && LevelMeterBallistics::target(peak_, muted_) == 0;
    if (resting == resting_) return;
    resting_ = resting;
    emit restingChanged();
}

}  // namespace tessaphone::app
