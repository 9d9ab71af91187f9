#pragma once

#include "capture/ScreenText.h"

#include <QImage>
#include <QRegion>

#include <atomic>
#include <vector>

class QThreadPool;

namespace scryline {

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

    // As recognize(), but no text read runs from one of the `apart` areas of `image`
    // (pixels; the windows of a screen, which the window system tells apart) into
    // another or out of them: a line that does is read in pieces, each within one.
    virtual std::vector<TextFragment> recognizeApart(const QImage &image, const std::atomic<bool> &cancelled,
                                                     const std::vector<QRegion> &apart)
    {
        Q_UNUSED(apart);
        return recognize(image, cancelled);
    }

    // While `standby` holds, keeps an engine ready at all times, made now in the
    // background when missing; without it, that engine goes like the others after the
    // idle time. Returns at once.
    virtual void setStandby(bool standby) { Q_UNUSED(standby); }
    // Makes every engine a recognition can use, in the background, for one about to
    // start. Returns at once.
    virtual void warmUp() {}
};

// The process's recognition threads, as many as the recogniser has engines (at most
// the cores).
QThreadPool &textRecognitionPool();

} // namespace scryline
