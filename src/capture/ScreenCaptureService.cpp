#include "capture/ScreenCaptureService.h"

#include "base/Log.h"
#include "base/Text.h"
#include "capture/ScreenLookup.h"
#include "model/ScrylineError.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>
#include <numeric>

namespace scryline {

namespace {

// Device pixels per logical pixel of the display: the toolkit's ratio for its
// screen, or the application's when the toolkit does not know the screen (yet).
double pointPixelScale(DisplayID displayID)
{
    if (const QScreen *screen = ScreenLookup::withDisplayID(displayID))
        return screen->devicePixelRatio();
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// The bars over `source` in the frame's own terms: normalised to it, origin at its
// top-left corner.
std::vector<WindowTitleBar> frameTitleBars(const std::vector<ScreenGrabbing::TitleBar> &bars, const QRect &source)
{
    std::vector<WindowTitleBar> result;
    if (source.isEmpty())
        return result;
    const double width = source.width();
    const double height = source.height();
    const auto normalised = [&](const QRect &inside) {
        return QRectF(double(inside.x() - source.x()) / width, double(inside.y() - source.y()) / height,
                      double(inside.width()) / width, double(inside.height()) / height);
    };
    // What of `parts` lies in the frame.
    const auto inFrame = [&](const std::vector<QRect> &parts) {
        std::vector<QRectF> kept;
        for (const QRect &part : parts) {
            if (const QRect inside = part & source; !inside.isEmpty())
                kept.push_back(normalised(inside));
        }
        return kept;
    };
    for (const ScreenGrabbing::TitleBar &bar : bars) {
        WindowTitleBar framed{bar.title, inFrame(bar.visibleParts), bar.titleReadable, bar.popup};
        framed.throughMargin = inFrame(bar.throughMargin);
        if (!framed.throughMargin.empty())
            framed.box = normalised(bar.box & source);
        framed.windowParts = inFrame(bar.windowParts);
        if (!bar.frame.isEmpty() && !bar.client.isEmpty()) {
            framed.frame = normalised(bar.frame);
            framed.client = normalised(bar.client);
        }
        // A bar that runs on past the frame's edge may have its letters there.
        framed.runsPastFrame = !bar.strip.isEmpty() && !source.contains(bar.strip);
        // A bar something higher stands over, down most of its height, may show its
        // icon or buttons only. One whose upper or lower half shows all along (a
        // popup's top across its middle) still shows part of every letter.
        const QRect strip = bar.strip & source;
        std::vector<int> rowsShown(size_t(std::max(0, strip.width())), 0);
        for (const QRect &part : bar.visibleParts) {
            const QRect shown = part & strip;
            for (int x = shown.left(); x <= shown.right(); ++x)
                rowsShown[size_t(x - strip.left())] += shown.height();
        }
        framed.hiddenInPart = !framed.popup && !framed.visibleParts.empty()
            && std::any_of(rowsShown.begin(), rowsShown.end(), [&](int rows) { return 2 * rows < strip.height(); });
        // A window whose bar does not show on the frame is there while its page shows.
        if (!framed.visibleParts.empty() || (!framed.popup && !framed.windowParts.empty()))
            result.push_back(std::move(framed));
    }
    return result;
}

// The colour seen most on the ring of pixels just around `area` (frame pixels), or
// white when none of it lies in the frame: the ground of what stands around.
QRgb surroundingGround(const QImage &image, const QRegion &area)
{
    const QRect frame = image.rect();
    const QRegion ring = (area.translated(-1, 0) + area.translated(1, 0) + area.translated(0, -1) + area.translated(0, 1)
                             - area) & frame;
    QHash<QRgb, qint64> counts;
    for (const QRect &rect : ring) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb ground = qRgb(255, 255, 255);
    qint64 most = 0;
    for (auto each = counts.cbegin(); each != counts.cend(); ++each) {
        if (each.value() > most || (each.value() == most && each.key() < ground)) {
            most = each.value();
            ground = each.key();
        }
    }
    return ground;
}

// The parts of `region` that hold together: each pixel of a part touches another of
// it side by side or one above the other, and no pixel of another part.
std::vector<QRegion> connectedParts(const QRegion &region)
{
    const std::vector<QRect> rects(region.begin(), region.end());
    std::vector<size_t> part(rects.size());
    std::iota(part.begin(), part.end(), size_t(0));
    const auto root = [&part](size_t each) {
        while (part[each] != each)
            each = part[each] = part[part[each]];
        return each;
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRect wider = rects[i].adjusted(-1, 0, 1, 0);
        const QRect taller = rects[i].adjusted(0, -1, 0, 1);
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (wider.intersects(rects[j]) || taller.intersects(rects[j]))
                part[root(j)] = root(i);
        }
    }
    std::vector<QRegion> parts(rects.size());
    for (size_t i = 0; i < rects.size(); ++i)
        parts[root(i)] += rects[i];
    std::erase_if(parts, [](const QRegion &each) { return each.isEmpty(); });
    return parts;
}

// Paints `area` (device pixels of the root) of a frame taken of `source` flat in the
// ground around it, so that nothing that still showed there is read or sent.
// Wherever `ours` (where our windows stood) reaches, what the frame shows may be left
// of them, so the ground is read beyond it: around each part of `area` together with
// what it touches of `ours`. Returns the part of the frame that was painted over.
QRegion paintOver(QImage &image, const QRect &source, const QRegion &area, const QRegion &ours)
{
    const auto toFrame = [&](const QRegion &root) { return (root & source).translated(-source.topLeft()) & image.rect(); };
    const QRegion inFrame = toFrame(area);
    if (inFrame.isEmpty())
        return inFrame;
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    for (const QRegion &part : connectedParts(inFrame + toFrame(ours))) {
        const QRegion painted = part & inFrame;
        if (painted.isEmpty())
            continue;
        const QRgb ground = surroundingGround(image, part);
        for (const QRect &rect : painted) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                std::fill(line + rect.left(), line + rect.right() + 1, ground);
            }
        }
    }
    return inFrame;
}

} // namespace

ScreenCaptureService::ScreenCaptureService(std::shared_ptr<PermissionServing> permission,
    std::shared_ptr<ScreenGrabbing> grabber, std::shared_ptr<CaptureWindowHiding> windows)
    : m_permission(std::move(permission)), m_grabber(std::move(grabber)), m_windows(std::move(windows))
{
}

QRect ScreenCaptureService::pixelRect(const QRect &monitor, const QRectF &captureRect, double scale)
{
    const auto pixels = [scale](double points) { return qint64(roundHalfAwayFromZero(points * scale)); };
    const int width = int(std::clamp<qint64>(pixels(captureRect.width()), 1, std::max(1, monitor.width())));
    const int height = int(std::clamp<qint64>(pixels(captureRect.height()), 1, std::max(1, monitor.height())));
    const int x = int(std::clamp<qint64>(monitor.x() + pixels(captureRect.x()), monitor.x(), monitor.x() + monitor.width() - width));
    const int y = int(std::clamp<qint64>(monitor.y() + pixels(captureRect.y()), monitor.y(), monitor.y() + monitor.height() - height));
    return {x, y, width, height};
}

QCoro::Task<CapturedScreen> ScreenCaptureService::capture(DisplayID displayID, bool cropToVisibleFrame)
{
    // Held for the whole capture, whatever happens to this service meanwhile.
    const auto permission = m_permission;
    const auto grabber = m_grabber;
    const auto windows = m_windows;

    logDefault(ScrylineLog::capture(), QStringLiteral("Capture requested; display=%1 cropToVisibleFrame=%2")
                                           .arg(displayID)
                                           .arg(logBool(cropToVisibleFrame)));
    if (!permission->hasScreenRecording()) {
        logError(ScrylineLog::capture(), QStringLiteral("Capture blocked because Screen Recording permission is missing"));
        throw ScrylineError::screenRecordingDenied();
    }

    const std::optional<QRect> monitor = co_await grabber->monitorRect(displayID);
    if (!monitor) {
        logError(ScrylineLog::capture(), QStringLiteral("Requested display is unavailable"));
        throw ScrylineError::displayUnavailable();
    }

    const double scale = pointPixelScale(displayID);
    const QRectF content = scale > 0 ? QRectF(0, 0, monitor->width() / scale, monitor->height() / scale) : QRectF();
    if (!(scale > 0 && content.width() > 0 && content.height() > 0)) {
        logError(ScrylineLog::capture(), QStringLiteral("Capture filter reported an unusable content rect"));
        throw ScrylineError::captureFailed();
    }

    const std::optional<QRectF> crop = cropToVisibleFrame ? chromeCropRect(displayID, content) : std::nullopt;
    const QRectF captureRect = crop.value_or(content);
    const QRect source = pixelRect(*monitor, captureRect, scale);
    logDebug(ScrylineLog::capture(), QStringLiteral("Capture configured; scale=%1 pixelWidth=%2 pixelHeight=%3 cropped=%4")
                                         .arg(logFloat(scale))
                                         .arg(source.width())
                                         .arg(source.height())
                                         .arg(logBool(crop.has_value())));

    co_await windows->hideForCapture();
    // Asked before the grab: whatever is drawn meanwhile only shrinks what still shows.
    const std::optional<QRegion> notDrawnAgain = windows->notDrawnAgain();
    const QRegion windowsArea = notDrawnAgain ? windows->windowsArea() : QRegion();
    QImage image;
    std::vector<ScreenGrabbing::TitleBar> bars;
    try {
        image = co_await grabber->grab(source);
        // Read while the frame's windows still stand as it shows them.
        bars = co_await grabber->titleBars(source);
    } catch (...) {
        windows->showAgain();
        throw;
    }
    windows->showAgain();

    if (notDrawnAgain) {
        // What may still show of our windows is left out of the frame.
        const QRegion paintedOver = paintOver(image, source, *notDrawnAgain, windowsArea);
        const QRect bounds = paintedOver.boundingRect();
        logDefault(ScrylineLog::capture(),
            QStringLiteral("Capture wait for repaint ran out; paintedOverRects=%1 paintedOverWidth=%2 paintedOverHeight=%3")
                .arg(paintedOver.rectCount())
                .arg(bounds.width())
                .arg(bounds.height()));
    }

    logDebug(ScrylineLog::capture(), QStringLiteral("Capture produced an image; pixelWidth=%1 pixelHeight=%2")
                                         .arg(image.width())
                                         .arg(image.height()));
    co_return CapturedScreen{image, scale, captureRect, displayID, frameTitleBars(bars, source)};
}

} // namespace scryline
