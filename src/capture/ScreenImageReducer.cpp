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

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <vector>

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

QImage ScreenImageReducer::greyScaled(const QImage &image, int longEdge)
{
    const QSize target = targetSize(image.width(), image.height(), longEdge);
    QImage result = target == image.size() ? image.convertToFormat(QImage::Format_Grayscale8)
                                           : greyAreaScaled(image, target);
    if (result.isNull() && !image.isNull()) {
        logError(ScrylineLog::capture(), QStringLiteral("Downscaling produced no image"));
        throw ScrylineError::captureFailed();
    }
    return result;
}

QImage ScreenImageReducer::recognitionCopy(const QImage &capture, double pointPixelScale)
{
    return greyScaled(capture, ScreenImagePolicy::ocrLongEdge(std::max(capture.width(), capture.height()), pointPixelScale));
}

namespace {

// Which source pixels of one axis each target pixel covers, and by how much.
struct AreaWeights {
    std::vector<int> first;     // per target pixel, its first source pixel
    std::vector<int> offset;    // per target pixel, where its weights start (one more at the end)
    std::vector<float> weights; // per covered source pixel, its share of the target pixel (summing to 1)

    AreaWeights(int source, int target)
        : first(size_t(target)), offset(size_t(target) + 1)
    {
        const double ratio = double(source) / double(target);
        for (int t = 0; t < target; ++t) {
            const double begin = t * ratio;
            const double end = std::min(double(source), (t + 1) * ratio);
            int i = std::min(source - 1, int(begin));
            first[size_t(t)] = i;
            offset[size_t(t)] = int(weights.size());
            double total = 0;
            const size_t start = weights.size();
            do {
                const double covered = std::max(0.0, std::min(end, i + 1.0) - std::max(begin, double(i)));
                weights.push_back(float(covered));
                total += covered;
                ++i;
            } while (i < source && i < end);
            for (size_t k = start; k < weights.size(); ++k)
                weights[k] = total > 0 ? float(weights[k] / total) : 1.0f / float(weights.size() - start);
        }
        offset[size_t(target)] = int(weights.size());
    }

    int count(int t) const { return offset[size_t(t) + 1] - offset[size_t(t)]; }
    const float *of(int t) const { return weights.data() + offset[size_t(t)]; }
};

uchar level(float value)
{
    return uchar(std::clamp(int(value + 0.5f), 0, 255));
}

} // namespace

QImage ScreenImageReducer::greyAreaScaled(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const QImage source = grey || image.format() == QImage::Format_RGB32 ? image
                                                                         : image.convertToFormat(QImage::Format_RGB32);
    QImage result(size, QImage::Format_Grayscale8);
    if (source.isNull() || result.isNull())
        return {};
    const int sourceWidth = source.width();
    // A colour pixel is read as its four bytes, alpha (always opaque) among them: the
    // rows are then plain runs of bytes, which the compiler turns into vector loops.
    const int channels = grey ? 1 : 4;
    const size_t rowValues = size_t(sourceWidth) * size_t(channels);
    const AreaWeights columns(sourceWidth, size.width());
    const AreaWeights rows(source.height(), size.height());
    // Rows of the result are written through one pointer taken here: scanLine() of
    // the shared result from several threads would race on its detaching.
    uchar *const resultBits = result.bits();
    const qsizetype resultStride = result.bytesPerLine();

    // Makes the target rows from firstRow up to endRow. Colour rows are made a band at
    // a time and turned grey by the toolkit's own conversion, which weighs the channels
    // (and any colour space) as it does for a whole image.
    const auto makeRows = [&](int firstRow, int endRow) {
        // One target row's source rows, blended per source column and channel.
        std::vector<float> blended(rowValues);
        constexpr int bandRows = 32;
        QImage band;
        if (!grey) {
            band = QImage(size.width(), std::min(bandRows, endRow - firstRow), QImage::Format_RGB32);
            if (band.isNull())
                return false;
            band.setColorSpace(source.colorSpace());
        }
        for (int y = firstRow; y < endRow; ++y) {
            float *sum = blended.data();
            const float *rowWeights = rows.of(y);
            for (int k = 0; k < rows.count(y); ++k) {
                const float weight = rowWeights[k];
                const uchar *line = source.constScanLine(rows.first[size_t(y)] + k);
                if (k == 0) {
                    for (size_t i = 0; i < rowValues; ++i)
                        sum[i] = weight * float(line[i]);
                } else {
                    for (size_t i = 0; i < rowValues; ++i)
                        sum[i] += weight * float(line[i]);
                }
            }
            if (grey) {
                uchar *out = resultBits + y * resultStride;
                for (int x = 0; x < size.width(); ++x) {
                    const float *columnWeights = columns.of(x);
                    const float *in = sum + columns.first[size_t(x)];
                    float value = 0;
                    for (int k = 0; k < columns.count(x); ++k)
                        value += columnWeights[k] * in[k];
                    out[x] = level(value);
                }
                continue;
            }
            const int bandRow = (y - firstRow) % band.height();
            auto *out = reinterpret_cast<QRgb *>(band.scanLine(bandRow));
            for (int x = 0; x < size.width(); ++x) {
                const float *columnWeights = columns.of(x);
                const float *in = sum + size_t(columns.first[size_t(x)]) * 4;
                float value[4] = {0, 0, 0, 0};
                for (int k = 0; k < columns.count(x); ++k, in += 4) {
                    for (int c = 0; c < 4; ++c)
                        value[c] += columnWeights[k] * in[c];
                }
                // The bytes of a pixel in memory, in the order the row was read.
                uchar bytes[4];
                for (int c = 0; c < 4; ++c)
                    bytes[c] = level(value[c]);
                QRgb pixel;
                std::memcpy(&pixel, bytes, sizeof pixel);
                out[x] = pixel | 0xff000000u;
            }
            if (bandRow == band.height() - 1 || y == endRow - 1) {
                const int count = bandRow + 1;
                const QImage part = count == band.height() ? band : band.copy(0, 0, band.width(), count);
                const QImage greyPart = part.convertToFormat(QImage::Format_Grayscale8);
                if (greyPart.isNull())
                    return false;
                for (int row = 0; row < count; ++row)
                    std::memcpy(resultBits + (y - bandRow + row) * resultStride, greyPart.constScanLine(row),
                                size_t(size.width()));
            }
        }
        return true;
    };

    // A large copy is made in a few slices side by side, as the toolkit's own scaling
    // does: the recognition waits for it.
    constexpr int rowsPerSlice = 128;
    const int slices = std::clamp(size.height() / rowsPerSlice, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    if (slices == 1)
        return makeRows(0, size.height()) ? result : QImage();
    std::vector<int> sliceStarts;
    for (int slice = 0; slice <= slices; ++slice)
        sliceStarts.push_back(int(qsizetype(size.height()) * slice / slices));
    std::atomic<bool> failed{false};
    std::vector<int> sliceIndices(static_cast<size_t>(slices));
    std::iota(sliceIndices.begin(), sliceIndices.end(), 0);
    QtConcurrent::blockingMap(sliceIndices, [&](int slice) {
        if (!makeRows(sliceStarts[size_t(slice)], sliceStarts[size_t(slice) + 1]))
            failed = true;
    });
    if (failed.load())
        return {};
    return result;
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
