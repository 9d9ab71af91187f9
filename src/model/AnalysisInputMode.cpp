/*
 * Picks image or text for a run from its analysis mode and recognition quality, and tells what a
 * given input mode sends.
 */
#include "model/AnalysisInputMode.h"

namespace scryline {

bool sendsImage(AnalysisInputMode mode)
{
    return mode != AnalysisInputMode::text;
}

bool sendsText(AnalysisInputMode mode)
{
    return mode != AnalysisInputMode::image;
}

QString logLabel(AnalysisInputMode mode)
{
    return rawValue(mode);
}

bool isOCRFallback(AnalysisInputMode inputMode, AnalysisMode analysisMode)
{
    return analysisMode == AnalysisMode::hyperPrivate && !sendsText(inputMode);
}

AnalysisInputMode AnalysisInputRule::resolve(AnalysisMode mode, std::optional<RecognisedTextQuality> quality)
{
    // The null test must precede the reads of quality. 39 characters give the image at any
    // confidence; 40 at 0.45 give text.
    if (mode == AnalysisMode::hyperAccurate || !quality || quality->charCount < minimumUsableCharCount)
        return AnalysisInputMode::image;
    // Written so that NaN falls to the image.
    return quality->meanConfidence >= minimumUsableConfidence ? AnalysisInputMode::text : AnalysisInputMode::image;
}

} // namespace scryline
