/*
 * Plays the desktop's bell through a libcanberra context held for the object's lifetime, and falls
 * back to the Qt beep when there is no context or the play call is refused.
 */
#include "platform/CanberraBell.h"

#include "base/Log.h"

#include <canberra.h>

#include <QApplication>

namespace scryline {

CanberraBell::CanberraBell()
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        // Null is the mark that beep() and the destructor test before using the context.
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Scryline", CA_PROP_APPLICATION_ID,
        "com.vellmar.Scryline", nullptr);
}

CanberraBell::~CanberraBell()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraBell::beep()
{
    // Queued and played asynchronously.
    if (m_context
        && ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventID, CA_PROP_EVENT_DESCRIPTION, "Key not usable",
               nullptr)
            == CA_SUCCESS)
        return;
    logDebug(ScrylineLog::lifecycle(), QStringLiteral("Bell sound unavailable; using the beep"));
    QApplication::beep();
}

} // namespace scryline
