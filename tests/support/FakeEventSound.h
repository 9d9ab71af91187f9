#pragma once

#include "model/EventSoundPlaying.h"

namespace scryline::test {

// Counts the times its sound was played.
class FakeEventSound final : public EventSoundPlaying {
public:
    int plays = 0;
    void play() override { ++plays; }
};

} // namespace scryline::test
