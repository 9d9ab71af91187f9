#pragma once

#include "app/AppDelegate.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace scryline::test {

// The desktop's tray as a test sets it: there or not, coming and going.
struct FakeTray {
    bool available = true;
    std::function<void()> changed;

    void set(bool now)
    {
        available = now;
        if (changed)
            changed();
    }
};

// The delegate's tray item over a FakeTray; notes its removal in `events`.
class FakeTrayStatusItem final : public StatusItemControlling {
public:
    explicit FakeTrayStatusItem(QStringList &events, std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>())
        : m_events(events), m_tray(std::move(tray))
    {
    }
    void invalidate() override { m_events.append(QStringLiteral("status item invalidated")); }
    bool trayAvailable() const override { return m_tray->available; }
    void onTrayAvailabilityChanged(std::function<void()> changed) override { m_tray->changed = std::move(changed); }

private:
    QStringList &m_events;
    std::shared_ptr<FakeTray> m_tray;
};

} // namespace scryline::test
