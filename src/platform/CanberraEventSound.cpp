#include "platform/CanberraEventSound.h"

#include "base/Log.h"

#include <canberra.h>

#include <QApplication>

namespace scryline {

CanberraEventSound::CanberraEventSound(QByteArray eventID, QByteArray description)
    : m_eventID(std::move(eventID)), m_description(std::move(description))
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Scryline", CA_PROP_APPLICATION_ID,
        "com.vellmar.Scryline", nullptr);
}

CanberraEventSound::~CanberraEventSound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

std::shared_ptr<CanberraEventSound> CanberraEventSound::ready()
{
    return std::make_shared<CanberraEventSound>(QByteArray(readyEventID), QByteArrayLiteral("Analysis ready"));
}

std::shared_ptr<CanberraEventSound> CanberraEventSound::bell()
{
    return std::make_shared<CanberraEventSound>(QByteArray(bellEventID), QByteArrayLiteral("Key not usable"));
}

void CanberraEventSound::play()
{
    // Playing is asynchronous: the call returns once the sound is queued.
    if (m_context
        && ca_context_play(m_context, 0, CA_PROP_EVENT_ID, m_eventID.constData(), CA_PROP_EVENT_DESCRIPTION,
               m_description.constData(), nullptr)
            == CA_SUCCESS)
        return;
    logDebug(ScrylineLog::lifecycle(),
        QStringLiteral("Event sound unavailable; using the beep; event=") + QString::fromLatin1(m_eventID));
    QApplication::beep();
}

} // namespace scryline
