#include "analysis/AnalysisStages.h"

#include "base/Log.h"
#include "capture/ScreenImagePolicy.h"

namespace scryline::AnalysisStages {

QCoro::Task<std::optional<ScreenText>> readScreenText(std::shared_ptr<ScreenTextExtracting> extractor, QImage image,
    double pointPixelScale, CancelToken token, const Clock &clock, std::vector<WindowTitleBar> titleBars)
{
    // The frame is handed on, not kept: the extractor lets it go once it has its
    // smaller recognition copy. The body is moved into the interval too: a copy left
    // here would hold the full-size frame until the text has been read.
    auto body = [extractor, image = std::move(image), pointPixelScale, token, titleBars = std::move(titleBars)]() mutable {
        return extractor->extract(std::move(image), pointPixelScale, token, std::move(titleBars));
    };
    bool failed = false;
    try {
        QCoro::Task<Measured<ScreenText>> reading =
            ScrylineSignpost::measure(ScrylineSignpost::ocr, std::move(body), clock);
        Measured<ScreenText> read = co_await std::move(reading);
        // The recogniser's own measurement travels with the text.
        co_return std::move(read.value);
    } catch (const CancellationError &) {
    } catch (...) {
        failed = true;
    }
    if (failed)
        logError(ScrylineLog::capture(), QStringLiteral("Screen text extraction failed; continuing with the screenshot only"));
    co_return std::nullopt;
}

QCoro::Task<Measured<ReducedScreenImage>> encode(std::shared_ptr<ScreenImageEncoding> encoder, QImage image,
    int longEdge, const Clock &clock)
{
    // Handed on likewise: the encoder lets the frame go once its reduced copy is made.
    auto body = [encoder, image = std::move(image), longEdge]() mutable {
        return encoder->encode(std::move(image), longEdge, ScreenImagePolicy::jpegQuality);
    };
    QCoro::Task<Measured<ReducedScreenImage>> encoding =
        ScrylineSignpost::measure(ScrylineSignpost::encode, std::move(body), clock);
    Measured<ReducedScreenImage> encoded = co_await std::move(encoding);
    co_return encoded;
}

} // namespace scryline::AnalysisStages
