#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "control/AppListModel.h"

namespace tessaphone::app {

// The console's read-outs, summaries and layout numbers for QML (singleton ConsoleText); the
// logic lives in ChannelReadouts, ChannelSummary and ConsoleLayout. Read-outs come as
// {text, tone, opacity}, a tone for Theme.toneColor.
class ConsoleText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ConsoleText(QObject* parent = nullptr);

    Q_INVOKABLE double stripsPaneWidth(double width, int count) const;
    // The pid of the loudest row of `channels` (the controller's tapped channels), or null with none.
    Q_INVOKABLE QVariant loudestTappedPID(tessaphone::control::AppListModel* channels) const;

    Q_INVOKABLE QVariantMap stripVolume(float volume) const;
    Q_INVOKABLE bool volumeBoosted(float volume) const;
    Q_INVOKABLE QString stripPan(float balance) const;
    Q_INVOKABLE bool panLeftLit(float balance) const;
    Q_INVOKABLE bool panRightLit(float balance) const;
    Q_INVOKABLE QString headerVolume(float volume) const;
    Q_INVOKABLE QString headerPan(float balance) const;
    Q_INVOKABLE QString masterLevel(float volume) const;
    Q_INVOKABLE QVariantMap cpuUsage(double cpuPercent) const;
    Q_INVOKABLE QVariantMap cpuBar(double cpuPercent) const;
    Q_INVOKABLE double cpuBarWidth(double cpuPercent, double trackWidth) const;
    Q_INVOKABLE QString memory(double memoryMB) const;
    Q_INVOKABLE QString channelCount(int count) const;
    Q_INVOKABLE QString recordingBadge(int count) const;
    Q_INVOKABLE QString recordingChannels(int count) const;

    // Summaries of one channel from its settings map: {volume, balance, noiseGateEnabled,
    // noiseGateThreshold, eqGains, compressor, limiterEnabled, normalizationEnabled, stereoWidth,
    // crossfeedAmount, sampleRate, channelCount, routed: {name, manufacturer, isDefault} or null,
    // systemDefault: {name, manufacturer} or null} (the list-model roles of the same names).
    Q_INVOKABLE bool eqOn(const QVariant& gains) const;
    Q_INVOKABLE bool compressorOn(const QVariant& compressor) const;
    // The strip's preset lines; "" when the stage is off.
    Q_INVOKABLE QString eqPresetLine(const QVariant& gains) const;
    Q_INVOKABLE QString compressorPresetLine(const QVariant& compressor) const;
    // [{name, tone, active, detail}] × 7.
    Q_INVOKABLE QVariantList signalChain(const QVariantMap& channel) const;
    // [{text, tone, opacity, semibold}]: chips and arrows.
    Q_INVOKABLE QVariantList signalFlow(const QVariantMap& channel) const;
    // {device, manufacturer, routing, isDefault}.
    Q_INVOKABLE QVariantMap deviceRows(const QVariantMap& channel) const;
};

}  // namespace tessaphone::app
