#include "platform/CanberraEventSound.h"

#include "base/Log.h"

#include <canberra.h>

#include <QApplication>

namespace scryline {

namespace {

// The process's one sound context, made on first use and kept for the whole run. Each
// context loads the sound driver and its audio library, and the last one destroyed
// unloads them again: done per sound object, that is work repeated for nothing, and
// a library unloaded while the process runs leaves its threads' records of its
// thread-local storage pointing at memory that is gone. None when no context can be
// made.
ca_context *soundContext()
{
    static ca_context *const context = [] {
        ca_context *made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Scryline", CA_PROP_APPLICATION_ID,
            "com.vellmar.Scryline", nullptr);
        return made;
    }();
    return context;
}

} // namespace

CanberraEventSound::CanberraEventSound(QByteArray eventID, QByteArray description)
    : m_eventID(std::move(eventID)), m_description(std::move(description))
{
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
    ca_context *context = soundContext();
    if (context
        && ca_context_play(context, 0, CA_PROP_EVENT_ID, m_eventID.constData(), CA_PROP_EVENT_DESCRIPTION,
               m_description.constData(), nullptr)
            == CA_SUCCESS)
        return;
    logDebug(ScrylineLog::lifecycle(),
        QStringLiteral("Event sound unavailable; using the beep; event=") + QString::fromLatin1(m_eventID));
    QApplication::beep();
}

} // namespace scryline
