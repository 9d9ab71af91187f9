#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenText.h"
#include "capture/ScreenTextExtracting.h"
#include "capture/TesseractRecognizer.h"
#include "capture/TextRecognitionWarming.h"
#include "capture/TextRecognizing.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <memory>
#include <vector>

namespace scryline {

// Turns a captured image into screen text through a recogniser it holds by shared ownership, so
// one engine can serve several holders.
class ScreenTextExtractor final : public ScreenTextExtracting, public TextRecognitionWarming {
public:
    explicit ScreenTextExtractor(std::shared_ptr<TextRecognizing> recognizer = tesseractRecognizer(),
                                 const Clock &clock = Clock::system());

    // Image, token and title bars come by value: a coroutine copies such parameters into its
    // frame, while a reference could dangle once the caller moves on during a suspension.
    QCoro::Task<ScreenText> extract(QImage image, double pointPixelScale, CancelToken token = {},
                                    std::vector<WindowTitleBar> titleBars = {}) override;

    void setStandby(bool standby) override;
    void warmUp() override;

    // Mean confidence weighted by each fragment's character count; 0 when no fragment
    // has a character.
    static double meanConfidence(const std::vector<TextFragment> &fragments);

private:
    std::shared_ptr<TextRecognizing> m_recognizer;
    // Not owned: a clock given to the constructor must outlive this object, so never pass a
    // temporary.
    const Clock *m_clock;
};

} // namespace scryline
