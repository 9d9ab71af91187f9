#pragma once

#include <QString>

class QObject;

namespace scryline {

// How urgently assistive technologies should speak an announcement: results and
// errors interrupt, progress and confirmations wait their turn.
enum class AnnouncementPriority { medium = 50, high = 90 };

// Speaks a sentence to the user's assistive technologies (a screen reader) without
// moving focus. Main thread only.
class Announcer {
public:
    virtual ~Announcer() = default;

    // `source` is the widget the sentence is about (an overlay panel or a control in
    // it); null means the application as a whole.
    virtual void announce(const QString &text, AnnouncementPriority priority, QObject *source = nullptr) = 0;
};

} // namespace scryline
