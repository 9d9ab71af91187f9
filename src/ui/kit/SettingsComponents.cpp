/*
 * Builds the parts of a settings pane: cards with a painted shadow, styled texts, a tag, a
 * divider, and the groups and rows that combine them. A group puts its title over a card and
 * passes its content widgets on to that card, which stacks them in a vertical layout. That layout
 * ends in a stretch item, and both adding and clearing rows count on it staying last. The widgets
 * that paint themselves look up their colours by role during each paint instead of storing them.
 */
#include "ui/kit/SettingsComponents.h"

#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

// WindowBackground

QVBoxLayout *verticalStack(QWidget *owner, int spacing, QMargins margins)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// The layout and its two labels have no parent yet. They get one when the caller adds the legend
// to a widget's layout, so the caller must do that.
QHBoxLayout *rangeLegend(const QString &low, const QString &high)
{
    const auto end = [](const QString &text) {
        auto *label = new KitText(text, kitFont(11), Role::textTertiary);
        label->setAccessibleHidden(true);
        return label;
    };
    auto *legend = new QHBoxLayout;
    legend->setSpacing(defaultStackSpacing);
    legend->addWidget(end(low));
    addStackSpacer(legend, 8);
    legend->addWidget(end(high));
    return legend;
}

WindowBackground::WindowBackground(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WindowBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kitColor(this, Role::surfaceWindow));
}

// Cards

KitCard::KitCard(double radius, int spacing, int margin, const QList<QWidget *> &content, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(spacing);
    // The bottom margin includes the shadow's room, so the content keeps the same distance from
    // the card's visible edge on all sides. With a margin of 16 the layout leaves 18 below: 16
    // inside the card and 2 for the shadow.
    m_layout->setContentsMargins(margin, margin, margin, margin + shadowRoom);
    // The content keeps to the top of a taller card through a trailing stretch, not
    // through the layout's alignment: an aligned layout is sized by its size hint,
    // which cuts a wrapped text to the lines of its widest single-line width.
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget *widget : content)
        addContent(widget);
}

namespace {

// Empties the layout from the front until `keep` items are left, going down into nested layouts.
// Widgets are deleted at once, not later through the event loop, so this must not run from inside
// a handler of one of them.
void deleteLayoutItems(QLayout *layout, int keep)
{
    while (layout->count() > keep) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *child = item->layout())
            deleteLayoutItems(child, 0);
        // takeAt gave up the layout's ownership of the item. For a nested layout the item is that
        // layout itself, which is why it is emptied first and deleted here.
        delete item;
    }
}

} // namespace

void KitCard::addContent(QWidget *content)
{
    // The index before the last item keeps the stretch at the end: with no rows the count is 1 and
    // the row goes to 0, with two rows the count is 3 and it goes to 2. The layout also makes the
    // card the parent of the widget.
    m_layout->insertWidget(m_layout->count() - 1, content);
}

void KitCard::clearContent()
{
    // Everything but the last item, the trailing stretch.
    deleteLayoutItems(m_layout, 1);
}

QRectF KitCard::cardRect() const
{
    // The half pixel on each side centres the outline on whole pixels. A widget of 100 by 50 gives
    // a card from (0.5, 0.5) to (99.5, 47.5).
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - shadowRoom);
}

// Paints from back to front: two shadow layers, the card's fill, then its outline, so the shadow
// stays behind the card.
void KitCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = cardRect();
    const QPainterPath shape = continuousRoundedRect(card, m_radius);
    // Shadow: radius 1, one pixel down.
    QColor shadow = kitColor(this, Role::surfaceCardShadow);
    painter.fillPath(continuousRoundedRect(card.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), m_radius), shadow);
    shadow.setAlphaF(shadow.alphaF() * 0.5);
    // A wider layer at half the alpha softens the shadow's edge. It ends 2.5 below the card, which
    // is exactly the widget's bottom edge: 2 of `shadowRoom` plus the half pixel of `cardRect`.
    painter.fillPath(continuousRoundedRect(card.translated(0, 1.5).adjusted(-1, -1, 1, 1), m_radius + 1), shadow);
    painter.fillPath(shape, kitColor(this, Role::surfaceCard));
    strokeCentred(painter, shape, kitColor(this, Role::surfaceCardBorder));
}

SettingsCard::SettingsCard(const QList<QWidget *> &content, QWidget *parent) : KitCard(13, 12, 16, content, parent) {}

// Even with no margin the base class leaves the shadow's room at the bottom, so the last row does
// not cover the shadow.
GroupedCard::GroupedCard(const QList<QWidget *> &content, QWidget *parent) : KitCard(11, 0, 0, content, parent) {}

// Texts

SectionEyebrow::SectionEyebrow(const QString &text, const QString &identifier, QWidget *parent)
    : KitText(text.toUpper(), kitFont(10.5, QFont::DemiBold, true, 1.365), Role::textTertiary, Lines::one, parent)
{
    setObjectName(identifier);
}

ValueText::ValueText(const QString &text, const QString &identifier, QWidget *parent)
    : KitText(text, kitFont(12.5, QFont::Medium, true), Role::accentFill, Lines::one, parent)
{
    setObjectName(identifier);
}

Tag::Tag(const QString &text, const QString &identifier, QWidget *parent) : QWidget(parent), m_text(text.toUpper())
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setAccessibleName(m_text);
    // Set on the widget so that `sizeHint` measures with the same font that `paintEvent` draws
    // with.
    setFont(kitFont(10.5, QFont::Medium, true, 0.735));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Tag::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 16 and 8 are the text's insets in `paintEvent`, 8 at each side and 4 above and below;
    // change them together. Rounding up keeps the text from being cut: an advance of 30.2 gives a
    // width of 47.
    return {int(std::ceil(metrics.horizontalAdvance(m_text) + 16)), int(std::ceil(metrics.height() + 8))};
}

void Tag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    painter.fillPath(shape, kitColor(this, Role::selectFill));
    strokeCentred(painter, shape, kitColor(this, Role::accentStatusBorder));
    painter.setPen(kitColor(this, Role::accentFill));
    painter.setFont(font());
    painter.drawText(QRectF(rect()).adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// CardDivider

CardDivider::CardDivider(QWidget *parent) : QWidget(parent)
{
    ensureKitAccessibility();
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kitColor(this, Role::surfaceCardBorder));
}

// SettingsGroup

SettingsGroup::SettingsGroup(const QString &title, const QString &identifier, const QList<QWidget *> &content,
                             QWidget *parent)
    : QWidget(parent)
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(eyebrowGap);
    m_eyebrow = new SectionEyebrow(title, QString(), this);
    // The title gets a row of its own so that the indent of 3 applies to it and not to the card
    // below.
    auto *eyebrowRow = new QHBoxLayout;
    eyebrowRow->setContentsMargins(3, 0, 0, 0);
    eyebrowRow->addWidget(m_eyebrow);
    layout->addLayout(eyebrowRow);
    m_card = new GroupedCard(content, this);
    layout->addWidget(m_card);
}

// SettingsRow

SettingsRow::SettingsRow(const QString &label, const std::optional<QString> &helper, const QString &identifier,
                         QWidget *control, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    ensureKitAccessibility();
    setObjectName(identifier);
    setMinimumHeight(minimumHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(16);

    // A widget, not a nested layout, so that the label and helper can have a size policy and be
    // centred in the row as one block.
    auto *column = new QWidget(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(3);
    m_label = new KitText(label, kitFont(13.5, QFont::Medium), Role::textPrimary, KitText::Lines::wrap, column);
    columnLayout->addWidget(m_label);
    // Without a helper `m_helper` stays null, so users of `helperText` must check it.
    if (helper) {
        m_helper = new KitText(*helper, kitFont(12), Role::textTertiary, KitText::Lines::one, column);
        columnLayout->addWidget(m_helper);
    }
    QSizePolicy columnPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The label wraps, so the column's height depends on the width it is given.
    columnPolicy.setHeightForWidth(true);
    column->setSizePolicy(columnPolicy);
    row->addWidget(column, 1, Qt::AlignVCenter);
    // The label column takes the free width; the space of at least 16 before the
    // control grows only when nothing else does.
    addStackSpacer(row, 16, 0);
    // A row may have no control; it then shows just its texts and `control` returns null. A given
    // control becomes a child of the row, which deletes it with itself.
    if (control) {
        control->setParent(this);
        addToRow(row, control);
    }
}

} // namespace scryline
