// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "CompressorWriter.h"

#include "CompressorReadouts.h"

#include "control/MixerViewModel.h"

namespace tessaphone::app {

CompressorWriter::CompressorWriter(QObject* parent) : QObject(parent) {}

void CompressorWriter::setMixer(QObject* mixer) {
    if (mixer_ == mixer) return;
    mixer_ = mixer;
    emit mixerChanged();
}

void CompressorWriter::setPid(const QVariant& pid) {
    if (pid_ == pid) return;
    pid_ = pid;
    emit pidChanged();
}

void CompressorWriter::setCompressorParam(int band, const QString& name, float value) {
    auto* controller = qobject_cast<control::MixerViewModel*>(mixer_);
    bool ok = false;
    const int pid = pid_.toInt(&ok);
    // If the mixer is no MixerViewModel, or the pid does not convert to an int, the edit does
    // nothing.
    if (!controller || !ok) return;
    // The whole preset is read and written again, so an unknown band or field name still stores
    // the preset back in its three-band form.
    controller->setCompressor(pid, panels::withParam(controller->getCompressor(pid), band, name, value));
}

}  // namespace tessaphone::app
