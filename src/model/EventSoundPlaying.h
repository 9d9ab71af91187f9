#pragma once

namespace scryline {

// One short sound of the desktop's sound theme, such as the one that tells an answer
// is ready or the bell for a key that cannot be used. Each instance plays its own
// sound. Fire and forget: a sound that cannot play is no failure of what asked for it.
class EventSoundPlaying {
public:
    virtual ~EventSoundPlaying() = default;
    virtual void play() = 0;
};

} // namespace scryline
