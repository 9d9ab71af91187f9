#include "support/XClipboardClient.h"

#include "platform/X11Support.h"
#include "support/Async.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

namespace scryline::test {

namespace {

// The CLIPBOARD selection's owner, asked on a connection of the test's own.
class SelectionOwnerProbe {
public:
    SelectionOwnerProbe() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_selection = x11Atom(m_connection, "CLIPBOARD");
    }
    ~SelectionOwnerProbe() { xcb_disconnect(m_connection); }
    SelectionOwnerProbe(const SelectionOwnerProbe &) = delete;
    SelectionOwnerProbe &operator=(const SelectionOwnerProbe &) = delete;

    xcb_window_t owner() const
    {
        const auto reply = xcbReply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
        return reply ? reply->owner : xcb_window_t(XCB_NONE);
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

} // namespace

XClipboardClient::XClipboardClient(const QString &text)
{
    // -quiet keeps xclip in the foreground, serving the selection until it loses it
    // or is stopped.
    m_ownerBefore = SelectionOwnerProbe().owner();
    m_process.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                 QStringLiteral("-i"), QStringLiteral("-quiet")});
    m_process.waitForStarted();
    m_process.write(text.toUtf8());
    // Handed over now, so that xclip takes the selection without this process's
    // event loop running.
    m_process.waitForBytesWritten();
    m_process.closeWriteChannel();
}

bool XClipboardClient::waitUntilOwnerUnheard() const
{
    const SelectionOwnerProbe probe;
    const xcb_setup_t *toolkit = xcb_get_setup(x11ToolkitConnection());
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const xcb_window_t owner = probe.owner();
        if (owner != XCB_NONE && owner != m_ownerBefore
            && (owner & ~toolkit->resource_id_mask) != toolkit->resource_id_base)
            return true;
        if (timer.elapsed() > 5000)
            return false;
        QThread::msleep(2);
    }
}

XClipboardClient::~XClipboardClient()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

XClipboardClient::Read XClipboardClient::read(const QString &target, const QString &selection)
{
    QProcess process;
    process.start(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), selection, QStringLiteral("-o"), QStringLiteral("-t"), target});
    // Not waitForFinished: when this process owns the selection, it must answer xclip.
    spinUntil([&process] { return process.state() == QProcess::NotRunning; }, 5000);
    Read result;
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

} // namespace scryline::test
