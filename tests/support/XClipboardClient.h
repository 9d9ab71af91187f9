#pragma once

#include <QProcess>
#include <QString>

namespace scryline::test {

// Another X client on the CLIPBOARD selection (xclip): while it lives it owns the
// selection with `text`, as a user's copy in another application would. Reading
// spins the event loop so that this process can answer when it is the owner.
class XClipboardClient {
public:
    explicit XClipboardClient(const QString &text);
    ~XClipboardClient();
    XClipboardClient(const XClipboardClient &) = delete;
    XClipboardClient &operator=(const XClipboardClient &) = delete;

    // Waits, without running this process's event loop, until the server names this
    // client as the selection's owner: the toolkit here has not heard of the copy
    // yet. False when that does not happen within 5 s.
    bool waitUntilOwnerUnheard() const;

    struct Read {
        bool ok = false;
        QString output;
    };
    // The content of the CLIPBOARD selection (or of `selection`, "primary") under
    // `target` ("UTF8_STRING", "TARGETS", …).
    static Read read(const QString &target, const QString &selection = QStringLiteral("clipboard"));

    // Lets the toolkit here hear the server's time now, as a user's click on one of our
    // windows would: the toolkit writes to a selection at the time of the last event it
    // took, and the server refuses a write older than another client's copy. Returns
    // once the toolkit has taken an event made after everything so far; false when that
    // does not happen within 5 s.
    static bool letToolkitHearTheServer();

private:
    QProcess m_process;
    // The selection's owner before this client started.
    unsigned m_ownerBefore = 0;
};

} // namespace scryline::test
