/*
 * Lays out and paints the popover's building blocks: a card, a labelled row, two text buttons and
 * the status pill. The buttons and the pill measure their text in sizeHint(), rounding up, and
 * paint with the same fonts and insets, so a change to one side has to be made on the other too.
 * Colours are looked up by role at paint time and not stored in the widgets. Setters that can
 * change a width call updateGeometry() as well as update(), because a repaint alone would leave
 * the layout at the old size.
 */
#include "menubar/PopoverComponents.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSymbols.h"
#include "ui/kit/KitText.h"
#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

// PopoverCard

PopoverCard::PopoverCard(const QList<QWidget *> &content, QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget *widget : content)
        addContent(widget);
}

// Adding to the layout also makes the card the widget's parent, so the card deletes it. Contents
// stack downwards with no gap, in the order they are added.
void PopoverCard::addContent(QWidget *content)
{
    m_layout->addWidget(content);
}

void PopoverCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset leaves room for an outline up to 1 wide centred on the path; on the
    // bare rect its outer half would fall outside the widget and be cut.
    const QPainterPath shape =
        continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PopoverLayout::cardRadius);
    painter.fillPath(shape, kitColor(this, Role::surfaceCard));
    strokeCentred(painter, shape, kitColor(this, Role::surfaceCardBorder));
}

// PopoverRow

PopoverRow::PopoverRow(const QString &label, const QString &identifier, QWidget *value, QWidget *parent)
    : QWidget(parent), m_label(new KitText(label, kitFont(12), Role::textSecondary, KitText::Lines::one, this)),
      m_value(value)
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setAccessibleName(label);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(PopoverLayout::rowHorizontalInset, PopoverLayout::rowVerticalInset,
        PopoverLayout::rowHorizontalInset, PopoverLayout::rowVerticalInset);
    layout->setSpacing(10);
    // Keeps the label at its own size, so a narrow row takes width from elsewhere first.
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    addStackSpacer(layout, 10);
    value->setParent(this);
    layout->addWidget(value, 0, Qt::AlignVCenter);
}

// PopoverPrimaryButton

namespace {

QFont primaryTitleFont()
{
    return kitFont(13, QFont::DemiBold);
}

QFont primaryShortcutFont()
{
    return kitFont(11.5, QFont::Normal, true);
}

// Title, a space of at least 8, shortcut: 8 apart.
constexpr StackSpacer primarySpacer{8, 8};

} // namespace

// The two shortcut strings are only shown or spoken; no key is bound to the button here. With an
// empty `action` nothing is connected, and a click then does no more than emit clicked().
PopoverPrimaryButton::PopoverPrimaryButton(const QString &title, const std::optional<QString> &shortcut,
    const std::optional<QString> &spokenShortcut, bool isEnabled, const QString &identifier,
    std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_shortcut(shortcut), m_spokenShortcut(spokenShortcut)
{
    ensureKitAccessibility();
    setText(title);
    // Has to follow setText(), which installs a mnemonic for an "&" in the title; a later
    // setText() would bring it back.
    setShortcut(QKeySequence());
    setAccessibleName(title);
    setObjectName(identifier);
    setEnabled(isEnabled);
    // Has to stay the font that sizeHint() measures the title with, since areas() and paintEvent()
    // use font().
    setFont(primaryTitleFont());
    // Reached with Tab only: a click does not take the focus from the widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scrylinePinnedToRowTop(this);
    FocusRing::attach(this, {PopoverLayout::primaryRadius, {}, {}});
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// An unchanged pair returns early, so a caller may pass the current values at each refresh without
// causing a new layout.
void PopoverPrimaryButton::setShortcutText(const std::optional<QString> &shortcut, const std::optional<QString> &spokenShortcut)
{
    if (shortcut == m_shortcut && spokenShortcut == m_spokenShortcut)
        return;
    m_shortcut = shortcut;
    m_spokenShortcut = spokenShortcut;
    updateGeometry();
    update();
}

QColor PopoverPrimaryButton::textColor() const
{
    return kitColor(this, isEnabled() ? Role::accentOnFill : Role::textTertiary);
}

QColor PopoverPrimaryButton::backgroundColor() const
{
    return kitColor(this, isEnabled() ? Role::accentFill : Role::surfaceSegmentIdle);
}

// Only the disabled button has an outline; with no value, paintEvent() strokes nothing.
std::optional<QColor> PopoverPrimaryButton::outlineColor() const
{
    if (isEnabled())
        return std::nullopt;
    return kitColor(this, Role::surfaceInsetBorder);
}

QSize PopoverPrimaryButton::sizeHint() const
{
    const QFontMetricsF title(primaryTitleFont());
    const QFontMetricsF shortcut(primaryShortcutFont());
    double width = title.horizontalAdvance(text()) + 2 * PopoverLayout::primaryHorizontalInset;
    // Uses the same spacing as areas(), so at the hinted width there is room for the title beside
    // its shortcut, or before the end when there is none.
    width += m_shortcut ? primarySpacer.between() + shortcut.horizontalAdvance(*m_shortcut) : primarySpacer.beforeEnd();
    const double height = std::max(title.height(), m_shortcut ? shortcut.height() : 0.0) + 2 * PopoverLayout::primaryVerticalInset;
    // Rounded up because a cut fraction would elide the text: 120.3 needs 121.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// Zero width lets a layout squeeze the button below its text; the title and shortcut are then
// elided when painted. The height is not given up.
QSize PopoverPrimaryButton::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// Clicks in the cut-off corners do not count. A QPoint names a pixel's top left corner, so half a
// pixel is added to test its centre: (0, 0) is tested at (0.5, 0.5).
bool PopoverPrimaryButton::hitButton(const QPoint &pos) const
{
    return continuousRoundedRect(QRectF(rect()), PopoverLayout::primaryRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PopoverPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QPainterPath shape =
        continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PopoverLayout::primaryRadius);
    painter.fillPath(shape, backgroundColor());
    if (const auto outline = outlineColor())
        strokeCentred(painter, shape, *outline);
    // The plain style has no pressed look of its own beyond the system's dimming.
    if (isDown())
        painter.setOpacity(0.7);
    // The fill and outline are already painted, so the pressed opacity dims only the text that
    // follows.
    const Areas drawn = areas();
    painter.setPen(textColor());
    if (drawn.shortcut) {
        const QFontMetricsF metrics(primaryShortcutFont());
        const qreal opacity = painter.opacity();
        // Multiplies instead of replacing, so a pressed button shows its shortcut at 0.7 * 0.7 =
        // 0.49. The old opacity is put back before the title is drawn.
        painter.setOpacity(opacity * 0.7);
        painter.setFont(primaryShortcutFont());
        // The extra 0.5 of width keeps rounding from eliding text that just fits; the title gets
        // the same.
        painter.drawText(*drawn.shortcut, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(*m_shortcut, Qt::ElideRight, drawn.shortcut->width() + 0.5));
        painter.setOpacity(opacity);
    }
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    painter.drawText(drawn.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(text(), Qt::ElideRight, drawn.title.width() + 0.5));
}

// Splits the button's inner width, the shortcut first and the title in what remains. The shortcut
// gets at most half: with 200 inside, one 130 wide is held to 100 and elided, so that a long one
// cannot push the title out.
PopoverPrimaryButton::Areas PopoverPrimaryButton::areas() const
{
    const QRectF content =
        QRectF(rect()).adjusted(PopoverLayout::primaryHorizontalInset, 0, -PopoverLayout::primaryHorizontalInset, 0);
    Areas areas;
    double titleEnd = content.right() - primarySpacer.beforeEnd();
    if (m_shortcut) {
        const double width =
            std::min(QFontMetricsF(primaryShortcutFont()).horizontalAdvance(*m_shortcut), content.width() / 2);
        areas.shortcut = QRectF(content.right() - width, content.top(), width, content.height());
        titleEnd = areas.shortcut->left() - primarySpacer.between();
    }
    // Never wider than the title itself, and zero instead of negative when the shortcut and the
    // spacing leave no room.
    const double titleWidth = std::clamp(titleEnd - content.left(), 0.0, QFontMetricsF(font()).horizontalAdvance(text()));
    areas.title = QRectF(content.left(), content.top(), titleWidth, content.height());
    return areas;
}

// PopoverTertiaryButton

PopoverTertiaryButton::PopoverTertiaryButton(const QString &title, const QString &identifier,
    std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
{
    ensureKitAccessibility();
    setText(title);
    // After setText() for the same reason as in PopoverPrimaryButton: it drops the mnemonic taken
    // from the title.
    setShortcut(QKeySequence());
    setAccessibleName(title);
    setObjectName(identifier);
    setFont(kitFont(12, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    scrylinePinnedToRowTop(this);
    FocusRing::attach(this, {4, {}, {}});
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// The 8 is 4 on each side, as paintEvent() centres the text: a title 30.2 wide gives 38.2, rounded
// up to 39.
QSize PopoverTertiaryButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 8)), int(std::ceil(metrics.height() + 8))};
}

// Paints no background and does not elide, so the button relies on its fixed size policy to get
// the full hint.
void PopoverTertiaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isDown())
        painter.setOpacity(0.7);
    painter.setPen(kitColor(this, Role::textTertiary));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// CompactReadinessPill

namespace {

QFont pillFont()
{
    return kitFont(10.5, QFont::Normal, true);
}

constexpr double pillHorizontalPadding = 9;
constexpr double pillVerticalPadding = 4;
constexpr double pillSpacing = 5;

} // namespace

CompactReadinessPill::CompactReadinessPill(ReadinessState state, bool isPaused, QWidget *parent)
    : QWidget(parent), m_state(state), m_isPaused(isPaused)
{
    ensureKitAccessibility();
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Scryline status"));
}

// The label's length follows the state, and the size is fixed to the hint, so a change needs a new
// layout as well as a repaint.
void CompactReadinessPill::setState(ReadinessState state, bool isPaused)
{
    if (state == m_state && isPaused == m_isPaused)
        return;
    m_state = state;
    m_isPaused = isPaused;
    updateGeometry();
    update();
}

// The paused mood is asked first and hides whatever m_state holds. Invalid settings leave the
// switch for the final return, which also catches a value not listed; with no default, a compiler
// can warn when a new state is added.
QString CompactReadinessPill::label() const
{
    if (mood() == ReadinessPillMood::paused)
        return QStringLiteral("paused");
    switch (m_state) {
    case ReadinessState::checking:
        return QStringLiteral("checking");
    case ReadinessState::ready:
        return QStringLiteral("ready");
    case ReadinessState::needsPermission:
        return QStringLiteral("needs access");
    case ReadinessState::needsService:
        return QStringLiteral("no service");
    case ReadinessState::invalidSettings:
        break;
    }
    return QStringLiteral("needs attention");
}

// Goes with fill() and stroke(): the three switch on the same mood and have to change together to
// keep a matching set of colours. A mood without a case of its own ends up in the warning colours.
ScrylineTheme::Role CompactReadinessPill::foreground() const
{
    switch (mood()) {
    case ReadinessPillMood::ready:
        return Role::accentStatusText;
    case ReadinessPillMood::paused:
        return Role::textSecondary;
    case ReadinessPillMood::attention:
        break;
    }
    return Role::warning;
}

ScrylineTheme::Role CompactReadinessPill::fill() const
{
    switch (mood()) {
    case ReadinessPillMood::ready:
        return Role::accentStatusBackground;
    case ReadinessPillMood::paused:
        return Role::surfaceSegmentIdle;
    case ReadinessPillMood::attention:
        break;
    }
    return Role::warningBackground;
}

ScrylineTheme::Role CompactReadinessPill::stroke() const
{
    switch (mood()) {
    case ReadinessPillMood::ready:
        return Role::accentStatusBorder;
    case ReadinessPillMood::paused:
        return Role::surfaceControlBorder;
    case ReadinessPillMood::attention:
        break;
    }
    return Role::warningBorder;
}

QSize CompactReadinessPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The order from left to right is padding, indicator, gap, text, padding. A label 40 wide
    // takes 9 + 5 + 40 + 9 = 63 plus indicatorSize.
    const double width = 2 * pillHorizontalPadding + indicatorSize + pillSpacing + metrics.horizontalAdvance(label());
    // The taller of indicator and text decides, so neither is cut.
    const double height = 2 * pillVerticalPadding + std::max<double>(indicatorSize, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void CompactReadinessPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QPainterPath shape = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(shape, kitColor(this, fill()));
    strokeCentred(painter, shape, kitColor(this, stroke()));

    // Dividing by 2.0 keeps a half pixel, so the indicator stays centred when the space left over
    // is odd.
    const QRectF indicator(pillHorizontalPadding, (height() - indicatorSize) / 2.0, indicatorSize, indicatorSize);
    if (mood() == ReadinessPillMood::paused) {
        paintKitSymbol(painter, KitSymbol::pauseFill, indicator, kitColor(this, Role::textTertiary), 5, QFont::Bold);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kitColor(this, mood() == ReadinessPillMood::ready ? Role::accentDot : Role::warning));
        painter.drawEllipse(indicator);
    }
    // Repeats the sums of sizeHint(); a padding changed in only one of them would shift or cut the
    // label.
    const double textLeft = pillHorizontalPadding + indicatorSize + pillSpacing;
    // Needed after the dot, which leaves the painter with no pen: text is drawn with the pen and
    // would not appear.
    painter.setPen(kitColor(this, foreground()));
    painter.setFont(font());
    // The label is not elided; the 1 added to the width is slack for rounding.
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - pillHorizontalPadding + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
}

} // namespace scryline
