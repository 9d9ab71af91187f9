#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace scryline {

// The pointer and the screen it is over, in Qt's global space (logical pixels,
// origin top-left, y downwards).
struct PointerLocation {
    QPointF position;
    // The full geometry of the screen under the pointer.
    QRectF screenFrame;
    // The screen's RandR output ID (absent when the screen has none). Asked for only
    // when needed: resolving it costs X round trips, and the hot corner samples the
    // pointer many times a second.
    std::function<std::optional<quint32>()> displayID;
};

// Where the pointer is.
class PointerLocating {
public:
    virtual ~PointerLocating() = default;
    // Absent when the pointer is over no screen.
    virtual std::optional<PointerLocation> locate() const = 0;
};

} // namespace scryline
