/*
 * Keeps each announcement's text and priority apart from its source object, so tests can compare
 * announcements by value.
 */
#pragma once

#include "overlay/Announcer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace scryline::test {

// Records every announcement.
class FakeAnnouncer final : public Announcer {
public:
    struct Announcement {
        QString text;
        AnnouncementPriority priority;
        bool operator==(const Announcement &) const = default;
    };

    void announce(const QString &text, AnnouncementPriority priority, QObject *source) override
    {
        announcements.push_back({text, priority});
        sources.emplace_back(source);
    }

    std::vector<Announcement> announcements;
    // Entry i is the source of announcements[i]; it turns null once that object is destroyed.
    std::vector<QPointer<QObject>> sources;
};

} // namespace scryline::test
