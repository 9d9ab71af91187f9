#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenText.h"
#include "capture/TesseractRecognizer.h"
#include "capture/TextRecognizing.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <memory>
#include <vector>

namespace scryline {

// Reads the text on one captured display, on the device.
class ScreenTextExtracting {
public:
    virtual ~ScreenTextExtracting() = default;

    // `image` is the captured frame in device pixels, `pointPixelScale` its pixels per
    // point. Throws CancellationError when `token` is cancelled before the text is
    // read (a running recognition stops at once), ScrylineError::captureFailed when
    // the recognition copy cannot be made or the recogniser fails. No text is a
    // success with an empty transcript.
    virtual QCoro::Task<ScreenText> extract(QImage image, double pointPixelScale, CancelToken token = {}) = 0;
};

class ScreenTextExtractor final : public ScreenTextExtracting {
public:
    explicit ScreenTextExtractor(std::shared_ptr<TextRecognizing> recognizer = makeTesseractRecognizer(),
                                 const Clock &clock = Clock::system());

    QCoro::Task<ScreenText> extract(QImage image, double pointPixelScale, CancelToken token = {}) override;

    // Starts the recogniser's engines ahead of the first extraction.
    void warmUp();

    // Mean confidence weighted by each fragment's character count; 0 when no fragment
    // has a character.
    static double meanConfidence(const std::vector<TextFragment> &fragments);

private:
    std::shared_ptr<TextRecognizing> m_recognizer;
    const Clock *m_clock;
};

} // namespace scryline
