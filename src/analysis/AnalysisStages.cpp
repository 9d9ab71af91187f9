#include "analysis/AnalysisStages.h"

#include "base/Log.h"
#include "capture/ScreenImagePolicy.h"

namespace scryline::AnalysisStages {

QCoro::Task<std::optional<ScreenText>> readScreenText(std::shared_ptr<ScreenTextExtracting> extractor, QImage image,
    double pointPixelScale, CancelToken token, const Clock &clock)
{
    // The frame is handed on, not kept: the extractor lets it go once it has its
    // smaller recognition copy.
    auto body = [extractor, image = std::move(image), pointPixelScale, token]() mutable {
        return extractor->extract(std::move(image), pointPixelScale, token);
    };
    bool failed = false;
    try {
        QCoro::Task<Measured<ScreenText>> reading = ScrylineSignpost::measure(ScrylineSignpost::ocr, body, clock);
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
    auto body = [encoder, image = std::move(image), longEdge] {
        return encoder->encode(image, longEdge, ScreenImagePolicy::jpegQuality);
    };
    QCoro::Task<Measured<ReducedScreenImage>> encoding = ScrylineSignpost::measure(ScrylineSignpost::encode, body, clock);
    Measured<ReducedScreenImage> encoded = co_await std::move(encoding);
    co_return encoded;
}

} // namespace scryline::AnalysisStages
