#pragma once

#include "overlay/ScrylinePasteboard.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace scryline {

// The CLIPBOARD selection as Scryline sees it.
//
// X11 keeps no change count, so this layer keeps one, and it keeps it from the X
// server's own record rather than from the toolkit's: the toolkit learns of changes
// late, drops some of its notices and resends others depending on what we did in the
// meantime, and believes it owns the selection after the server refused its write.
// So the layer watches the selection on a connection of its own (XFIXES): every
// change of owner the server makes, ours or anyone's, counts once, and a read of the
// count first asks the server, so a change it has made is always counted, even one
// whose notice has not been read yet. Ownership too is asked of the server.
//
// Every write offers, beside the entries given so far, "x-kde-passwordManagerHint"
// with the value "secret", so that clipboard managers that follow that convention
// keep no history of it. Main thread only.
class SystemScrylinePasteboard final : public QObject, public ScrylinePasteboard {
    Q_OBJECT
public:
    explicit SystemScrylinePasteboard(QClipboard *clipboard, QObject *parent = nullptr);
    ~SystemScrylinePasteboard() override;

    int changeCount() const override;
    // Empties the selection when it holds anything (the server refuses that too while
    // another client's copy the toolkit has not heard of is there); counts as one
    // change in any case.
    void clear() override;
    // Adds `text` under `type` to the entries of the current write (the plain-text
    // type as text, any other type as UTF-8 bytes) and offers them all. A write
    // starts afresh once anything else changed the selection. False when the server
    // refused the write: the selection, and the count, are then as they were.
    bool setString(const QString &text, const QString &type) override;

    // Whether the selection still holds our last write, as the server sees it.
    bool ownsClipboard() const;

private:
    struct ServerWatch;

    void toolkitChanged(QClipboard::Mode mode);

    QPointer<QClipboard> m_clipboard;
    // Absent off X11 (or without XFIXES): the count then follows the toolkit's notices.
    std::unique_ptr<ServerWatch> m_server;
    // Changes the server does not record: a clear that found nothing to clear, and
    // every change when there is no server watch.
    int m_localChanges = 0;
    bool m_writing = false;
    // The count just after our last write that the server took.
    std::optional<int> m_countAfterWrite;
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace scryline
