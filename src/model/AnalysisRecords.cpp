/*
 * Turns readiness into a label and pill mood, and a run's raw measurements into bounded metrics
 * for JSON. The limits are applied in clientMetrics(); toJson() writes the values as they stand.
 */
#include "model/AnalysisRecords.h"

#include "base/StrictJson.h"

#include <algorithm>

namespace scryline {

QString label(ReadinessState state)
{
    return state == ReadinessState::ready ? QStringLiteral("ready") : QStringLiteral("needs attention");
}

ReadinessPillMood readinessPillMood(ReadinessState state, bool isPaused)
{
    // Tested before the pause, so a paused app that lacks a permission shows attention.
    if (state != ReadinessState::ready)
        return ReadinessPillMood::attention;
    return isPaused ? ReadinessPillMood::paused : ReadinessPillMood::ready;
}

QJsonObject ClientMetrics::toJson() const
{
    return JsonWriter()
        .set(QStringLiteral("capture_ms"), captureMS)
        .set(QStringLiteral("ocr_ms"), ocrMS)
        .set(QStringLiteral("encode_ms"), encodeMS)
        .set(QStringLiteral("client_ms"), clientMS)
        .setOptional(QStringLiteral("image_pixel_width"), imagePixelWidth)
        .setOptional(QStringLiteral("image_pixel_height"), imagePixelHeight)
        .object();
}

namespace {

std::optional<qint64> pixelMetric(qint64 pixels)
{
    // An absent size leaves its key out of the JSON instead of sending 0; 25000 pixels become
    // 20000.
    if (pixels <= 0)
        return std::nullopt;
    return std::min(pixels, AnalysisTimings::pixelLimit);
}

} // namespace

ClientMetrics AnalysisTimings::clientMetrics() const
{
    return ClientMetrics{
        .captureMS = clamp(captureMS, timingLimit),
        .ocrMS = clamp(ocrMS, timingLimit),
        .encodeMS = clamp(encodeMS, timingLimit),
        .clientMS = clamp(clientMS, timingLimit),
        .imagePixelWidth = pixelMetric(imagePixelWidth),
        .imagePixelHeight = pixelMetric(imagePixelHeight),
    };
}

qint64 AnalysisTimings::milliseconds(Duration duration)
{
    // The cast truncates towards zero, so 1.9 ms counts as 1.
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

qint64 AnalysisTimings::clamp(qint64 value, qint64 upperBound)
{
    // The upper bound is applied last, so a negative upperBound would win over the floor of 0.
    return std::min(upperBound, std::max<qint64>(0, value));
}

} // namespace scryline
