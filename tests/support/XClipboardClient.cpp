#include "support/XClipboardClient.h"

#include "platform/X11Support.h"
#include "support/Async.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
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

bool XClipboardClient::letToolkitHearTheServer()
{
    // A change of a property of the root, made on a connection of the test's own: the
    // toolkit follows the root's properties, and takes the time of the notice it gets.
    struct NoticeSeen final : QAbstractNativeEventFilter {
        xcb_atom_t atom = XCB_ATOM_NONE;
        bool seen = false;
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                seen = seen || reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == atom;
            // Handed on: the toolkit takes its time from it right after.
            return false;
        }
    };
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    NoticeSeen filter;
    filter.atom = x11Atom(connection, "_SCRYLINE_TEST_TIME");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, root, filter.atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    const bool heard = spinUntil([&filter] { return filter.seen; }, 5000);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
    xcb_disconnect(connection);
    return heard;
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
