#pragma once

#include "overlay/Announcer.h"

#include <memory>

class QObject;

namespace scryline {

// Announcements as accessibility alerts: each sentence becomes the name of a small
// alert object placed under the source's accessible object (or the application's)
// and an Alert event is raised on it, which screen readers speak without moving
// focus. The toolkit offers no priorities: a high-priority sentence is sent the same
// way as a medium one. Main thread only.
class AccessibleAnnouncer final : public Announcer {
public:
    AccessibleAnnouncer();
    ~AccessibleAnnouncer() override;
    AccessibleAnnouncer(const AccessibleAnnouncer &) = delete;
    AccessibleAnnouncer &operator=(const AccessibleAnnouncer &) = delete;

    void announce(const QString &text, AnnouncementPriority priority, QObject *source = nullptr) override;

    // The last sentence announced.
    QString lastAnnouncement() const;

private:
    struct Carrier;
    std::unique_ptr<Carrier> m_carrier;
};

} // namespace scryline
