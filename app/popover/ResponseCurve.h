#pragma once

#include <span>
#include <vector>

namespace tessaphone::app {

struct CurvePoint {
    double x;
    double y;
};

// The summed response of the ten equaliser bands as the row draws it: one point per whole unit
// of width, frequencies spread logarithmically from 20 Hz to 20 kHz, ±12 dB reaching the top and
// bottom edges (further values leave the frame; nothing is clamped). It is the filters' exact
// response, as the row's curve only shows what the bands do; the console's curve, which the user
// drags, draws a smooth bump per band instead (console/panels/EQCurve).
class ResponseCurve {
public:
    // The sample rate the curve is drawn for, whatever the device runs at.
    static constexpr double kSampleRate = 48000;

    // Points for x = 0 ... trunc(width); none while the width is not positive.
    static std::vector<CurvePoint> points(double width, double height, std::span<const float> gains);

    // The summed response in dB of the bands at `frequency`; bands within ±0.05 dB are left out.
    static double responseDB(double frequency, std::span<const float> gains);

    // Frequency shown at x of a curve `width` wide: 20·1000^(x/width).
    static double frequencyAt(double x, double width);

    // One band's response in dB at `frequency` for gain `gain` (0 when its denominator vanishes).
    static double bandResponseDB(int band, float gain, double frequency);
};

}  // namespace tessaphone::app
