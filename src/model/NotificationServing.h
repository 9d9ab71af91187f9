#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace scryline {

// Desktop notifications. Nothing here throws: a notification that cannot be shown
// is logged and dropped.
class NotificationServing {
public:
    virtual ~NotificationServing() = default;

    // True when notifications can be shown.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // "The analysis was copied to the clipboard."
    virtual QCoro::Task<void> notifyCopied() = 0;
    // The failure of a note save, with `message` as the body. Does nothing unless a
    // conformer shows it. (By value: the task outlives the caller's expression.)
    virtual QCoro::Task<void> notifyNotesFailure(QString message)
    {
        Q_UNUSED(message);
        co_return;
    }
};

} // namespace scryline
