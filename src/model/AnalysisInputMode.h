#pragma once

#include "base/EnumRaw.h"
#include "model/Options.h"

#include <QString>

#include <optional>

namespace scryline {

// What one analysis run sends to the service.
enum class AnalysisInputMode { image, text, textAndImage };

} // namespace scryline

SCRYLINE_ENUM_RAW_VALUES(scryline::AnalysisInputMode, {scryline::AnalysisInputMode::image, "image"},
    {scryline::AnalysisInputMode::text, "text"}, {scryline::AnalysisInputMode::textAndImage, "textAndImage"})

namespace scryline {

bool sendsImage(AnalysisInputMode mode);
bool sendsText(AnalysisInputMode mode);
// "image", "text", "textAndImage".
QString logLabel(AnalysisInputMode mode);

// A text-first run that fell back to the image: true exactly for hyperPrivate and
// a mode that does not send text.
bool isOCRFallback(AnalysisInputMode inputMode, AnalysisMode analysisMode);

// The two quality signals of a text recognition that decide the input mode.
struct RecognisedTextQuality {
    qint64 charCount = 0;
    double meanConfidence = 0.0;
};

namespace AnalysisInputRule {
inline constexpr qint64 minimumUsableCharCount = 40;
inline constexpr double minimumUsableConfidence = 0.45;

// image or text, never textAndImage (a LeetCode run picks that itself). The text
// is sent only in hyperPrivate mode, with at least 40 characters recognised at a
// mean confidence of at least 0.45 (a confidence that is not a number fails).
// No quality (the recognition failed) means the image.
AnalysisInputMode resolve(AnalysisMode mode, std::optional<RecognisedTextQuality> quality);

// The same for any signals record that has charCount and meanConfidence.
template <typename Signals>
    requires requires(const Signals &s) {
        s.charCount;
        s.meanConfidence;
    }
AnalysisInputMode resolve(AnalysisMode mode, const std::optional<Signals> &textSignals)
{
    if (!textSignals)
        return resolve(mode, std::nullopt);
    return resolve(mode, RecognisedTextQuality{qint64(textSignals->charCount), double(textSignals->meanConfidence)});
}
} // namespace AnalysisInputRule

} // namespace scryline
