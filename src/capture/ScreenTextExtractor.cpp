#include "capture/ScreenTextExtractor.h"

#include "base/Log.h"
#include "base/Text.h"
#include "capture/MarginShadow.h"
#include "capture/ScreenImageReducer.h"
#include "capture/ScreenTextLayout.h"
#include "capture/TitleBarStrips.h"
#include "model/AnalysisRecords.h"
#include "model/ScrylineError.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>

namespace scryline {

namespace {

// What the worker hands back to the awaiting task.
struct Extraction {
    std::exception_ptr copyError; // the recognition copy could not be made
    bool recognitionFailed = false;
    ScreenTextLayoutResult layout;
    ScreenTextSignals textSignals;
    qsizetype keptFragments = 0;
    int ocrLongEdge = 0;
};

long long percent(double ratio)
{
    return static_cast<long long>(roundHalfAwayFromZero(ratio * 100));
}

} // namespace

ScreenTextExtractor::ScreenTextExtractor(std::shared_ptr<TextRecognizing> recognizer, const Clock &clock)
    : m_recognizer(std::move(recognizer)), m_clock(&clock)
{
}

void ScreenTextExtractor::setStandby(bool standby)
{
    m_recognizer->setStandby(standby);
}

void ScreenTextExtractor::warmUp()
{
    m_recognizer->warmUp();
}

double ScreenTextExtractor::meanConfidence(const std::vector<TextFragment> &fragments)
{
    double weighted = 0;
    qsizetype characters = 0;
    for (const TextFragment &fragment : fragments) {
        const qsizetype count = graphemeCount(fragment.text);
        weighted += fragment.confidence * double(count);
        characters += count;
    }
    return characters > 0 ? weighted / double(characters) : 0;
}

QCoro::Task<ScreenText> ScreenTextExtractor::extract(QImage image, double pointPixelScale, CancelToken token,
                                                     std::vector<WindowTitleBar> titleBars)
{
    // Nothing of `this` is touched after the wait: the extractor may be gone by then.
    const Clock *clock = m_clock;
    const Clock::Instant start = clock->now();

    // The token's cancellation reaches the running recogniser through this flag, from
    // whatever thread cancels.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const CancelToken::Registration registration = token.onCancel([cancelled] { cancelled->store(true); });

    // Everything but the timing and the log runs on a recognition thread: the copy, the
    // recognition, the layout and the ink metrics, in that order. (The future is made
    // before the co_await: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice.)
    QFuture<Extraction> work = QtConcurrent::run(
        &textRecognitionPool(), [recognizer = m_recognizer, image = std::move(image), pointPixelScale, cancelled,
                                titleBars = std::move(titleBars)]() mutable {
            Extraction result;
            QImage page;
            try {
                // Grey straight from the frame: the recogniser reads grey, the ink grid is
                // grey, and nothing else reads the copy.
                page = ScreenImageReducer::recognitionCopy(image, pointPixelScale);
            } catch (...) {
                result.copyError = std::current_exception();
                return result;
            }
            // The full-size frame (20 MB on a 2880 × 1800 screen) is not needed while
            // the recognition runs for seconds: only the copy is read from here on.
            image = QImage();
            const QImage inkGrid = ScreenImageReducer::inkGrid(page);
            const QSize copySize = page.size();
            if (cancelled->load())
                return result;

            // What shows through a popup's shadow is read as it shows without it, on
            // the page and in a bar's strip alike.
            evenOutMarginShadows(page, titleBars);
            // The bars and the popups are read apart from the page (TitleBarStrips),
            // their strips after it: the page is the bulk of the work, and a cancel
            // stops it first.
            const TitleBarStrips strips[] = {TitleBarStrips::cut(page, titleBars),
                                             TitleBarStrips::cut(page, titleBars, true)};
            TitleBarStrips::paintOver(page, titleBars);
            // The windows apart: a line of one is never read on into the next.
            std::vector<QRegion> windows;
            for (const WindowTitleBar &bar : titleBars) {
                QRegion shows;
                for (const QRectF &part : bar.windowParts)
                    shows += TitleBarStrips::pixelsOf(part, page.size());
                if (!shows.isEmpty())
                    windows.push_back(std::move(shows));
            }
            std::vector<TextFragment> fragments;
            try {
                fragments = recognizer->recognizeApart(page, *cancelled, windows);
                page = QImage();
                for (const TitleBarStrips &read : strips) {
                    if (read.image.isNull() || cancelled->load())
                        continue;
                    std::vector<TextFragment> apart = read.onPage(recognizer->recognize(read.image, *cancelled));
                    fragments.insert(fragments.end(), std::make_move_iterator(apart.begin()),
                                     std::make_move_iterator(apart.end()));
                }
            } catch (...) {
                result.recognitionFailed = true;
                return result;
            }
            if (cancelled->load())
                return result;

            // The signals measure what was read: the titles standing over letters that
            // show only cut through go to the layout alone.
            const std::vector<TextFragment> kept = ScreenTextLayout::accepted(fragments);
            fragments.insert(fragments.end(), strips[0].cutTitles.begin(), strips[0].cutTitles.end());
            result.layout = ScreenTextLayout::transcript(fragments, titleBars);
            std::vector<QRectF> boxes;
            boxes.reserve(kept.size());
            for (const TextFragment &fragment : kept)
                boxes.push_back(fragment.box);
            const auto ink = ScreenImageReducer::inkMetricsOfGrid(inkGrid, boxes);
            result.textSignals = ScreenTextSignals{graphemeCount(result.layout.text), meanConfidence(kept),
                                                   ink.textCoverage, ink.nonTextEnergy};
            result.keptFragments = qsizetype(kept.size());
            result.ocrLongEdge = std::max(copySize.width(), copySize.height());
            return result;
        });
    const Extraction extraction = co_await work;

    if (extraction.copyError)
        std::rethrow_exception(extraction.copyError);
    if (cancelled->load() || token.isCancelled())
        throw CancellationError();
    if (extraction.recognitionFailed) {
        logError(ScrylineLog::capture(), QStringLiteral("Text recognition failed"));
        throw ScrylineError::captureFailed();
    }

    const ScreenTextSignals &signalValues = extraction.textSignals;
    const qint64 durationMS = AnalysisTimings::milliseconds(clock->now() - start);
    logDefault(ScrylineLog::capture(),
               QStringLiteral("Screen text extracted; chars=%1 fragments=%2 ocrLongEdge=%3 confidencePercent=%4 "
                              "coveragePercent=%5 nonTextEnergyPercent=%6 truncated=%7 durationMS=%8")
                   .arg(signalValues.charCount)
                   .arg(extraction.keptFragments)
                   .arg(extraction.ocrLongEdge)
                   .arg(percent(signalValues.meanConfidence))
                   .arg(percent(signalValues.textCoverage))
                   .arg(percent(signalValues.nonTextEnergy))
                   .arg(logBool(extraction.layout.truncated))
                   .arg(durationMS));
    co_return ScreenText{extraction.layout.text, extraction.layout.truncated, signalValues, durationMS};
}

} // namespace scryline
