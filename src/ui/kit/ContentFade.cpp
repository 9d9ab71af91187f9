/*
 * Fades widgets by animating the opacity of a graphics effect, and lays panels over one another so
 * that a leaving and an arriving one can share a place. The running animation is itself the record
 * of a fade: it is a named child of its widget, and starting, cutting short or querying a fade
 * begins by looking it up. A new fade first stops the old one and starts from the opacity it had
 * reached. When a fade ends by itself, its finished handler drops the effect and, after a fade
 * out, hides the widget.
 */
#include "ui/kit/ContentFade.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/ScrylineMotion.h"

#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>

#include <algorithm>

namespace scryline {

namespace {

// The running fade is a direct child of its widget under this name; a fade that
// has ended loses the name before it goes.
constexpr char fadeName[] = "scrylineContentFade";

// Ends the running fade without its end action and tells how opaque it left the
// widget.
std::optional<double> stopFade(QWidget *widget)
{
    QPropertyAnimation *running = contentFade(widget);
    if (!running)
        return std::nullopt;
    // The opacity has to be read before the animation is deleted.
    const double opacity = running->currentValue().toDouble();
    // Disconnecting first keeps the old finished handler from hiding the widget or removing the
    // effect once another fade has taken over.
    running->disconnect();
    delete running;
    return opacity;
}

void fade(QWidget *widget, double duration, bool in)
{
    if (!widget)
        return;
    const std::optional<double> current = stopFade(widget);
    // isHidden looks at the widget's own state, not its ancestors', so content inside a hidden
    // parent may still take the full path below.
    if (!in && widget->isHidden()) {
        widget->setGraphicsEffect(nullptr);
        return; // nothing on screen to fade
    }
    // A fade in that interrupts a fade out at 0.4 runs from 0.4 to 1, not from 0, and takes the
    // whole duration for it.
    double from = in ? 0.0 : 1.0;
    if (current)
        from = *current;
    else if (in && !widget->isHidden())
        from = 1.0; // already shown in full: nothing to fade in
    const double to = in ? 1.0 : 0.0;

    auto *effect = new FadeEffect(widget);
    // The opacity is set before the effect is installed and the widget shown, so that the first
    // paint already uses the starting value and not the effect's default.
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect); // deletes a previous effect
    if (in)
        widget->setVisible(true);

    // Reduce Motion is read once per fade; a change of the preference applies from the next fade
    // on.
    const ScrylineAnimation motion =
        ScrylineMotion::contentFade(duration, DesktopPreferences::shared().reduceMotion());
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setObjectName(QString::fromLatin1(fadeName));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(motion.durationMilliseconds());
    animation->setEasingCurve(motion.easingCurve());
    QPointer<QWidget> target(widget);
    // Connected before start(), since an animation with a duration of zero can finish inside that
    // call.
    QObject::connect(animation, &QAbstractAnimation::finished, widget, [target, animation, in] {
        // deleteLater waits for the event loop. Until then contentFade would still find this ended
        // animation by its name and report a running fade, so the name goes at once.
        animation->setObjectName(QString());
        animation->deleteLater();
        if (!target)
            return;
        target->setGraphicsEffect(nullptr); // plain painting once settled
        if (!in)
            target->setVisible(false);
    });
    animation->start();
}

// Lays its items over one another at the top of its rectangle; hidden ones take no
// room.
class OverlapLayout final : public QLayout {
public:
    explicit OverlapLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items but not the widgets in them, which belong to their parent.
    ~OverlapLayout() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt's layout code recognises the
    // end of the items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // The caller takes over ownership of the item, as QLayout requires.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    QSize sizeHint() const override { return combined([](QLayoutItem *item) { return item->sizeHint(); }); }
    QSize minimumSize() const override { return combined([](QLayoutItem *item) { return item->minimumSize(); }); }
    bool hasHeightForWidth() const override
    {
        return std::any_of(m_items.begin(), m_items.end(), [](QLayoutItem *item) { return item->hasHeightForWidth(); });
    }
    // The tallest item decides, not the sum: shown panels of 40 and 90 give 90. A panel fading out
    // is still visible and counts until its fade ends.
    int heightForWidth(int width) const override
    {
        int height = 0;
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                height = std::max(height, itemHeight(item, width));
        return height;
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                item->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), itemHeight(item, rect.width()))));
    }

private:
    static int itemHeight(QLayoutItem *item, int width)
    {
        // Wrapping text grows taller as the width shrinks, so its size hint alone would give the
        // wrong height.
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    template <typename Measure>
    QSize combined(Measure measure) const
    {
        QSize size(0, 0);
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                size = size.expandedTo(measure(item));
        return size;
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

void FadeEffect::draw(QPainter *painter)
{
    const double alpha = opacity();
    if (alpha <= 0.0)
        return;
    QPoint offset;
    const QPixmap image = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (image.isNull())
        return;
    painter->save();
    // Multiplied, not replaced, so that an opacity already set on the painter is kept: 0.5 on the
    // painter and 0.4 here draw at 0.2.
    painter->setOpacity(painter->opacity() * alpha);
    painter->drawPixmap(offset, image);
    painter->restore();
}

void fadeInContent(QWidget *widget, double duration) { fade(widget, duration, true); }

void fadeOutContent(QWidget *widget, double duration) { fade(widget, duration, false); }

void setContentShown(QWidget *widget, bool shown, double duration, bool animated)
{
    if (animated) {
        fade(widget, duration, shown);
        return;
    }
    // This tests whether a fade was running, not its opacity, so one stopped at 0.0 is cleaned up
    // too. With no fade running, an effect set by other code stays.
    if (stopFade(widget))
        widget->setGraphicsEffect(nullptr);
    widget->setVisible(shown);
}

bool isContentShown(const QWidget *widget)
{
    if (widget->isHidden())
        return false;
    const QPropertyAnimation *running = contentFade(widget);
    // The end value tells the direction: a panel at 0.1 on its way in counts as shown, one at 0.9
    // on its way out does not.
    return !running || running->endValue().toDouble() > 0.0;
}

QPropertyAnimation *contentFade(const QWidget *widget)
{
    // Direct children only, because content nested in this widget may be running a fade under the
    // same name.
    return widget ? widget->findChild<QPropertyAnimation *>(QString::fromLatin1(fadeName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

ContentFadeStack::ContentFadeStack(QWidget *parent) : QWidget(parent)
{
    // Preferred, not fixed, vertically: a fixed height would be the one-line height
    // of wrapping text, and a panel with a long notice would be cut.
    new OverlapLayout(this);
}

void ContentFadeStack::addPanel(QWidget *panel)
{
    // An explicit hide lasts when the stack itself is shown; without it the panel would appear
    // along with its parent.
    panel->setVisible(false);
    layout()->addWidget(panel);
}

} // namespace scryline
