#pragma once

namespace scryline {

// The desktop's short warning sound for a key press that cannot be used. Fire and
// forget: a bell that cannot sound is no failure.
class RefusalBeeping {
public:
    virtual ~RefusalBeeping() = default;
    virtual void beep() = 0;
};

} // namespace scryline
