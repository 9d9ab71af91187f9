#pragma once

#include "overlay/ScrylinePasteboard.h"
#include "platform/ClipboardChangeCounter.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace scryline {

// The CLIPBOARD selection as Scryline sees it.
//
// X11 keeps no change count, so this layer keeps one: raised by each of our writes
// and by every change of the selection the toolkit reports for another client. The
// toolkit learns of another client's copy asynchronously, so changeCount() also
// counts a change when a write of ours no longer owns the selection: the count is
// never stale because an event has not arrived yet, and the notice that follows
// does not count that change again; nor does the notice the toolkit sends later
// for a clear of ours.
//
// Every write offers, beside the entries given so far, "x-kde-passwordManagerHint"
// with the value "secret", so that clipboard managers that follow that convention
// keep no history of it. Main thread only.
class SystemScrylinePasteboard final : public QObject, public ScrylinePasteboard {
    Q_OBJECT
public:
    explicit SystemScrylinePasteboard(QClipboard *clipboard, QObject *parent = nullptr);

    int changeCount() const override;
    // Empties the selection: it then has no owner.
    void clear() override;
    // Adds `text` under `type` to the entries of the current write (the plain-text
    // type as text, any other type as UTF-8 bytes) and offers them all. A write
    // starts afresh once anything else changed the selection.
    void setString(const QString &text, const QString &type) override;

    // Whether the selection still holds our last write.
    bool ownsClipboard() const;

private:
    void selectionChanged(QClipboard::Mode mode);

    QPointer<QClipboard> m_clipboard;
    mutable ClipboardChangeCounter m_counter;
    bool m_writing = false;
    // Whether the toolkit reported the write or clear under way.
    bool m_reported = false;
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace scryline
