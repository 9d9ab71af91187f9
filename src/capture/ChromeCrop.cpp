/*
 * Works out which part of a captured area lies clear of panels and docks. The display overload
 * finds the screen and hands its two geometries to the pure overload, which translates, intersects
 * and then checks how much would be lost. Each nullopt tells the caller to leave the capture
 * uncropped.
 */
#include "capture/ChromeCrop.h"

#include "base/Log.h"
#include "base/Text.h"
#include "capture/ScreenLookup.h"

#include <QScreen>

namespace scryline::ChromeCrop {

std::optional<QRectF> chromeCropRect(const QRectF &frame, const QRectF &visibleFrame, const QRectF &contentRect)
{
    // Written as a negated comparison so that NaN sizes are refused along with zero and negative
    // ones.
    if (!(frame.width() > 0 && frame.height() > 0))
        return std::nullopt;
    if (!(visibleFrame.width() > 0 && visibleFrame.height() > 0)) {
        logDebug(ScrylineLog::capture(), QStringLiteral("Chrome crop skipped; the visible frame is degenerate"));
        return std::nullopt;
    }
    // Exact comparison: QRectF's own operator== is fuzzy.
    if (visibleFrame.x() == frame.x() && visibleFrame.y() == frame.y() && visibleFrame.width() == frame.width()
        && visibleFrame.height() == frame.height())
        return std::nullopt;

    // Both frames are y-down already, so moving into the display's own space is a
    // plain translation by the screen's origin.
    const QRectF local(visibleFrame.x() - frame.x(), visibleFrame.y() - frame.y(), visibleFrame.width(), visibleFrame.height());
    // A screen at (1920, 0) of 1920×1080 with a 32-pixel top panel gives a local area of (0, 32,
    // 1920, 1048). A full capture keeps exactly that.
    const QRectF kept = contentRect.intersected(local);
    if (!(kept.width() > 0 && kept.height() > 0)) {
        logDebug(ScrylineLog::capture(), QStringLiteral("Chrome crop skipped; the visible frame falls outside the captured content"));
        return std::nullopt;
    }
    // Guards the division below.
    const double contentArea = contentRect.width() * contentRect.height();
    if (!(contentArea > 0))
        return std::nullopt;
    const double keptShare = kept.width() * kept.height() / contentArea;
    // The limit is relative to the captured area, not the screen. Under that 32-pixel panel a full
    // capture keeps about 97% and is cropped, but a 400×100 capture at the top keeps 68%, below
    // the 85% needed, and is refused.
    if (keptShare < 1.0 - maximumChromeCropFraction) {
        logDefault(ScrylineLog::capture(), QStringLiteral("Chrome crop skipped; it would remove too much area; keptPercent=%1")
                                               .arg(qint64(roundHalfAwayFromZero(keptShare * 100))));
        return std::nullopt;
    }
    return kept;
}

std::optional<QRectF> chromeCropRect(DisplayID displayID, const QRectF &contentRect)
{
    // Looked up on each call, as the display may have been detached since its ID was taken.
    const QScreen *screen = ScreenLookup::withDisplayID(displayID);
    if (!screen) {
        logDebug(ScrylineLog::capture(), QStringLiteral("Chrome crop skipped; the display is no longer attached"));
        return std::nullopt;
    }
    return chromeCropRect(QRectF(screen->geometry()), QRectF(screen->availableGeometry()), contentRect);
}

} // namespace scryline::ChromeCrop
