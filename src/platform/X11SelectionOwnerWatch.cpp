#include "platform/X11SelectionOwnerWatch.h"

#include "platform/X11Support.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

namespace scryline {

std::unique_ptr<X11SelectionOwnerWatch> X11SelectionOwnerWatch::open(
    QByteArrayView selection, std::function<void()> noticed)
{
    if (!x11ToolkitConnection())
        return nullptr;
    std::unique_ptr<X11SelectionOwnerWatch> watch(new X11SelectionOwnerWatch);
    int screenNumber = 0;
    watch->m_connection = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t *connection = watch->m_connection;
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t *screen = x11Screen(connection, screenNumber);
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!screen || !xfixes || !xfixes->present)
        return nullptr;
    // XFixes answers nothing else until the client has said which version it speaks.
    const auto version = xcbReply(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    watch->m_selection = x11Atom(connection, selection);
    if (!version || watch->m_selection == XCB_ATOM_NONE)
        return nullptr;
    const uint32_t changes = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
    const auto error = xcbReply(xcb_request_check(connection,
        xcb_xfixes_select_selection_input_checked(connection, screen->root, watch->m_selection, changes)));
    if (error)
        return nullptr;
    watch->m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    watch->m_noticed = std::move(noticed);

    X11SelectionOwnerWatch *raw = watch.get();
    watch->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(watch->m_notifier.get(), &QSocketNotifier::activated, watch->m_notifier.get(),
        [raw] { raw->socketReadable(); });
    // Notices read while waiting for the answers above would not wake the notifier;
    // they come before the user's first owner request, which counts them.
    watch->takeNotices();
    return watch;
}

X11SelectionOwnerWatch::~X11SelectionOwnerWatch()
{
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11SelectionOwnerWatch::isConnected() const
{
    return !xcb_connection_has_error(m_connection);
}

xcb_window_t X11SelectionOwnerWatch::owner()
{
    for (;;) {
        const xcb_get_selection_owner_cookie_t request = xcb_get_selection_owner(m_connection, m_selection);
        const auto reply = xcbReply(xcb_get_selection_owner_reply(m_connection, request, nullptr));
        // The server sends the notices of the changes it made before answering ahead
        // of the answer; those of changes made since may have come with it.
        const int before = m_notices;
        takeNotices();
        if (!reply)
            return XCB_NONE;
        // A notice carries the sequence number of the last request of ours the
        // server had handled: this request's, or a later one's, means a change made
        // after the answer.
        const bool changedSince =
            m_notices != before && int32_t(m_lastNoticeSequence - uint32_t(request.sequence)) >= 0;
        if (!changedSince)
            return reply->owner;
    }
}

void X11SelectionOwnerWatch::takeNotices()
{
    while (const auto event = xcbReply(xcb_poll_for_event(m_connection))) {
        if ((event->response_type & 0x7f) != m_selectionNotify)
            continue;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
        if (notify->selection != m_selection)
            continue;
        ++m_notices;
        m_lastNoticeSequence = event->full_sequence;
    }
}

void X11SelectionOwnerWatch::socketReadable()
{
    const int before = m_notices;
    takeNotices();
    // A server that went away leaves the socket readable for ever.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
    if (m_notices != before && m_noticed)
        m_noticed();
}

} // namespace scryline
