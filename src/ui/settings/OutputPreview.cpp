/*
 * Paints a miniature desktop holding either a sample answer card or a clipboard pill, and keeps
 * the footer text and the spoken value in step with the settings. New data comes in through
 * setSettings, which stores a copy, refreshes the desktop element's value and the summary, and
 * schedules a repaint. paintEvent works from that stored copy, with contentRect choosing the size
 * and place of what is drawn. Measuring and drawing are separate passes over the same fonts,
 * paddings and answerLines arguments, so a change to one pass has to be made in the other as well.
 * Child widgets are placed when the preview is resized.
 */
#include "ui/settings/OutputPane.h"

#include "base/SaturatingCast.h"
#include "overlay/OverlaySurfaceStyle.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/StackSpacer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace scryline {

namespace {

// Used by both placeChildren and sizeHint, so the height asked for matches where the footer texts
// land.
constexpr int footerGap = 12;
// These three are read by overlayCardSize to measure the card and by paintEvent to place its text.
constexpr double cardPaddingV = 10;
constexpr double cardPaddingH = 11;
constexpr double cardSpacing = 5;
// The footer: "Result", a space of at least 8 and the summary, 8 apart.
constexpr StackSpacer footerSpacer{8, 8};

QFont presetFont() { return kitFont(8.5, QFont::Normal, true, 0.6); }
QFont answerFont(double size) { return kitFont(size, QFont::DemiBold); }
QFont pillFont() { return kitFont(11, QFont::Normal, true); }
QFont footerFont(bool monospaced) { return kitFont(11.5, QFont::Normal, monospaced); }

// Lays the answer out in `width` with extra line spacing; returns the lines' tops.
QList<std::pair<QString, double>> answerLines(const QString &text, const QFont &font, double width, double spacing)
{
    QList<std::pair<QString, double>> lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    // Each top lies one font height plus the spacing below the last. At text size 13.5 the callers
    // pass 13.5 * 0.35 = 4.725, so the tops are 0, height + 4.725, 2 * (height + 4.725) and so on.
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so it has to be set before the
        // line's start and length are read.
        line.setLineWidth(width);
        lines.push_back({text.mid(line.textStart(), line.textLength()), y});
        y += metrics.height() + spacing;
    }
    layout.endLayout();
    return lines;
}

// The desktop as assistive technologies meet it: one element over the painted
// desktop, named "Preview", whose value says what the desktop shows. It paints
// nothing and takes no clicks.
class PreviewDesktopElement final : public QWidget, public KitAccessible {
public:
    explicit PreviewDesktopElement(QWidget *parent) : QWidget(parent)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("outputPreviewDesktop"));
        setAccessibleName(QStringLiteral("Preview"));
        // Lets clicks pass to the widget beneath, since this element lies over the whole painted
        // desktop.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setValue(const QString &value) { m_value = value; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    QString kitAccessibleValue() const override { return m_value; }
    bool kitAccessibleCombinesChildren() const override { return true; }

private:
    QString m_value;
};

} // namespace

OutputPreview::OutputPreview(QWidget *parent)
    : QWidget(parent), m_desktop(new PreviewDesktopElement(this)),
      m_result(new KitText(QStringLiteral("Result"), footerFont(false), ScrylineTheme::Role::textTertiary,
                           KitText::Lines::one, this)),
      m_summary(new KitText(QString(), footerFont(true), ScrylineTheme::Role::textSecondary, KitText::Lines::one, this))
{
    setObjectName(QStringLiteral("outputPreview"));
    // The height is fixed because the desktop is drawn at a constant height; only the width
    // follows the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_summary->setObjectName(QStringLiteral("previewResultSummary"));
    m_summary->setAlignment(Qt::AlignRight);
    // paintEvent hands this preference to the surface style, so a change needs a repaint even when
    // the settings stay the same. Passing this as the context ends the connection with the
    // preview.
    connect(&DesktopPreferences::shared(), &DesktopPreferences::reduceTransparencyChanged, this,
            [this] { update(); });
    // Fills the spoken value and the summary from the default settings, so neither is empty before
    // the host passes its own.
    setSettings(m_settings);
}

void OutputPreview::setSettings(const AppSettings &settings)
{
    m_settings = settings;
    // The cast is unchecked and relies on the constructor having put a PreviewDesktopElement in
    // m_desktop.
    static_cast<PreviewDesktopElement *>(m_desktop)->setValue(previewSpokenState(settings));
    m_summary->setText(previewSummary(settings));
    update();
}

void OutputPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void OutputPreview::placeChildren()
{
    // A QRectF's bottom is its top plus its height, 184 here, so the footer texts start at 184 +
    // 12 = 196.
    const QRectF desktop = desktopRect();
    m_desktop->setGeometry(desktop.toAlignedRect());
    // "Result" at the footer's start, the summary at its end, cut when the width
    // beside "Result" and the gap is too short for it.
    const int top = int(desktop.bottom()) + footerGap;
    const QSize result = m_result->sizeHint();
    m_result->setGeometry(0, top, result.width(), result.height());
    const int left = result.width() + int(footerSpacer.between());
    // The width comes from the space left over and not from the text, so a new summary needs no
    // new placement. The lower bound of 0 covers a preview narrower than "Result" and the gap.
    m_summary->setGeometry(left, top, std::max(0, width() - left), m_summary->sizeHint().height());
}

double OutputPreview::previewTextSize(OverlayTextSize size)
{
    // Large leaves the switch for the final return, which also gives a value outside the enum a
    // size.
    switch (size) {
    case OverlayTextSize::small:
        return 12;
    case OverlayTextSize::medium:
        return 13.5;
    case OverlayTextSize::large:
        break;
    }
    return 15.5;
}

QString OutputPreview::previewSummary(const AppSettings &settings)
{
    // Keeping the result until dismissed takes precedence: the seconds and the Escape setting are
    // then left out.
    if (settings.keepUntilDismissed)
        return QStringLiteral("until dismissed");
    // With 8 seconds and Escape enabled this gives "8s · Esc or click"; with Escape disabled, "8s
    // · click".
    return QString::number(saturatingCast<qint64>(settings.resultSeconds)) + QStringLiteral("s \u00B7 ")
        + (settings.dismissWithEscape ? QStringLiteral("Esc or click") : QStringLiteral("click"));
}

QString OutputPreview::previewSpokenState(const AppSettings &settings)
{
    // Tested first because position and colours have no bearing when nothing is shown on screen.
    if (!showsOnScreen(settings.deliveryMode))
        return QStringLiteral("Copied to clipboard, nothing shown on screen");
    // The word "background" is added only when the choice has a fill colour; otherwise its label
    // stands alone.
    const QString background = fillHex(settings.overlayBackground)
        ? label(settings.overlayBackground) + QStringLiteral(" background")
        : label(settings.overlayBackground);
    return OutputPane::positionNameForSpeech(settings.overlayPosition) + QStringLiteral(", ") + background
        + QStringLiteral(", ") + label(settings.overlayTextColor) + QStringLiteral(" text");
}

QSize OutputPreview::sizeHint() const
{
    // Rounded up so that a fractional font height does not cut the footer text.
    const int footer = footerGap + int(std::ceil(QFontMetricsF(footerFont(true)).height()));
    // The width is the right column less the card's padding on both sides: 300 - 2 * 14 = 272.
    return {OutputLayout::rightColumnWidth - 2 * OutputLayout::previewCardPadding,
            OutputLayout::previewDesktopHeight + footer};
}

QRectF OutputPreview::desktopRect() const
{
    return {0, 0, double(width()), double(OutputLayout::previewDesktopHeight)};
}

QSizeF OutputPreview::overlayCardSize(double maxWidth) const
{
    // In a 272 wide desktop the inner width is 252, so the cap of 196 applies and the text gets
    // 196 - 2 * 11 = 174.
    const double width = std::min(OutputLayout::overlayCardMaxWidth, maxWidth);
    const double textSize = previewTextSize(m_settings.overlayTextSize);
    const auto lines = answerLines(QString::fromUtf8(sampleAnswer), answerFont(textSize), width - 2 * cardPaddingH,
                                   textSize * 0.35);
    // The last line's top plus one line height, so no spacing is counted after the last line. The
    // empty check guards last(), which needs an element.
    const double answerHeight = lines.isEmpty() ? 0 : lines.last().second + QFontMetricsF(answerFont(textSize)).height();
    return {width, cardPaddingV * 2 + QFontMetricsF(presetFont()).height() + cardSpacing + answerHeight};
}

QSizeF OutputPreview::pillSize() const
{
    const QFontMetricsF metrics(pillFont());
    // Across: padding 12, mark 11, gap 6, the text, padding 12. paintEvent repeats the 12, 11 and
    // 6 when it places the mark and the text, so they must change together.
    return {12 + 11 + 6 + metrics.horizontalAdvance(QStringLiteral("copied to clipboard")) + 12,
            7 + std::max(11.0, metrics.height()) + 7};
}

QRectF OutputPreview::contentRect(const QRectF &desktop) const
{
    const double inset = OutputLayout::previewDesktopPadding;
    const QRectF inner = desktop.adjusted(inset, inset, -inset, -inset);
    const QSizeF size = showsOnScreen(m_settings.deliveryMode) ? overlayCardSize(inner.width()) : pillSize();
    // Index 0 is the left or top edge, 1 the centre, and anything else the far edge. For a 196
    // wide card in a 272 wide desktop, x is 10, 10 + (252 - 196) / 2 = 38, or 262 - 196 = 66.
    const int column = horizontalIndex(m_settings.overlayPosition);
    const int row = verticalIndex(m_settings.overlayPosition);
    const double x = column == 0 ? inner.left()
        : column == 1             ? inner.left() + (inner.width() - size.width()) / 2
                                  : inner.right() - size.width();
    const double y = row == 0 ? inner.top()
        : row == 1            ? inner.top() + (inner.height() - size.height()) / 2
                              : inner.bottom() - size.height();
    return {QPointF(x, y), size};
}

void OutputPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF desktop = desktopRect();
    const QPainterPath desktopShape = continuousRoundedRect(desktop, OutputLayout::previewDesktopCornerRadius);
    QLinearGradient gradient(desktop.topLeft(), desktop.bottomRight());
    gradient.setColorAt(0, kitColor(this, ScrylineTheme::Role::previewDesktopStart));
    gradient.setColorAt(1, kitColor(this, ScrylineTheme::Role::previewDesktopEnd));
    painter.fillPath(desktopShape, gradient);

    painter.save();
    // Keeps a card or pill that outgrows the desktop inside its rounded outline.
    painter.setClipPath(desktopShape);
    const QRectF content = contentRect(desktop);
    const QColor textColor = color(m_settings.overlayTextColor);
    if (showsOnScreen(m_settings.deliveryMode)) {
        // The same fill as the result overlay, the desktop's high contrast included.
        const OverlaySurfaceStyle surface =
            OverlaySurfaceStyle::resolve(m_settings, false, DesktopPreferences::shared().reduceTransparency());
        // Without a fill colour no card is painted and the text stands directly on the desktop
        // gradient.
        if (const std::optional<QColor> fillColor = surface.color()) {
            QColor fill = *fillColor;
            fill.setAlphaF(float(surface.opacity));
            painter.fillPath(continuousRoundedRect(content, OutputLayout::overlayCardCornerRadius), fill);
        }
        QColor presetColor = textColor;
        presetColor.setAlphaF(0.65f);
        painter.setPen(presetColor);
        painter.setFont(presetFont());
        const QFontMetricsF presetMetrics(presetFont());
        // drawText takes the baseline at a point, so the ascent is added to turn the text's top
        // into its baseline.
        painter.drawText(QPointF(content.left() + cardPaddingH, content.top() + cardPaddingV + presetMetrics.ascent()),
                         label(m_settings.preset).toUpper());
        const double textSize = previewTextSize(m_settings.overlayTextSize);
        const QFont answer = answerFont(textSize);
        painter.setFont(answer);
        painter.setPen(textColor);
        // Stacks padding, preset line and spacing in the order overlayCardSize adds them up; the
        // tops from answerLines count from here.
        const double top = content.top() + cardPaddingV + presetMetrics.height() + cardSpacing;
        const QFontMetricsF answerMetrics(answer);
        for (const auto &[text, y] : answerLines(QString::fromUtf8(sampleAnswer), answer,
                                                  content.width() - 2 * cardPaddingH, textSize * 0.35))
            painter.drawText(QPointF(content.left() + cardPaddingH, top + y + answerMetrics.ascent()), text);
    } else {
        painter.fillPath(capsule(content), kitColor(this, ScrylineTheme::Role::overlayStatusChip));
        // Half of 11 is 5.5, which centres the mark on the pill's height.
        const QRectF mark(content.left() + 12, content.center().y() - 5.5, 11, 11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kitColor(this, ScrylineTheme::Role::overlayStatusOk));
        painter.drawEllipse(mark);
        // The tick takes the chip's own colour, so it looks cut out of the circle.
        QPen check(kitColor(this, ScrylineTheme::Role::overlayStatusChip), 1.5);
        painter.setPen(check);
        painter.drawPolyline(QPolygonF({mark.topLeft() + QPointF(3, 5.7), mark.topLeft() + QPointF(4.8, 7.5),
                                        mark.topLeft() + QPointF(8.2, 3.8)}));
        // The chip's own text colour, readable on the chip in either appearance
        // (the overlay text colour is made for the overlay's fill, not for it).
        painter.setFont(pillFont());
        painter.setPen(kitColor(this, ScrylineTheme::Role::overlayStatusOk));
        painter.drawText(QRectF(mark.right() + 6, content.top(), content.right() - mark.right() - 6, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("copied to clipboard"));
    }
    // Lifts the clip before the footer rule is painted, since the rule begins at the desktop's
    // bottom edge and would be clipped away.
    painter.restore();

    // The footer, with its rule directly under the desktop.
    painter.fillRect(QRectF(0, desktop.bottom(), width(), 1), kitColor(this, ScrylineTheme::Role::surfaceCardBorder));
    // "Result" and the summary are texts of their own, which a screen reader meets.
}

} // namespace scryline
