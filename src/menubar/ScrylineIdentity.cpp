#include "menubar/ScrylineIdentity.h"

#include "ui/kit/ScrylineMark.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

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

QIcon ScrylineStatusIconRenderer::image(
    ScrylineDisplayState state, std::optional<double> pupilRadius, ScrylineAppearance appearance)
{
    QIcon icon;
    for (int scale : {1, 2})
        icon.addPixmap(QPixmap::fromImage(bitmapRepresentation(state, pupilRadius, appearance, scale)));
    // Never a mask: the tray shows the drawn colours.
    icon.setIsMask(false);
    return icon;
}

} // namespace scryline
