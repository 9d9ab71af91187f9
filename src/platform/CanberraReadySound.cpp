/*
 * Plays the ready sound through one libcanberra context that lives as long as the object, and
 * falls back to the toolkit's beep when there is no context or the play call is refused.
 */
#include "platform/CanberraReadySound.h"

#include "base/Log.h"

#include <canberra.h>

#include <QApplication>

namespace scryline {

CanberraReadySound::CanberraReadySound()
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        // Null marks a failed creation: playReadySound() then goes straight to the beep and the
        // destructor has nothing to destroy.
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Scryline", CA_PROP_APPLICATION_ID,
        "com.vellmar.Scryline", nullptr);
}

CanberraReadySound::~CanberraReadySound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraReadySound::playReadySound()
{
    // Playing is asynchronous: the call returns once the sound is queued.
    if (m_context
        && ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventID, CA_PROP_EVENT_DESCRIPTION, "Analysis ready",
               nullptr)
            == CA_SUCCESS)
        return;
    logDebug(ScrylineLog::lifecycle(), QStringLiteral("Event sound unavailable; using the beep"));
    QApplication::beep();
}

} // namespace scryline
