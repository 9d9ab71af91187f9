#pragma once

#include "base/Cancellation.h"
#include "base/Clock.h"
#include "capture/ScreenText.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <atomic>
#include <memory>
#include <vector>

class QThreadPool;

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

// The recogniser behind the extractor. recognize() runs synchronously on a thread of
// textRecognitionPool() and may itself use further threads of that pool.
class TextRecognizing {
public:
    virtual ~TextRecognizing() = default;

    // The text found in `image`, in the recogniser's order, each fragment with its
    // best text, a confidence from 0 to 1 and a box normalised to `image` (origin
    // top-left, y downwards). When `cancelled` becomes true, from any thread, it stops
    // as soon as it can; what it then returns or throws is ignored. Throws on failure.
    virtual std::vector<TextFragment> recognize(const QImage &image, const std::atomic<bool> &cancelled) = 0;

    // Prepares the engines ahead of the first recognition, in the background.
    virtual void warmUp() {}
};

// The process's recognition threads. They never expire, so engines kept per thread
// stay warm for the life of the process.
QThreadPool &textRecognitionPool();

// Tesseract 5 (LSTM, English) recognising from memory only. Each pool thread keeps
// one engine of its own, created on first use (or by warmUp()) and kept as long as
// the recogniser lives; engines are never shared between threads.
std::shared_ptr<TextRecognizing> makeTesseractRecognizer();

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
