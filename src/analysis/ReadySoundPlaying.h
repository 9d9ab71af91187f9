#pragma once

namespace scryline {

// The short sound that tells the user an answer is ready. Fire and forget: a sound
// that cannot play is no failure of the run.
class ReadySoundPlaying {
public:
    virtual ~ReadySoundPlaying() = default;
    virtual void playReadySound() = 0;
};

} // namespace scryline
