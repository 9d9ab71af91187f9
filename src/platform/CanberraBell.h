#pragma once

#include "ui/settings/RefusalBeeping.h"

struct ca_context;

namespace scryline {

// The freedesktop event sound "bell" of the desktop's sound theme, through
// libcanberra; the toolkit's beep where no sound can be played.
class CanberraBell final : public RefusalBeeping {
public:
    static constexpr char eventID[] = "bell";

    CanberraBell();
    ~CanberraBell() override;
    CanberraBell(const CanberraBell &) = delete;
    CanberraBell &operator=(const CanberraBell &) = delete;

    void beep() override;

private:
    ca_context *m_context = nullptr;
};

} // namespace scryline
