#pragma once

#include "capture/PointerLocating.h"

#include <vector>

namespace scryline::test {

// A pointer and screens set by the test. The pointer belongs to the first screen
// whose frame holds it, left and top edges inclusive.
class FakePointerLocator final : public PointerLocating {
public:
    struct Screen {
        QRectF frame;
        std::optional<quint32> displayID;
    };

    std::vector<Screen> screens;
    QPointF pointer;
    // How often the pointer was read, and how often a display ID was asked for.
    mutable int reads = 0;
    mutable int displayIDLookups = 0;

    std::optional<PointerLocation> locate() const override
    {
        ++reads;
        for (const Screen &screen : screens) {
            const QRectF &frame = screen.frame;
            if (pointer.x() >= frame.left() && pointer.x() < frame.right() && pointer.y() >= frame.top()
                && pointer.y() < frame.bottom())
                return PointerLocation{pointer, frame, [this, id = screen.displayID] {
                    ++displayIDLookups;
                    return id;
                }};
        }
        return std::nullopt;
    }
};

} // namespace scryline::test
