#include "capture/ScreenImageReducer.h"

#include "base/Background.h"
#include "base/Log.h"
#include "base/LogBand.h"
#include "base/Text.h"
#include "capture/ScreenImagePolicy.h"
#include "model/ScrylineError.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <algorithm>

namespace scryline {

QCoro::Task<ReducedScreenImage> ScreenImageReducer::encode(QImage image, int longEdge, double quality)
{
    auto work = [image = std::move(image), longEdge, quality]() mutable {
        // The frame goes as soon as the reduced copy is made, not after the JPEG: the
        // recognition, starting meanwhile, is at its most memory then.
        QImage reduced = scaled(image, longEdge);
        image = QImage();
        return encodeNow(std::move(reduced), longEdge, quality);
    };
    ReducedScreenImage reduced = co_await runInBackground(std::move(work));
    co_return reduced;
}

ReducedScreenImage ScreenImageReducer::encodeNow(const QImage &image, int longEdge, double quality)
{
    const QImage reduced = scaled(image, longEdge);
    QByteArray data = encodeJPEG(reduced, quality);
    logDebug(ScrylineLog::capture(),
        QStringLiteral("Capture reduced; pixelWidth=%1 pixelHeight=%2 jpegBytesBucket=%3")
            .arg(reduced.width())
            .arg(reduced.height())
            .arg(LogBand::imageBytes(data.size())));
    return {std::move(data), reduced.width(), reduced.height()};
}

QImage ScreenImageReducer::scaled(const QImage &image, int longEdge)
{
    const QSize target = targetSize(image.width(), image.height(), longEdge);
    if (target == image.size())
        return image;
    return resize(image, target);
}

QImage ScreenImageReducer::recognitionCopy(const QImage &capture, double pointPixelScale)
{
    return scaled(capture, ScreenImagePolicy::ocrLongEdge(std::max(capture.width(), capture.height()), pointPixelScale));
}

QSize ScreenImageReducer::targetSize(int width, int height, int longEdge)
{
    const int longSide = std::max(width, height);
    if (!(width > 0 && height > 0 && longEdge > 0 && longEdge < longSide))
        return {width, height};
    const double factor = double(longEdge) / double(longSide);
    return {std::max(1, int(roundHalfAwayFromZero(width * factor))), std::max(1, int(roundHalfAwayFromZero(height * factor)))};
}

QImage ScreenImageReducer::resize(const QImage &image, QSize size)
{
    // One smooth redraw straight to the final size, in RGB32: no alpha survives.
    QImage source = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (!source.isNull() && source.colorSpace().isValid() && source.colorSpace() != QColorSpace::SRgb)
        source.convertToColorSpace(QColorSpace::SRgb);
    if (source.isNull()) {
        logError(ScrylineLog::capture(), QStringLiteral("Could not allocate the downscale context"));
        throw ScrylineError::captureFailed();
    }
    QImage result = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!result.isNull() && result.format() != QImage::Format_RGB32)
        result = result.convertToFormat(QImage::Format_RGB32);
    if (result.isNull()) {
        logError(ScrylineLog::capture(), QStringLiteral("Downscaling produced no image"));
        throw ScrylineError::captureFailed();
    }
    return result;
}

QByteArray ScreenImageReducer::encodeJPEG(const QImage &image, double quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    if (!writer.canWrite()) {
        logError(ScrylineLog::capture(), QStringLiteral("Could not create the JPEG destination"));
        throw ScrylineError::captureFailed();
    }
    const double clamped = std::min(1.0, std::max(0.0, quality));
    writer.setQuality(int(roundHalfAwayFromZero(clamped * 100)));
    if (!writer.write(image)) {
        logError(ScrylineLog::capture(), QStringLiteral("JPEG encoding failed"));
        throw ScrylineError::captureFailed();
    }
    buffer.close();
    return data;
}

} // namespace scryline
