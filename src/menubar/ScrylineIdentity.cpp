#include "menubar/ScrylineIdentity.h"

#include "ui/kit/ScrylineMark.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace scryline {

QString rawValue(ScrylineDisplayState state)
{
    switch (state) {
    case ScrylineDisplayState::resting:
        return QStringLiteral("resting");
    case ScrylineDisplayState::capturing:
        return QStringLiteral("capturing");
    case ScrylineDisplayState::paused:
        return QStringLiteral("paused");
    }
    return {};
}

std::optional<ScrylineDisplayState> displayStateFromRawValue(const QString &text)
{
    for (ScrylineDisplayState state :
        {ScrylineDisplayState::resting, ScrylineDisplayState::capturing, ScrylineDisplayState::paused}) {
        if (text == rawValue(state))
            return state;
    }
    return std::nullopt;
}

QString accessibilityValue(ScrylineDisplayState state)
{
    QString text = rawValue(state);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QColor ScrylineStatusIconRenderer::statusColor(ScrylineDisplayState state, ScrylineAppearance appearance)
{
    const bool dark = appearance == ScrylineAppearance::dark;
    switch (state) {
    case ScrylineDisplayState::resting:
        return dark ? QColor(108, 217, 216) : QColor(0, 113, 124);
    case ScrylineDisplayState::capturing:
        return dark ? QColor(86, 231, 149) : QColor(0, 140, 78);
    case ScrylineDisplayState::paused:
        break;
    }
    return ScrylineTheme::textSecondary().resolved(appearance);
}

namespace {

void draw(QPainter &painter, ScrylineDisplayState state, std::optional<double> pupilRadius,
    ScrylineAppearance appearance, double drawingSize)
{
    const QColor colour = ScrylineStatusIconRenderer::statusColor(state, appearance);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Design units (40 across, y down) fill the drawing area.
    const double scale = drawingSize / ScrylineIdentityGeometry::designSize;
    painter.scale(scale, scale);

    QPen pen(colour, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ScrylineIdentityGeometry::ringPath(ScrylineMarkCut::small));

    if (state == ScrylineDisplayState::paused) {
        // The bar replaces the pupil; a radius given for it means nothing.
        painter.drawLine(QPointF(12.5, 20), QPointF(27.5, 20));
        return;
    }
    const double r = pupilRadius.value_or(state == ScrylineDisplayState::capturing
            ? ScrylineStatusIconRenderer::capturingPupilRadius
            : ScrylineStatusIconRenderer::restingPupilRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(20 - r, 20 - r, 2 * r, 2 * r));
}

} // namespace

QImage ScrylineStatusIconRenderer::bitmapRepresentation(
    ScrylineDisplayState state, std::optional<double> pupilRadius, ScrylineAppearance appearance, int scale)
{
    const int pixels = pointSize.width() * scale;
    QImage bitmap(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return bitmap;
    bitmap.setDevicePixelRatio(scale);
    bitmap.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&bitmap))
        return bitmap;
    draw(painter, state, pupilRadius, appearance, pointSize.width());
    painter.end();
    return bitmap;
}

namespace {

// The tray icon's bitmaps, drawn at the size asked for without keeping any copy. The
// toolkit's own icons keep every copy they hand out in the process-wide pixmap cache,
// keyed by the bitmap it was made from; the pupil's animation makes new bitmaps at
// every step, about two dozen a capture, and the tray drawing each of them once filled
// that cache with copies never asked for again, up to its 10 MB bound: the resident
// size climbed with every capture for hundreds of captures.
class StatusIconEngine final : public QIconEngine {
public:
    // `bitmaps` of one icon at their own device pixel ratios.
    explicit StatusIconEngine(QList<QPixmap> bitmaps) : m_bitmaps(std::move(bitmaps)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    // The icon's own size in points, made smaller to fit, never larger.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return fitted(ScrylineStatusIconRenderer::pointSize, size);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` in device pixels: the bitmap drawn for `scale` device pixels a point, made
    // smaller to fit where it is larger, never larger.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        if (m_bitmaps.isEmpty() || size.isEmpty())
            return {};
        const auto nearer = [scale](const QPixmap &a, const QPixmap &b) {
            return std::abs(a.devicePixelRatio() - scale) < std::abs(b.devicePixelRatio() - scale);
        };
        QPixmap chosen = *std::min_element(m_bitmaps.begin(), m_bitmaps.end(), nearer);
        const QSize target = fitted(chosen.size(), size);
        if (target != chosen.size())
            chosen = chosen.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        chosen.setDevicePixelRatio(scale);
        return chosen;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const QPixmap &bitmap : m_bitmaps)
                sizes.push_back(bitmap.size());
        }
        return sizes;
    }

    bool isNull() override { return m_bitmaps.isEmpty(); }
    QString key() const override { return QStringLiteral("ScrylineStatusIcon"); }
    QIconEngine *clone() const override { return new StatusIconEngine(m_bitmaps); }

private:
    static QSize fitted(QSize own, const QSize &room)
    {
        if (own.width() > room.width() || own.height() > room.height())
            own.scale(room, Qt::KeepAspectRatio);
        return own;
    }

    QList<QPixmap> m_bitmaps;
};

} // namespace

QIcon ScrylineStatusIconRenderer::image(
    ScrylineDisplayState state, std::optional<double> pupilRadius, ScrylineAppearance appearance)
{
    QList<QPixmap> bitmaps;
    for (int scale : {1, 2})
        bitmaps.push_back(QPixmap::fromImage(bitmapRepresentation(state, pupilRadius, appearance, scale)));
    QIcon icon(new StatusIconEngine(std::move(bitmaps)));
    // Never a mask: the tray shows the drawn colours.
    icon.setIsMask(false);
    return icon;
}

} // namespace scryline
