#include "ui/kit/KitAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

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
        return m_kit->kitAccessibleHidden() ? QAccessible::NoRole : m_kit->kitAccessibleRole();
    }

    QString text(QAccessible::Text t) const override
    {
        if (m_kit->kitAccessibleHidden())
            return {};
        switch (t) {
        case QAccessible::Value:
            return m_kit->kitAccessibleValue();
        case QAccessible::Help:
            return m_kit->kitAccessibleHint();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_kit->kitAccessibleHidden()) {
            s.invisible = true;
            s.focusable = false;
            return s;
        }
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

void ensureKitAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace scryline
