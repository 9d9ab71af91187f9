#pragma once

#include "base/Clock.h"
#include "capture/ScreenGrabbing.h"
#include "model/ScrylineError.h"

#include <functional>
#include <map>
#include <vector>

namespace scryline::test {

// A window system with a root image and monitors of the test's choosing. Every
// operation completes at once, except prepare(), which takes `prepareTime` on
// `clock` when one is given (so a test can hold a warm-up in flight).
class FakeScreenGrabber final : public ScreenGrabbing {
public:
    explicit FakeScreenGrabber(Clock *clock = nullptr) : m_clock(clock) {}

    QImage root;                        // what grab() reads from
    std::map<DisplayID, QRect> monitors; // display → device-pixel rectangle of the root
    bool failMonitorQuery = false;
    bool failGrab = false;
    bool prepareSucceeds = true;
    Duration prepareTime{0};
    std::function<void()> duringGrab;   // runs inside grab(), before the pixels are read
    std::vector<TitleBar> bars;         // what titleBars() finds, whatever the rectangle
    std::function<void()> duringTitleBars; // runs inside titleBars()

    int monitorQueries = 0;
    int prepares = 0;
    int releases = 0;
    std::vector<QRect> grabbedRects;
    std::vector<QRect> titleBarRects;

    QCoro::Task<std::optional<QRect>> monitorRect(DisplayID displayID) override
    {
        ++monitorQueries;
        if (failMonitorQuery)
            throw ScrylineError::captureFailed();
        const auto it = monitors.find(displayID);
        co_return it == monitors.end() ? std::nullopt : std::optional<QRect>(it->second);
    }

    QCoro::Task<QImage> grab(QRect rect) override
    {
        grabbedRects.push_back(rect);
        if (duringGrab)
            duringGrab();
        if (failGrab)
            throw ScrylineError::captureFailed();
        co_return root.copy(rect);
    }

    QCoro::Task<std::vector<TitleBar>> titleBars(QRect rect) override
    {
        titleBarRects.push_back(rect);
        if (duringTitleBars)
            duringTitleBars();
        co_return bars;
    }

    QCoro::Task<bool> prepare() override
    {
        ++prepares;
        if (m_clock && prepareTime > Duration::zero())
            co_await m_clock->sleep(prepareTime);
        co_return prepareSucceeds;
    }

    QCoro::Task<void> release() override
    {
        ++releases;
        co_return;
    }

private:
    Clock *m_clock;
};

} // namespace scryline::test
