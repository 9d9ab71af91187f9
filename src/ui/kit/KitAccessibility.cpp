/*
 * Bridges widgets that implement KitAccessible to Qt's accessibility framework. Qt asks the
 * installed factory for an interface to an object; the factory answers for such widgets with an
 * adapter and returns null for others. The adapter asks the widget afresh at each query and falls
 * back on Qt's stock answers where the widget gives none. The offset helpers at the end are
 * independent of it and bring numbers sent by clients into a text's bounds.
 */
#include "ui/kit/KitAccessibility.h"

#include "ui/kit/KitModifiers.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>

namespace scryline {

namespace {

class KitAccessibleWidget : public QAccessibleWidget {
public:
    KitAccessibleWidget(QWidget *widget, const KitAccessible *kit)
        : QAccessibleWidget(widget, kit->kitAccessibleRole()), m_kit(kit)
    {
    }

    QAccessible::Role role() const override
    {
        // Overridden because the role handed to the base class at construction is fixed, while
        // hiding may change later.
        return m_kit->kitAccessibleHidden() ? QAccessible::NoRole : m_kit->kitAccessibleRole();
    }

    QString text(QAccessible::Text t) const override
    {
        if (m_kit->kitAccessibleHidden())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_kit->kitAccessibleName();
            return name.isEmpty() ? QAccessibleWidget::text(t) : name;
        }
        case QAccessible::Value:
            // An attention ring on the control speaks through the control itself.
            if (const AttentionBlink *ring = AttentionBlink::of(widget()); ring && ring->shape().announced)
                return ring->accessibleValue();
            return m_kit->kitAccessibleValue();
        case QAccessible::Help:
            return m_kit->kitAccessibleHint();
        // The hint serves as both help and description; without one, the description set on the
        // widget is still read.
        case QAccessible::Description: {
            const QString hint = m_kit->kitAccessibleHint();
            return hint.isEmpty() ? QAccessibleWidget::text(t) : hint;
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override
    {
        // childCount, child and indexOfChild test the same condition and must keep agreeing, or a
        // client would count children it cannot fetch.
        return m_kit->kitAccessibleCombinesChildren() || m_kit->kitAccessibleHidden() ? 0 : QAccessibleWidget::childCount();
    }

    QAccessibleInterface *child(int index) const override
    {
        return m_kit->kitAccessibleCombinesChildren() || m_kit->kitAccessibleHidden() ? nullptr
                                                                                      : QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return m_kit->kitAccessibleCombinesChildren() || m_kit->kitAccessibleHidden()
                   ? -1
                   : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton *>(widget()) && !m_kit->kitAccessibleHidden())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // A press ends here even if the button is disabled, so it never reaches the base class.
        if (actionName == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget()); button && button->isEnabled())
                button->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_kit->kitAccessibleHidden()) {
            s.invisible = true;
            s.focusable = false;
            return s;
        }
        // The widget edits the stock state in place, so flags it does not touch keep Qt's values.
        m_kit->kitAccessibleState(s);
        return s;
    }

private:
    const KitAccessible *m_kit;
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (const auto *kit = dynamic_cast<const KitAccessible *>(widget))
        return new KitAccessibleWidget(widget, kit);
    return nullptr;
}

} // namespace

int clampedTextOffset(int offset, int length)
{
    // std::clamp needs its upper bound not below the lower one, so a negative length counts as 0.
    return std::clamp(offset, 0, std::max(length, 0));
}

int clampedTextEnd(int end, int length)
{
    // Only -1 means the end; another negative offset, such as -5, becomes 0.
    return end == -1 ? std::max(length, 0) : clampedTextOffset(end, length);
}

TextOffsetRange clampedTextRange(int start, int end, int length)
{
    // For a text of 5, start 7 and end 2 become 5 and 2, returned as 2 to 5.
    const int first = clampedTextOffset(start, length);
    const int second = clampedTextEnd(end, length);
    return {std::min(first, second), std::max(first, second)};
}

void ensureKitAccessibility()
{
    // A static local is initialised once, so repeated calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace scryline
