/*
 * Draws the header of a collapsible group and runs the height of the body below it. The header
 * flips the caller's bound flag and turns its chevron; it holds no reference to a body, so the
 * caller passes the new state on through setOpen. In the body, the animation moves a progress
 * value from 0 to 1, revealedHeight turns it into a height, and the private layout reports that
 * height to the layouts above. Each step then has those layouts settle from the inside out before
 * the next paint. A plain label and value row and a swatch complete the set.
 */
#include "ui/kit/Disclosure.h"

#include "ui/kit/ContentFade.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSymbols.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

// The size hints, heightForWidth, isSummaryElided and paintEvent all work from these metrics, so a
// change here moves both the measured and the painted header.
constexpr double paddingHorizontal = 16;
constexpr double paddingVertical = 13;
constexpr double spacing = 16;
constexpr double chevronBox = 12;
// Between the title and the summary: a space of at least 16 in the row's spacing.
constexpr StackSpacer titleGap{spacing, 16};

QFont titleFont() { return kitFont(12.5, QFont::Medium); }
QFont summaryFont() { return kitFont(12); }

} // namespace

DisclosureHeader::DisclosureHeader(const QString &title, const QString &summary, Binding<bool> isExpanded,
                                   const QString &identifier, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_summary(summary), m_expanded(std::move(isExpanded)),
      m_animation(new QVariantAnimation(this))
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    scrylinePinnedToRowTop(this);
    // The first state is taken without a turn.
    m_rotation = m_expanded.get() ? 90 : 0;
    connect(this, &QAbstractButton::clicked, this, &DisclosureHeader::toggle);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rotation = value.toDouble();
        update();
    });
    // Changes made elsewhere arrive here; refresh skips the ones that toggle itself is writing.
    m_expanded.subscribe(this, [this] { refresh(); });
    // The chevron is painted in another way under Reduce Motion, so a change of the preference
    // needs a repaint even when the flag stays the same.
    connect(&DesktopPreferences::shared(), &DesktopPreferences::reduceMotionChanged, this, [this] { update(); });
}

void DisclosureHeader::setSummary(const QString &summary)
{
    m_summary = summary;
    // The summary's width is part of sizeHint, so the parent layout has to ask again.
    updateGeometry();
    update();
}

bool DisclosureHeader::showsDownSymbol() const
{
    return DesktopPreferences::shared().reduceMotion() && isExpanded();
}

QString DisclosureHeader::kitAccessibleHint() const
{
    return isExpanded() ? QCoreApplication::translate("ScrylineKit", "Collapses this group")
                        : QCoreApplication::translate("ScrylineKit", "Expands this group");
}

void DisclosureHeader::toggle()
{
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    const bool opening = !isExpanded();
    // Held during the write so that refresh ignores the notice of this very change. Otherwise
    // refresh would put the rotation on its target at once, and the turn below would run from 90
    // to 90.
    m_writing = true;
    m_expanded.set(opening);
    m_writing = false;
    const double target = opening ? 90 : 0;
    m_animation->stop();
    if (reduceMotion) {
        // The symbol is swapped, never turned.
        m_rotation = target;
    } else {
        // Reduce Motion was handled above, so the full motion is asked for. The turn starts from
        // the rotation reached: a second click while the chevron stands at 60 degrees takes it
        // from 60 back to 0, with no jump.
        const ScrylineAnimation animation = ScrylineMotion::disclosure(false);
        m_animation->setStartValue(m_rotation);
        m_animation->setEndValue(target);
        m_animation->setDuration(animation.durationMilliseconds());
        m_animation->setEasingCurve(animation.easingCurve());
        m_animation->start();
    }
    // The accessible hint names the action a click would take, so it changes with the state and
    // has to be announced.
    QAccessibleEvent change(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&change);
    update();
}

void DisclosureHeader::refresh()
{
    if (m_writing)
        return;
    // A change from elsewhere is shown at once.
    m_animation->stop();
    // The turn is stopped first, or its next value would overwrite this rotation.
    m_rotation = isExpanded() ? 90 : 0;
    update();
}

double DisclosureHeader::titleWidthFor(int width) const
{
    // The title keeps its full width where it fits; the summary takes what is left
    // after the least gap, and is cut when that is too little.
    const double available = width - 2 * paddingHorizontal;
    // At a width of 300, 268 remain inside the padding; the gap, the 16 before the chevron and its
    // box of 12 come off that. In a very narrow header the rest is negative, and the outer max
    // returns 0.
    const double natural = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    return std::max(0.0, std::min(natural, available - titleGap.between() - spacing - chevronBox));
}

QSize DisclosureHeader::sizeHint() const
{
    const double title = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    const double summary = QFontMetricsF(summaryFont()).horizontalAdvance(m_summary);
    // Both texts count at their natural width and the sum is rounded up, so at this width
    // titleWidthFor gives the title all it needs.
    const int w = int(std::ceil(2 * paddingHorizontal + title + titleGap.between() + summary + spacing + chevronBox));
    return {w, heightForWidth(w)};
}

QSize DisclosureHeader::minimumSizeHint() const
{
    // Neither text counts here: the title can wrap and the summary can be cut, so only the fixed
    // parts set the least width.
    return {int(2 * paddingHorizontal + titleGap.between() + spacing + chevronBox), minimumHeight};
}

int DisclosureHeader::heightForWidth(int width) const
{
    // The title has no line limit: it wraps when the header is narrow.
    const QFontMetricsF metrics(titleFont());
    // Wrapping needs a positive width, even where titleWidthFor returns 0. The height of 1e6 only
    // leaves the text unlimited room downwards.
    const double titleWidth = std::max(1.0, titleWidthFor(width));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, titleWidth, 1e6), Qt::TextWordWrap, m_title);
    // One line of each font is the floor, which also covers an empty title. A content height of 15
    // gives 15 + 26 = 41 and is raised to 46; a wrapped title of 30 gives 56.
    const double content = std::max({bounds.height(), metrics.height(), QFontMetricsF(summaryFont()).height()});
    return std::max(minimumHeight, int(std::ceil(content + 2 * paddingVertical)));
}

bool DisclosureHeader::isSummaryElided() const
{
    const double titleWidth = titleWidthFor(width());
    // The same space that paintEvent leaves between the title and the chevron; it may be negative
    // here. A summary of 100.3 in a space of 100 still counts as whole because of the half-pixel
    // tolerance below.
    const double summarySpace =
        width() - 2 * paddingHorizontal - titleWidth - titleGap.between() - spacing - chevronBox;
    return QFontMetricsF(summaryFont()).horizontalAdvance(m_summary) > summarySpace + 0.5;
}

void DisclosureHeader::setFill(std::optional<ScrylineTheme::Role> fill)
{
    m_fill = fill;
    update();
}

void DisclosureHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_fill) {
        QPainterPath area;
        area.addRect(QRectF(rect()));
        // The innermost card around the header decides the shape; without one the fill stays a
        // plain rectangle.
        for (QWidget *holder = parentWidget(); holder; holder = holder->parentWidget()) {
            if (const auto *card = qobject_cast<const KitCard *>(holder)) {
                // The card's shape is in the card's coordinates. For a header 46 below the card's
                // top it moves up by 46, so its corners fall where they are on the card.
                const QPointF origin = mapTo(holder, QPoint(0, 0));
                area = area.intersected(
                    continuousRoundedRect(card->cardRect(), card->cornerRadius()).translated(-origin));
                break;
            }
        }
        painter.fillPath(area, kitColor(this, *m_fill));
    }
    // Set after the fill, so pressing dims the texts and the chevron but not the background.
    if (isDown())
        painter.setOpacity(0.7);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Everything below is laid out left to right and flipped only when drawn: at a width of 300, a
    // rectangle from 16 to 116 lands at 184 to 284.
    const auto mirrored = [&](const QRectF &r) {
        return rightToLeft ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    const QRectF content = QRectF(rect()).adjusted(paddingHorizontal, paddingVertical, -paddingHorizontal, -paddingVertical);
    const double titleWidth = titleWidthFor(width());
    const QFontMetricsF summaryMetrics(summaryFont());
    const double chevronLeft = content.right() - chevronBox;
    const double summaryRight = chevronLeft - spacing;
    const double summaryLeft = content.left() + titleWidth + titleGap.between();
    // The title and the chevron take their places first and the summary gets what lies between,
    // which can come out negative in a narrow header.
    const double summaryWidth = std::max(0.0, summaryRight - summaryLeft);

    painter.setFont(titleFont());
    painter.setPen(kitColor(this, Role::textPrimary));
    painter.drawText(mirrored(QRectF(content.left(), content.top(), titleWidth, content.height())),
                     Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextWordWrap, m_title);

    painter.setFont(summaryFont());
    painter.setPen(kitColor(this, Role::textTertiary));
    const QString shown = summaryMetrics.elidedText(m_summary, Qt::ElideRight, summaryWidth);
    painter.drawText(mirrored(QRectF(summaryLeft, content.top(), summaryWidth, content.height())),
                     Qt::AlignVCenter | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextSingleLine, shown);

    const QRectF chevron = mirrored(QRectF(chevronLeft, content.center().y() - chevronBox / 2, chevronBox, chevronBox));
    const QColor tertiary = kitColor(this, Role::textTertiary);
    if (DesktopPreferences::shared().reduceMotion()) {
        paintKitSymbol(painter, isExpanded() ? KitSymbol::chevronDown : KitSymbol::chevronRight, chevron, tertiary, 11,
                       QFont::DemiBold);
    } else {
        painter.save();
        painter.translate(chevron.center());
        // For right to left the symbol is first flipped to point left, then turned the other way,
        // so that 90 degrees ends pointing down in both directions.
        painter.rotate(rightToLeft ? -m_rotation : m_rotation);
        if (rightToLeft)
            painter.scale(-1, 1);
        painter.translate(-chevron.center());
        paintKitSymbol(painter, KitSymbol::chevronRight, chevron, tertiary, 11, QFont::DemiBold);
        painter.restore();
    }
    if (hasFocus()) {
        // A pressed header has lowered the opacity; the ring is drawn at full strength.
        painter.setOpacity(1.0);
        paintFocusRing(painter, continuousRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8), this);
    }
}

// DisclosureBody

// Places the body's content at the top at its full height, and asks for the height
// the body has reached.
class DisclosureBodyLayout final : public QLayout {
public:
    explicit DisclosureBodyLayout(DisclosureBody *body) : QLayout(body), m_body(body) { setContentsMargins(0, 0, 0, 0); }
    // Deletes the layout item only. The content widget is a child of the body and goes with it.
    ~DisclosureBodyLayout() override { delete m_item; }

    void addItem(QLayoutItem *item) override
    {
        // The layout holds a single item, so a new one replaces the old.
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override
    {
        if (index != 0)
            return nullptr;
        // The caller now owns the item; clearing the member keeps the destructor from deleting it
        // a second time.
        QLayoutItem *item = m_item;
        m_item = nullptr;
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // This is where the animated height reaches the layouts above; they ask again after each
    // updateGeometry of the body.
    int heightForWidth(int width) const override { return m_body->revealedHeight(width); }
    QSize sizeHint() const override
    {
        const int width = m_item ? m_item->sizeHint().width() : 0;
        return {width, m_body->revealedHeight(width)};
    }
    // The least height is 0, or a parent could not make the body smaller than its content while it
    // opens or closes.
    QSize minimumSize() const override { return {m_item ? m_item->minimumSize().width() : 0, 0}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // The item gets its full height whatever the height of rect, and the body clips the rest.
        // With a gap of 8, a full height of 108 and 40 reached, the content is 100 high from 8
        // down and its top 32 show.
        if (m_item)
            m_item->setGeometry(QRect(rect.left(), rect.top() + m_body->m_gap, rect.width(),
                                      m_body->fullHeight(rect.width()) - m_body->m_gap));
    }

private:
    DisclosureBody *m_body;
    QLayoutItem *m_item = nullptr;
};

DisclosureBody::DisclosureBody(QWidget *content, double fadeDuration, int gap, QWidget *parent)
    : QWidget(parent), m_content(content), m_fading({content}), m_fadeDuration(fadeDuration), m_gap(gap),
      m_animation(new QVariantAnimation(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new DisclosureBodyLayout(this);
    layout->addWidget(content);
    // The animation runs over a fraction, not over pixels, so a change of width or content during
    // the run is taken up by revealedHeight at the next query.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        updateGeometry();
        settleAncestorLayouts();
    });
    // Stopping a run midway does not emit finished, so a close that setOpen replaces with an
    // opening never hides the body here.
    connect(m_animation, &QAbstractAnimation::finished, this, [this] {
        m_progress = 1;
        if (!m_open)
            setVisible(false);
        updateGeometry();
    });
    for (QWidget *part : m_fading)
        part->setVisible(false);
    setVisible(false);
}

void DisclosureBody::setFadingParts(const QList<QWidget *> &parts)
{
    // Parts that leave the list no longer follow the open state, so they are shown again. A part
    // in both lists is set to the current state just after.
    for (QWidget *part : m_fading)
        part->setVisible(true);
    m_fading = parts;
    for (QWidget *part : m_fading)
        part->setVisible(m_open);
    updateGeometry();
}

// Delivers only the layout requests, from the body outwards; other posted events stay in their
// queue.
void DisclosureBody::settleAncestorLayouts()
{
    // Each level of nested layouts answers a new height in a posted event of its own,
    // the level above only once the one below has answered: a frame painted between
    // two of them shows the levels out of step (a card already grown around a footer
    // that has not moved, rows squeezed into the old height). Every level, up to the
    // window, takes the new height before the next frame is painted.
    for (QWidget *widget = this; widget; widget = widget->parentWidget())
        QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
}

int DisclosureBody::fullHeight(int width) const
{
    // Content without a height for its width uses its size hint within its own limits: a hint of
    // 80 with a maximum of 60 gives 60.
    const int content = m_content->hasHeightForWidth()
                            ? m_content->heightForWidth(width)
                            : qBound(m_content->minimumHeight(), m_content->sizeHint().height(), m_content->maximumHeight());
    return m_gap + std::max(0, content);
}

int DisclosureBody::revealedHeight(int width) const
{
    // Opening from 0 to 200, a progress of 0.5 gives 100; closing from 120, a progress of 0.25
    // gives 90. At a progress of 1 the start height no longer counts.
    const double end = m_open ? fullHeight(width) : 0.0;
    return int(std::lround(m_startHeight + (end - m_startHeight) * m_progress));
}

void DisclosureBody::setOpen(bool open, bool animated)
{
    // A repeated request does nothing, even one without animation while an animated change to the
    // same state still runs.
    if (open == m_open)
        return;
    // The height reached so far is where the change starts.
    m_startHeight = isHidden() ? 0 : revealedHeight(width());
    m_animation->stop();
    m_open = open;
    for (QWidget *part : m_fading)
        setContentShown(part, open, m_fadeDuration, animated);
    if (!animated) {
        // A finished progress makes revealedHeight return the end height at once.
        m_progress = 1;
        setVisible(open);
        updateGeometry();
        return;
    }
    // The change starts from the height reached before the body is shown: shown
    // first, a closed body would take its full height for one frame, and the card
    // around it would jump open and back.
    m_progress = 0;
    // A closing body also stays visible during the run; the finished handler hides it.
    setVisible(true);
    const ScrylineAnimation motion = ScrylineMotion::disclosure(DesktopPreferences::shared().reduceMotion());
    m_animation->setDuration(motion.durationMilliseconds());
    m_animation->setEasingCurve(motion.easingCurve());
    m_animation->start();
    updateGeometry();
    settleAncestorLayouts();
}

// DisclosureRow

DisclosureRow::DisclosureRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    // The label takes the font and colour the surrounding view sets.
    m_label = new KitText(label, font(), Role::textPrimary, KitText::Lines::one, this);
    m_value = new KitText(value, kitFont(KitTextStyle::caption, QFont::Normal, true), Role::selectValueText, KitText::Lines::one, this);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_value);
}

// NoBackgroundSwatch

NoBackgroundSwatch::NoBackgroundSwatch(QWidget *parent) : QWidget(parent)
{
    // A click on the swatch goes to the widget beneath it, such as its owner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NoBackgroundSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kitColor(this, Role::surfaceInset));
    const double side = 15;
    // In a swatch 40 wide the box starts at 12.5, leaving the same space on both sides.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    paintKitSymbol(painter, KitSymbol::circleSlash, box, kitColor(this, Role::textTertiary), 15, QFont::Medium);
}

} // namespace scryline
