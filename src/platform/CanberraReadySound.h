#pragma once

#include "analysis/ReadySoundPlaying.h"

struct ca_context;

namespace scryline {

// The desktop's sound theme through libcanberra: the freedesktop event sound
// "complete". Where no sound can be played (no sound server, no theme) the
// toolkit's beep stands in.
class CanberraReadySound final : public ReadySoundPlaying {
public:
    static constexpr char eventID[] = "complete";

    CanberraReadySound();
    ~CanberraReadySound() override;
    CanberraReadySound(const CanberraReadySound &) = delete;
    CanberraReadySound &operator=(const CanberraReadySound &) = delete;

    void playReadySound() override;

private:
    ca_context *m_context = nullptr;
};

} // namespace scryline
