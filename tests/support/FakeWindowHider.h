#pragma once

#include "capture/CaptureWindowHiding.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace scryline::test {

// Records the hide and show calls of a capture into a shared event list, so a test
// can check their order against the grab. `onHide`, when given, is called as the
// windows are taken away, for a test to look at what is on the screen then.
class FakeWindowHider final : public CaptureWindowHiding {
public:
    explicit FakeWindowHider(QStringList &events, std::function<void()> onHide = {})
        : m_events(events), m_onHide(std::move(onHide))
    {
    }

    using CaptureWindowHiding::hideForCapture;
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant>) override
    {
        m_events << QStringLiteral("hide");
        if (m_onHide)
            m_onHide();
        co_return;
    }
    void showAgain() override { m_events << QStringLiteral("show"); }
    std::optional<QRegion> notDrawnAgain() const override { return notDrawn; }
    QRegion windowsArea() const override { return area; }

    // What the wait left not drawn again, when it ran out.
    std::optional<QRegion> notDrawn;
    // Where the windows stood.
    QRegion area;

private:
    QStringList &m_events;
    std::function<void()> m_onHide;
};

} // namespace scryline::test
