#include "menubar/PopoverDropdownViews.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitSymbols.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/StackSpacer.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

constexpr double chevronSize = 9;
constexpr double triggerSpacing = 5;
constexpr int triggerPaddingH = PopoverDropdownTrigger::ringRoomH;
constexpr int triggerPaddingV = PopoverDropdownTrigger::ringRoomV;
constexpr int listSideInset = 10;
// A row's title, a space of at least 6 and the checkmark: 8 apart.
constexpr StackSpacer rowSpacer{8, 6};

QFont triggerFont()
{
    return kitFont(12, QFont::Medium);
}

// The open and close of a list move with the controller's disclosure curve.
ScrylineAnimation disclosure(const PopoverDropdownController *controller)
{
    return ScrylineMotion::disclosure(controller ? controller->reduceMotion : DesktopPreferences::shared().reduceMotion());
}

void startAnimation(QVariantAnimation *animation, double from, double to, const ScrylineAnimation &how)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(how.durationMilliseconds());
    animation->setEasingCurve(how.easingCurve());
    animation->start();
}

void paintCheckmark(QPainter &painter, const QRectF &box, const QColor &color)
{
    // "checkmark" at 9 semibold: a short and a long stroke meeting low left of centre.
    const double s = box.height();
    QPen pen(color, std::max(1.2, s * 0.15), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    QPainterPath path;
    path.moveTo(c.x() - s * 0.42, c.y() + s * 0.02);
    path.lineTo(c.x() - s * 0.12, c.y() + s * 0.34);
    path.lineTo(c.x() + s * 0.45, c.y() - s * 0.36);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

// PopoverDropdownTrigger

PopoverDropdownTrigger::PopoverDropdownTrigger(const PopoverDropdownSpec &spec, const QString &value,
    const QString &spokenValue, const QString &identifier, PopoverDropdownController &controller, QWidget *parent)
    : QAbstractButton(parent), m_spec(spec), m_spokenValue(spokenValue), m_controller(&controller),
      m_turn(new QVariantAnimation(this))
{
    ensureKitAccessibility();
    setText(value);
    setShortcut(QKeySequence());
    setAccessibleName(spec.title);
    setObjectName(identifier);
    setFont(triggerFont());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only a focus reached from the keyboard shows the ring, not one a click gave.
    FocusRing::attach(this, {4, {}, [this] { return hasFocus() && m_keyboardFocus; }});
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_angle = angle.toDouble();
        QWidget::update();
    });
    connect(&controller, &PopoverDropdownController::openChanged, this, &PopoverDropdownTrigger::openChanged);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_controller)
            return;
        // The choice a key commits is the item as it was when the list opened.
        const QList<PopoverDropdownItem> items = m_spec.items;
        m_controller->toggle(m_spec, [items](int index) {
            if (index >= 0 && index < items.size() && items[index].apply)
                items[index].apply();
        });
    });
    m_angle = isOpen() ? 180 : 0;
}

void PopoverDropdownTrigger::setContent(const PopoverDropdownSpec &spec, const QString &value, const QString &spokenValue)
{
    m_spec = spec;
    m_spokenValue = spokenValue;
    setAccessibleName(spec.title);
    if (value != text()) {
        setText(value);
        updateGeometry();
    }
    QWidget::update();
}

QString PopoverDropdownTrigger::kitAccessibleHint() const
{
    return isOpen() ? QStringLiteral("Closes the list of choices") : QStringLiteral("Opens the list of choices");
}

void PopoverDropdownTrigger::openChanged()
{
    const double target = isOpen() ? 180 : 0;
    if (target == m_angle && m_turn->state() != QAbstractAnimation::Running)
        return;
    // Under Reduce Motion the chevron swaps to the other symbol at once; a reset
    // without animation snaps it back.
    if (!m_controller || !m_controller->animatesChange() || DesktopPreferences::shared().reduceMotion()) {
        m_turn->stop();
        m_angle = target;
        QWidget::update();
        return;
    }
    startAnimation(m_turn, m_angle, target, disclosure(m_controller));
}

QSize PopoverDropdownTrigger::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + triggerSpacing + chevronSize)) + 2 * triggerPaddingH,
        int(std::ceil(std::max(metrics.height(), chevronSize))) + 2 * triggerPaddingV};
}

void PopoverDropdownTrigger::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PopoverDropdownTrigger::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (isDown())
        painter.setOpacity(0.7);
    const QFontMetricsF metrics(font());
    const QRectF label = QRectF(rect()).adjusted(triggerPaddingH, triggerPaddingV, -triggerPaddingH, -triggerPaddingV);
    const double chevronRoom = triggerSpacing + chevronSize;
    const double textWidth = std::max(0.0, label.width() - chevronRoom);
    painter.setPen(kitColor(this, Role::textPrimary));
    painter.setFont(font());
    painter.drawText(QRectF(label.left(), label.top(), textWidth, label.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, metrics.elidedText(text(), Qt::ElideRight, textWidth + 0.5));

    const QRectF chevron(label.right() - chevronSize, label.center().y() - chevronSize / 2.0, chevronSize, chevronSize);
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(m_angle);
    painter.translate(-chevron.center());
    paintKitSymbol(painter, KitSymbol::chevronDown, chevron, kitColor(this, Role::textTertiary), chevronSize, QFont::DemiBold);
    painter.restore();
}

// PopoverDropdownList

class PopoverDropdownList::Header : public QWidget, public KitAccessible {
public:
    Header(const QString &title, PopoverDropdownList *list) : QWidget(list), m_list(list)
    {
        ensureKitAccessibility();
        setAccessibleName(title);
        m_title = title.toUpper();
        setFont(kitFont(9.5, QFont::DemiBold, true, 1.235));
        setFixedHeight(PopoverDropdownMetrics::sectionHeaderHeight);
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Heading; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_list->opacity());
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(kitColor(this, Role::textTertiary));
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        const QRectF area = QRectF(rect()).adjusted(listSideInset, 0, -listSideInset, 0);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(m_title, Qt::ElideRight, area.width()));
    }

private:
    PopoverDropdownList *m_list;
    QString m_title;
};

class PopoverDropdownList::Row : public QAbstractButton, public KitAccessible {
public:
    Row(int index, PopoverDropdownList *list) : QAbstractButton(list), m_list(list), m_index(index)
    {
        ensureKitAccessibility();
        setShortcut(QKeySequence());
        setFont(kitFont(12));
        setFixedHeight(PopoverDropdownMetrics::rowHeight);
        // The keyboard stays on the trigger; the list is driven by the popover's keys.
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            PopoverDropdownList *owner = m_list;
            const PopoverDropdownItem item = m_item;
            if (owner->m_controller)
                owner->m_controller->close();
            if (item.apply)
                item.apply();
        });
    }

    void setItem(const PopoverDropdownItem &item)
    {
        m_item = item;
        setText(item.title);
        setAccessibleName(item.spokenTitle);
        setObjectName(item.id);
        update();
    }
    const PopoverDropdownItem &item() const { return m_item; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::ListItem; }
    void kitAccessibleState(QAccessible::State &state) const override
    {
        state.selectable = true;
        state.selected = m_item.isSelected;
    }

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        if (m_list->m_controller)
            m_list->m_controller->highlight(m_index);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_list->opacity());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        if (m_list->m_controller && m_list->m_controller->highlighted() == m_index)
            painter.fillRect(rect(), kitColor(this, Role::surfaceSegmentIdle));
        const RowAreas areas = rowAreas(this);
        painter.setPen(kitColor(this, Role::textPrimary));
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        painter.drawText(areas.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(text(), Qt::ElideRight, areas.title.width() + 0.5));
        if (areas.checkmark)
            paintCheckmark(painter, *areas.checkmark, kitColor(this, Role::accentFill));
    }

private:
    PopoverDropdownList *m_list;
    int m_index;
    PopoverDropdownItem m_item;
};

PopoverDropdownList::PopoverDropdownList(PopoverDropdownController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_fade(new QVariantAnimation(this))
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("menuBarDropdownList"));
    hide();
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        QWidget::update();
        for (QWidget *child : std::as_const(m_children))
            child->update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });
    connect(&controller, &PopoverDropdownController::highlightedChanged, this, [this] {
        for (QAbstractButton *row : std::as_const(m_rows))
            row->update();
    });
}

PopoverDropdownList::RowAreas PopoverDropdownList::rowAreas(const QAbstractButton *row)
{
    const QRectF area = QRectF(row->rect()).adjusted(listSideInset, 0, -listSideInset, 0);
    RowAreas areas;
    double titleEnd = area.right() - rowSpacer.beforeEnd();
    if (static_cast<const Row *>(row)->item().isSelected) {
        areas.checkmark = QRectF(area.right() - chevronSize, area.center().y() - chevronSize / 2, chevronSize, chevronSize);
        titleEnd = areas.checkmark->left() - rowSpacer.between();
    }
    const double width =
        std::clamp(titleEnd - area.left(), 0.0, QFontMetricsF(row->font()).horizontalAdvance(row->text()));
    areas.title = QRectF(area.left(), area.top(), width, area.height());
    return areas;
}

void PopoverDropdownList::setSpec(const PopoverDropdownSpec &spec)
{
    bool sameShape = spec.id == m_spec.id && spec.items.size() == m_spec.items.size();
    for (int i = 0; sameShape && i < spec.items.size(); ++i)
        sameShape = spec.items[i].id == m_spec.items[i].id && spec.items[i].sectionHeader == m_spec.items[i].sectionHeader;
    m_spec = spec;
    setAccessibleName(spec.title + QStringLiteral(" choices"));
    if (sameShape && !m_rows.isEmpty()) {
        for (int i = 0; i < m_rows.size(); ++i)
            static_cast<Row *>(m_rows[i])->setItem(spec.items[i]);
        return;
    }
    rebuild();
}

void PopoverDropdownList::rebuild()
{
    // Later: a row may be running its own click.
    for (QWidget *child : std::as_const(m_children)) {
        child->hide();
        child->deleteLater();
    }
    m_children.clear();
    m_rows.clear();
    const int width = PopoverDropdownMetrics::width;
    int y = shadowMargins.top() + PopoverDropdownMetrics::verticalPadding;
    for (int i = 0; i < m_spec.items.size(); ++i) {
        const PopoverDropdownItem &item = m_spec.items[i];
        if (item.sectionHeader) {
            auto *header = new Header(*item.sectionHeader, this);
            header->setGeometry(shadowMargins.left() + 1, y, width - 2, PopoverDropdownMetrics::sectionHeaderHeight);
            header->show();
            m_children << header;
            y += PopoverDropdownMetrics::sectionHeaderHeight;
        }
        auto *row = new Row(i, this);
        row->setItem(item);
        row->setGeometry(shadowMargins.left() + 1, y, width - 2, PopoverDropdownMetrics::rowHeight);
        row->show();
        m_children << row;
        m_rows << row;
        y += PopoverDropdownMetrics::rowHeight;
    }
}

void PopoverDropdownList::setFrame(const QRect &frame)
{
    setGeometry(frame.marginsAdded(shadowMargins));
}

void PopoverDropdownList::setShown(bool shown, bool animated)
{
    const bool changed = shown != m_shown;
    m_shown = shown;
    // A list on its way out takes no clicks: they go to what it fades from.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown) {
        show();
        raise();
    }
    if (!animated) {
        m_fade->stop();
        m_opacity = shown ? 1 : 0;
        if (!shown)
            hide();
        QWidget::update();
        return;
    }
    if (changed)
        startAnimation(m_fade, m_opacity, shown ? 1.0 : 0.0, disclosure(m_controller));
}

void PopoverDropdownList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(m_opacity);
    const QRectF frame = QRectF(rect().marginsRemoved(shadowMargins)).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = PopoverDropdownMetrics::cornerRadius;

    // The shadow: blur 8, 4 down, built from rings that thin out towards the edge.
    const QColor shadow = kitColor(this, Role::surfaceCardShadow);
    constexpr int blurSteps = 8;
    for (int step = blurSteps; step >= 1; --step) {
        QColor ring = shadow;
        const double fraction = 1.0 - double(step) / (blurSteps + 1);
        ring.setAlphaF(shadow.alphaF() * fraction * fraction * 0.45);
        const QRectF area = frame.translated(0, 4).adjusted(-step + 2, -step + 2, step - 2, step - 2);
        painter.fillPath(continuousRoundedRect(area, radius + step - 2), ring);
    }

    const QPainterPath shape = continuousRoundedRect(frame, radius);
    painter.fillPath(shape, kitColor(this, Role::surfaceCard));
    strokeCentred(painter, shape, kitColor(this, Role::surfaceCardBorder));
}

} // namespace scryline
