/*
 * Builds a two-by-two grid of selectable preset tiles with one highlight that moves to the chosen
 * tile. The picture comes in three layers: the grid paints the cards, each tile paints its radio
 * mark and text over them, and the highlight layer covers both. A click only passes the tile's
 * preset to the callback given to the constructor; the marks and the highlight change when
 * setSelected is called. The highlight is described by two end rectangles, a progress from 0 to 1
 * and a cross-fade flag, which the grid writes and the layer reads each time it paints.
 */
#include "ui/settings/CapturePresetGrid.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/SlidingSupport.h"
#include "ui/settings/CapturePane.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace scryline {

namespace {

QFont titleFont() { return kitFont(13.5, QFont::DemiBold); }
QFont summaryFont() { return kitFont(12); }
constexpr double summaryLineSpacing = 5.4;
constexpr int summaryGap = 8;

// Position and size move independently, so the highlight can travel between tiles of different
// heights. With x going from 0 to 280, t = 0.25 gives 70. t is not clamped.
QRectF interpolate(const QRectF &from, const QRectF &to, double t)
{
    return {from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
            from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t};
}

// Lays out wrapping text with extra space between lines; returns its height.
double paintWrapped(QPainter *painter, const QString &text, const QFont &font, const QRectF &rect,
                    double lineSpacing)
{
    // Line breaks are measured with this font, but the text is drawn with the painter's own, so a
    // caller that paints must set the same font on the painter first.
    const QFontMetricsF metrics(font);
    const QStringList words = text.split(QLatin1Char(' '));
    QStringList lines;
    QString line;
    for (const QString &word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // Words are added until the next one would not fit. A word wider than the rectangle still
        // gets a line of its own and runs past the edge, because an empty line is never broken.
        // The rectangle's height plays no part.
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > rect.width()) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    double y = rect.top();
    for (int i = 0; i < lines.size(); ++i) {
        // Without a painter the loop only measures, so measuring and painting share the same
        // breaks. drawText takes a baseline, hence the ascent added to the line's top.
        if (painter)
            painter->drawText(QPointF(rect.left(), y + metrics.ascent()), lines.at(i));
        // The extra spacing goes between lines and not after the last: three lines of height 15
        // with 5.4 between them make 55.8. Empty text yields no lines and a height of 0.
        y += metrics.height() + (i + 1 < lines.size() ? lineSpacing : 0);
    }
    return y - rect.top();
}

} // namespace

// The highlight, drawn above the tiles: it lies over the chosen tile's radio mark,
// title and summary, which read through its translucent fill.
class CapturePresetGrid::HighlightLayer final : public SlidingHighlightLayer {
public:
    explicit HighlightLayer(CapturePresetGrid *grid) : SlidingHighlightLayer(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto paintHighlight = [&](const QRectF &rect, double opacity) {
            if (rect.isEmpty() || opacity <= 0)
                return;
            painter.setOpacity(opacity);
            const QPainterPath shape = continuousRoundedRect(rect, CaptureLayout::tileCornerRadius);
            painter.fillPath(shape, kitColor(this, ScrylineTheme::Role::selectFill));
            strokeCentred(painter, shape, kitColor(this, ScrylineTheme::Role::accentFill));
        };
        // A cross-fade shows both ends at once and moves neither: at progress 0.3 the old tile's
        // highlight has opacity 0.7 and the new one's 0.3. Otherwise a single opaque-weight
        // highlight is drawn at the interpolated place.
        if (m_grid->m_crossFade && m_grid->m_progress < 1.0) {
            paintHighlight(m_grid->m_from, 1.0 - m_grid->m_progress);
            paintHighlight(m_grid->m_to, m_grid->m_progress);
        } else {
            paintHighlight(m_grid->highlightRect(), 1.0);
        }
    }

private:
    CapturePresetGrid *m_grid;
};

CapturePresetTile::CapturePresetTile(Preset preset, const QString &summary, QWidget *parent)
    : QAbstractButton(parent), m_preset(preset), m_summary(summary)
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("presetChoice_") + rawValue(preset));
    setAccessibleName(label(preset));
    setText(label(preset));
    setFocusPolicy(Qt::TabFocus);
    // The ring marks focus reached by the keyboard, not the window's first focus.
    FocusRing::attach(this, {CaptureLayout::tileCornerRadius, {}, [this] { return hasFocus() && m_keyboardFocus; }});
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The layout asks heightForWidth only when this flag is set; without it a narrow tile would
    // not grow for a summary that wraps onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CapturePresetTile::setSelectedTile(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRectF CapturePresetTile::summaryRect(int width) const
{
    // The title row is as tall as the larger of the radio mark and the title font. With a font no
    // taller than 16 the summary starts at 14 + 16 + 8 = 38. paintEvent computes the same row
    // height, so the two must change together.
    const double top = CaptureLayout::tileVerticalPadding + std::max<double>(CaptureLayout::radioSize,
                                                                             QFontMetricsF(titleFont()).height())
        + summaryGap;
    // Keeps the width positive when the tile is narrower than its two paddings.
    const double textWidth = std::max(1, width - 2 * CaptureLayout::tileHorizontalPadding);
    const double height = paintWrapped(nullptr, m_summary, summaryFont(), QRectF(0, 0, textWidth, 1e6),
                                       summaryLineSpacing);
    return {double(CaptureLayout::tileHorizontalPadding), top, textWidth, height};
}

int CapturePresetTile::heightForWidth(int width) const
{
    const QRectF summary = summaryRect(width);
    // Rounded up so that a fraction of a point is not cut off. With the summary at 38, two lines
    // of 15 end at 73.4, and the padding makes 87.4, so 88; a single line would need 67 and gets
    // the minimum of 72.
    return std::max(CaptureLayout::tileMinHeight, int(std::ceil(summary.bottom() + CaptureLayout::tileVerticalPadding)));
}

void CapturePresetTile::focusInEvent(QFocusEvent *event)
{
    // Focus that arrives for another reason, such as the window becoming active again, clears the
    // flag, so the ring stays hidden until the next Tab or Backtab into the tile.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

QSize CapturePresetTile::sizeHint() const { return {260, heightForWidth(260)}; }
QSize CapturePresetTile::minimumSizeHint() const { return {160, CaptureLayout::tileMinHeight}; }

QString CapturePresetTile::kitAccessibleValue() const
{
    // The choice lives in m_selected, not in the button's checked state, so it is reported here
    // and in kitAccessibleState.
    return m_selected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

void CapturePresetTile::kitAccessibleState(QAccessible::State &state) const
{
    if (m_selected)
        state.selected = true;
}

bool CapturePresetTile::hitButton(const QPoint &pos) const
{
    // The button asks this while handling the mouse, so a press in a corner outside the rounded
    // shape does not count as a click.
    return continuousRoundedRect(QRectF(rect()), CaptureLayout::tileCornerRadius).contains(QPointF(pos));
}

void CapturePresetTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double padH = CaptureLayout::tileHorizontalPadding;
    const double padV = CaptureLayout::tileVerticalPadding;
    const double titleHeight = std::max<double>(CaptureLayout::radioSize, QFontMetricsF(titleFont()).height());

    // The radio mark, its border stroked inside its edge.
    const QColor radioColor = kitColor(this, m_selected ? ScrylineTheme::Role::accentFill
                                                        : ScrylineTheme::Role::surfaceControlBorder);
    const QRectF radio(padH, padV + (titleHeight - CaptureLayout::radioSize) / 2, CaptureLayout::radioSize,
                       CaptureLayout::radioSize);
    painter.setPen(QPen(radioColor, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 pen width, which keeps the outer edge of the ring within the
    // 16-point square.
    painter.drawEllipse(radio.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kitColor(this, ScrylineTheme::Role::accentFill));
        painter.drawEllipse(QRectF(radio.center() - QPointF(4, 4), QSizeF(8, 8)));
    }

    painter.setFont(titleFont());
    painter.setPen(kitColor(this, ScrylineTheme::Role::textPrimary));
    // The title takes what is left between the mark and the right padding: in a tile 260 wide the
    // mark ends at 31, the title starts at 41 and is 204 wide, ending at 245.
    const QRectF titleRect(radio.right() + CaptureLayout::radioTitleGap, padV,
                           width() - padH - radio.right() - CaptureLayout::radioTitleGap, titleHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    painter.setFont(summaryFont());
    painter.setPen(kitColor(this, ScrylineTheme::Role::textTertiary));
    paintWrapped(&painter, m_summary, summaryFont(), summaryRect(width()), summaryLineSpacing);

}

CapturePresetGrid::CapturePresetGrid(std::function<void(Preset)> select, QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    auto *layout = new QGridLayout(this);
    // The ring and glow of the Custom Prompt tile are drawn above the pane, so the
    // grid needs no room for them and its tiles line up with the cards below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CaptureLayout::tileGap);
    const QList<Preset> order = {Preset::mcq, Preset::summary, Preset::custom, Preset::leetCode};
    for (int i = 0; i < order.size(); ++i) {
        // Created without a parent; addWidget below hands the tile to the grid, which then owns
        // it.
        auto *tile = new CapturePresetTile(order.at(i), CapturePane::summary(order.at(i)));
        m_tiles << tile;
        // The preset is captured by value because the order list is gone once the constructor
        // returns.
        connect(tile, &QAbstractButton::clicked, this, [select, preset = order.at(i)] { select(preset); });
        // Lets eventFilter see when the layout moves or resizes a tile.
        tile->installEventFilter(this);
        layout->addWidget(tile, i / 2, i % 2);
        if (order.at(i) == Preset::custom) {
            // The tile's own mark: on the card's edge with the card's corners, and
            // silent, so a screen reader meets the tile as it is.
            m_attention = new AttentionBlink(tile, {0, CaptureLayout::tileCornerRadius, false});
            m_attention->setObjectName(QStringLiteral("customPromptAttention"));
        }
    }
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    m_highlight = new HighlightLayer(this);
    m_highlight->raise();

    // The animation drives only the progress; the rectangles stay in m_from and m_to, so the same
    // run serves both travel and cross-fade.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        m_highlight->update();
    });
}

CapturePresetTile *CapturePresetGrid::tile(Preset preset) const
{
    for (CapturePresetTile *tile : m_tiles) {
        if (tile->preset() == preset)
            return tile;
    }
    return nullptr;
}

QRectF CapturePresetGrid::tileRect(Preset preset) const
{
    const CapturePresetTile *found = tile(preset);
    // A preset without a tile gives an empty rectangle, for which the layer paints nothing.
    if (!found)
        return {};
    return QRectF(QPointF(found->mapTo(this, QPoint(0, 0))), QSizeF(found->size()));
}

void CapturePresetGrid::setSelected(Preset preset, bool animated)
{
    const bool changed = preset != m_selected;
    m_selected = preset;
    for (CapturePresetTile *tile : m_tiles)
        tile->setSelectedTile(tile->preset() == preset);
    const QRectF target = tileRect(preset);
    // The highlight jumps when nothing changed, when no animation is wanted or when the grid is
    // not visible. Setting both ends to the target leaves no trace of an earlier run. Repeating
    // the current preset during a run also ends that run at its target.
    if (!changed || !animated || !isVisible()) {
        m_animation->stop();
        m_from = m_to = target;
        m_progress = 1.0;
        m_crossFade = false;
        m_highlight->update();
        return;
    }
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    const ScrylineAnimation motion = ScrylineMotion::travel(CaptureLayout::highlightDuration, reduceMotion);
    // Must be read before the end, flag and progress are overwritten, since it depends on all
    // three. A choice made in mid-travel then starts from where the highlight is: halfway from x =
    // 0 to 280, the new run begins at 140.
    m_from = highlightRect();
    m_to = target;
    m_crossFade = reduceMotion;
    m_progress = 0.0;
    m_animation->stop();
    m_animation->setDuration(motion.durationMilliseconds());
    m_animation->setEasingCurve(motion.easingCurve());
    m_animation->start();
    m_highlight->update();
}

QRectF CapturePresetGrid::highlightRect() const
{
    // A cross-fade has no place in between, so the nearer end stands for it: progress 0.4 gives
    // the old tile, 0.5 the new one.
    if (m_crossFade)
        return m_progress < 0.5 ? m_from : m_to;
    return interpolate(m_from, m_to, m_progress);
}

QRectF CapturePresetGrid::highlightTarget() const { return m_to; }

void CapturePresetGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The highlight layer is not in the grid layout, so its size has to follow the grid's here.
    m_highlight->setGeometry(rect());
    // The first layout and every later one place the highlight at once.
    m_animation->stop();
    m_from = m_to = tileRect(m_selected);
    m_progress = 1.0;
    m_crossFade = false;
}

bool CapturePresetGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A tile can shift without the grid itself changing size. At rest both ends are reset to the
    // tile, so any progress gives the same rectangle; during a run they are left alone so that the
    // movement is not cut short. The event is only observed and still reaches the tile unless the
    // base class filters it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && m_animation->state() != QAbstractAnimation::Running) {
        m_from = m_to = tileRect(m_selected);
        m_highlight->update();
    }
    return QWidget::eventFilter(watched, event);
}

void CapturePresetGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = CaptureLayout::tileCornerRadius;
    // A widget paints before its children, which puts these fills under the tiles' marks and text.
    for (const CapturePresetTile *tile : m_tiles) {
        const QPainterPath card = continuousRoundedRect(tileRect(tile->preset()), radius);
        painter.fillPath(card, kitColor(this, ScrylineTheme::Role::surfaceCard));
        strokeCentred(painter, card, kitColor(this, ScrylineTheme::Role::surfaceCardBorder));
    }
}

} // namespace scryline
