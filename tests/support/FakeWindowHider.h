#pragma once

#include "capture/CaptureWindowHiding.h"

#include <QStringList>

#include <optional>

namespace scryline::test {

// Records the hide and show calls of a capture into a shared event list, so a test
// can check their order against the grab.
class FakeWindowHider final : public CaptureWindowHiding {
public:
    explicit FakeWindowHider(QStringList &events) : m_events(events) {}

    QCoro::Task<void> hideForCapture() override
    {
        m_events << QStringLiteral("hide");
        co_return;
    }
    void showAgain() override { m_events << QStringLiteral("show"); }
    std::optional<QRegion> notDrawnAgain() const override { return notDrawn; }

    // What the wait left not drawn again, when it ran out.
    std::optional<QRegion> notDrawn;

private:
    QStringList &m_events;
};

} // namespace scryline::test
