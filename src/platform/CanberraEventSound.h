#pragma once

#include "model/EventSoundPlaying.h"

#include <QByteArray>

#include <memory>

struct ca_context;

namespace scryline {

// A freedesktop event sound of the desktop's sound theme, through libcanberra. Where
// no sound can be played (no sound server, no theme) the toolkit's beep stands in.
class CanberraEventSound final : public EventSoundPlaying {
public:
    static constexpr char readyEventID[] = "complete";
    static constexpr char bellEventID[] = "bell";

    // `description` names the sound for the sound server's accessibility and logs.
    CanberraEventSound(QByteArray eventID, QByteArray description);
    ~CanberraEventSound() override;
    CanberraEventSound(const CanberraEventSound &) = delete;
    CanberraEventSound &operator=(const CanberraEventSound &) = delete;

    // The sound of a finished analysis.
    static std::shared_ptr<CanberraEventSound> ready();
    // The bell for a key press that cannot be used.
    static std::shared_ptr<CanberraEventSound> bell();

    const QByteArray &eventID() const { return m_eventID; }
    void play() override;

private:
    QByteArray m_eventID;
    QByteArray m_description;
    ca_context *m_context = nullptr;
};

} // namespace scryline
