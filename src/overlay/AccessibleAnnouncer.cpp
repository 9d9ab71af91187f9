/*
 * Speaks sentences to assistive technology without a visible widget. One hidden object carries an
 * accessible interface whose name is the latest sentence. announce() stores the text and its
 * source, registers the interface on first use, then sends the events that make a screen reader
 * look at it. The interface reads the carrier's fields through pointers, so it must be gone before
 * the carrier is freed.
 */
#include "overlay/AccessibleAnnouncer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QPointer>

namespace scryline {

namespace {

// The accessible side of an announcement: an alert message whose name is the
// sentence, a leaf under the object the sentence is about.
class AnnouncementAccessible final : public QAccessibleObject {
public:
    // Keeps the addresses of the text and source, not copies, so one interface serves every later
    // announcement without being rebuilt.
    AnnouncementAccessible(QObject *carrier, const QString *text, const QPointer<QObject> *source)
        : QAccessibleObject(carrier), m_text(text), m_source(source)
    {
    }

    QAccessibleInterface *parent() const override
    {
        // The QPointer turns null when the source is destroyed, and the application object then
        // stands in. With neither there, the announcement has no parent.
        QObject *owner = m_source->data() ? m_source->data() : QCoreApplication::instance();
        return owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override
    {
        // Name and description give the same sentence; other kinds of text are empty.
        return type == QAccessible::Name || type == QAccessible::Description ? *m_text : QString();
    }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QAccessible::State state() const override { return {}; }

private:
    const QString *m_text;
    const QPointer<QObject> *m_source;
};

} // namespace

// Lives on the heap, so the addresses handed to the interface hold for as long as the announcer
// does. An id of 0 means that nothing is registered yet.
struct AccessibleAnnouncer::Carrier {
    QObject object;
    QString text;
    QPointer<QObject> source;
    QAccessible::Id id = 0;
};

AccessibleAnnouncer::AccessibleAnnouncer() : m_carrier(std::make_unique<Carrier>())
{
    m_carrier->object.setObjectName(QStringLiteral("scrylineAnnouncement"));
}

AccessibleAnnouncer::~AccessibleAnnouncer()
{
    // Runs before the members are destroyed, while the text and source that the interface points
    // to still exist.
    if (m_carrier->id != 0)
        QAccessible::deleteAccessibleInterface(m_carrier->id);
}

void AccessibleAnnouncer::announce(const QString &text, AnnouncementPriority priority, QObject *source)
{
    Q_UNUSED(priority);
    // Both are set before the events go out, because a screen reader may query the interface while
    // it handles them.
    m_carrier->text = text;
    m_carrier->source = source;
    if (m_carrier->id == 0) {
        auto *accessible = new AnnouncementAccessible(&m_carrier->object, &m_carrier->text, &m_carrier->source);
        // Registration hands the interface to Qt's accessibility cache, which owns it from here;
        // it is released by id, not with delete.
        m_carrier->id = QAccessible::registerAccessibleInterface(accessible);
    }
    QAccessibleInterface *accessible = QAccessible::accessibleInterface(m_carrier->id);
    // Without an interface no event is sent, yet lastAnnouncement() already gives the new text.
    if (!accessible)
        return;
    // The name change goes first, so that a client which caches names has the new sentence by the
    // time the alert arrives.
    QAccessibleEvent nameChanged(accessible, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleEvent alert(accessible, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString AccessibleAnnouncer::lastAnnouncement() const
{
    return m_carrier->text;
}

} // namespace scryline
