#pragma once

#include "model/EventSoundPlaying.h"

#include <QByteArray>

#include <memory>

namespace scryline {

// A freedesktop event sound of the desktop's sound theme, through libcanberra. Where
// no sound can be played (no sound server, no theme) the toolkit's beep stands in. All
// share the process's one sound context.
class CanberraEventSound final : public EventSoundPlaying {
public:
    static constexpr char readyEventID[] = "complete";
    static constexpr char bellEventID[] = "bell";

    // `description` names the sound for the sound server's accessibility and logs.
    CanberraEventSound(QByteArray eventID, QByteArray description);

    // The sound of a finished analysis.
    static std::shared_ptr<CanberraEventSound> ready();
    // The bell for a key press that cannot be used.
    static std::shared_ptr<CanberraEventSound> bell();

    const QByteArray &eventID() const { return m_eventID; }
    void play() override;

private:
    QByteArray m_eventID;
    QByteArray m_description;
};

} // namespace scryline
