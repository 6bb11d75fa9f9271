// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "StripMeter.h"

#include "MeterBank.h"

#include "control/MixerViewModel.h"
#include "ui/ThemeManager.h"

#include <QPainter>

#include <cmath>
#include <QQuickWindow>

namespace tessaphone::app {

StripMeter::StripMeter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(&ThemeManager::shared(), &ThemeManager::choiceChanged, this, [this] {
        backdropStale_ = true;
        update();
    });
}

QObject* StripMeter::mixer() const { return mixer_.data(); }

void StripMeter::setMixer(QObject* mixer) {
    auto* typed = qobject_cast<control::MixerViewModel*>(mixer);
    if (typed == mixer_) return;
    mixer_ = typed;
    emit mixerChanged();
}

void StripMeter::setBank(MeterBank* bank) {
    if (bank == bank_) return;
    bank_ = bank;
    update();
    emit bankChanged();
    emit levelsChanged();
}

void StripMeter::setPid(int pid) {
    if (pid == pid_) return;
    pid_ = pid;
    update();
    emit pidChanged();
    emit levelsChanged();
}

void StripMeter::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    update();
    emit mutedChanged();
}

void StripMeter::setRecording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    update();
    emit recordingChanged();
}

const MeterState* StripMeter::current() const {
    if (bank_ && bank_->holds(pid_)) return &const_cast<MeterBank*>(bank_.data())->state(pid_);
    if (bank_) return nullptr;
    return &ownState_;
}

bool StripMeter::slow() const {
    const MeterState* state = current();
    return state && state->slow();
}

double StripMeter::smoothLevel() const { return current() ? current()->smoothLevel : 0; }
double StripMeter::smoothRms() const { return current() ? current()->smoothRms : 0; }
double StripMeter::peakLevel() const { return current() ? current()->peakLevel : 0; }

void StripMeter::restart(double time) {
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    meter::restart(state, time);
}

void StripMeter::advance(double time) {
    MeterState& state = bank_ ? bank_->state(pid_) : ownState_;
    float peak = 0;
    float rms = 0;
    if (mixer_) {
        if (const control::AppMixerRecord* record = mixer_->record(pid_)) {
            peak = record->peak.value_or(0.0f);
            rms = record->rms.value_or(0.0f);
        }
    }
    if (meter::tick(state, time, peak, rms, muted_)) {
        emit levelsChanged();
        const double quarterPixel = height() > 0 ? 0.25 / height() : 1.0;
        const auto moved = [quarterPixel](double shown, double now) {
            return std::abs(shown - now) >= quarterPixel || (shown == 0) != (now == 0);
        };
        if (moved(painted_.smoothLevel, state.smoothLevel) || moved(painted_.smoothRms, state.smoothRms) ||
            moved(painted_.peakLevel, state.peakLevel))
            update();
    }
    if (state.slow() != wasSlow_) {
        wasSlow_ = state.slow();
        emit slowChanged();
    }
}

void StripMeter::paint(QPainter* painter) {
    const MeterState* state = current();
    MeterPicture& picture = painted_;
    picture.smoothLevel = state ? state->smoothLevel : 0;
    picture.smoothRms = state ? state->smoothRms : 0;
    picture.peakLevel = state ? state->peakLevel : 0;
    picture.muted = muted_;
    picture.recording = recording_;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    painter->drawImage(QRectF(0, 0, width(), height()), backdrop(ratio));
    drawMeterLevels(*painter, QSizeF(width(), height()), picture, ThemeManager::shared().palette());
}

const QImage& StripMeter::backdrop(qreal pixelRatio) {
    const QSize pixels = (QSizeF(width(), height()) * pixelRatio).toSize();
    if (backdropStale_ || backdrop_.size() != pixels || backdrop_.devicePixelRatio() != pixelRatio) {
        backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(pixelRatio);
        backdrop_.fill(Qt::transparent);
        QPainter painter(&backdrop_);
        drawMeterBackdrop(painter, QSizeF(width(), height()), ThemeManager::shared().palette());
        backdropStale_ = false;
    }
    return backdrop_;
}

}  // namespace tessaphone::app
