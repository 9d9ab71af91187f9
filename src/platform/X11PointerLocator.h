#pragma once

#include "capture/PointerLocating.h"
#include "capture/TriggerController.h"

#include <optional>

struct xcb_connection_t;

namespace scryline {

// The pointer read on an X connection of this object's own, for the hot corner, which
// samples it many times a second for as long as the application runs. On the
// toolkit's connection every read also wakes the toolkit's event-reader thread, which
// hands the reply over; here the one round trip is answered straight to the asking
// thread. The screens and their geometry stay the toolkit's. With no X server to
// connect to, the toolkit is asked instead.
class X11PointerLocator final : public PointerLocating {
public:
    X11PointerLocator();
    ~X11PointerLocator() override;
    X11PointerLocator(const X11PointerLocator &) = delete;
    X11PointerLocator &operator=(const X11PointerLocator &) = delete;

    std::optional<PointerLocation> locate() const override;

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    SystemPointerLocator m_toolkit;
};

} // namespace scryline
