#include "platform/SystemScrylinePasteboard.h"

#include "platform/X11Support.h"

#include <QMimeData>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace scryline {

// The server's record of the CLIPBOARD selection, read on a connection of our own:
// one XFIXES notice for each change of owner, whichever client made it, and the
// owner itself. The toolkit's clipboard owns the selection through a window of the
// toolkit's connection, which is how a window of ours is told from anyone else's.
struct SystemScrylinePasteboard::ServerWatch {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t selectionNotify = 0;
    uint32_t toolkitIdBase = 0;
    uint32_t toolkitIdMask = 0;
    int changes = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~ServerWatch()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    static std::unique_ptr<ServerWatch> open();

    // Counts the notices that have arrived. Read as they come, too, so that a long
    // session without reads does not leave them piling up on the socket.
    void takeNotices()
    {
        while (const auto event = xcbReply(xcb_poll_for_event(connection))) {
            if ((event->response_type & 0x7f) != selectionNotify)
                continue;
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
            if (notify->selection == selection)
                ++changes;
        }
    }

    // The selection's owner now. The server answers after it has sent the notices of
    // every change it made before, so those are counted once this returns.
    xcb_window_t owner()
    {
        const auto reply =
            xcbReply(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
        takeNotices();
        return reply ? reply->owner : xcb_window_t(XCB_NONE);
    }

    bool ownedByToolkit(xcb_window_t owner) const
    {
        return owner != XCB_NONE && (owner & ~toolkitIdMask) == toolkitIdBase;
    }
};

std::unique_ptr<SystemScrylinePasteboard::ServerWatch> SystemScrylinePasteboard::ServerWatch::open()
{
    xcb_connection_t *toolkit = x11ToolkitConnection();
    if (!toolkit)
        return nullptr;
    auto watch = std::make_unique<ServerWatch>();
    int screenNumber = 0;
    watch->connection = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t *connection = watch->connection;
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t *screen = x11Screen(connection, screenNumber);
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!screen || !extension || !extension->present)
        return nullptr;
    // The client must say which version it speaks before the server takes requests.
    const auto version = xcbReply(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    watch->selection = x11Atom(connection, "CLIPBOARD");
    if (!version || watch->selection == XCB_ATOM_NONE)
        return nullptr;

    watch->window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, watch->window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t changes = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
    const auto error = xcbReply(xcb_request_check(
        connection, xcb_xfixes_select_selection_input_checked(connection, watch->window, watch->selection, changes)));
    if (error)
        return nullptr;
    watch->selectionNotify = uint8_t(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    const xcb_setup_t *toolkitSetup = xcb_get_setup(toolkit);
    watch->toolkitIdBase = toolkitSetup->resource_id_base;
    watch->toolkitIdMask = toolkitSetup->resource_id_mask;

    ServerWatch *raw = watch.get();
    watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(), [raw] {
        raw->takeNotices();
        // A server that went away leaves the socket readable for ever.
        if (xcb_connection_has_error(raw->connection))
            raw->notifier->setEnabled(false);
    });
    return watch;
}

SystemScrylinePasteboard::SystemScrylinePasteboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_server(clipboard ? ServerWatch::open() : nullptr)
{
    if (m_clipboard && !m_server)
        connect(m_clipboard, &QClipboard::changed, this, &SystemScrylinePasteboard::toolkitChanged);
}

SystemScrylinePasteboard::~SystemScrylinePasteboard() = default;

int SystemScrylinePasteboard::changeCount() const
{
    if (!m_server)
        return m_localChanges;
    m_server->owner();
    return m_server->changes + m_localChanges;
}

bool SystemScrylinePasteboard::ownsClipboard() const
{
    if (!m_clipboard || !m_clipboard->ownsClipboard())
        return false;
    // The toolkit also believes it owns the selection after the server refused its
    // write (made at a time older than another client's copy it had not heard of).
    return !m_server || m_server->ownedByToolkit(m_server->owner());
}

void SystemScrylinePasteboard::clear()
{
    m_entries.clear();
    m_countAfterWrite.reset();
    const int before = changeCount();
    if (m_clipboard) {
        m_writing = true;
        m_clipboard->clear(QClipboard::Clipboard);
        m_writing = false;
    }
    // The toolkit sends nothing when the selection has no owner.
    if (changeCount() == before)
        ++m_localChanges;
}

bool SystemScrylinePasteboard::setString(const QString &text, const QString &type)
{
    // Entries of an earlier write that someone has since replaced are not offered
    // again.
    if (m_countAfterWrite != changeCount())
        m_entries.clear();
    std::erase_if(m_entries, [&type](const auto &entry) { return entry.first == type; });
    m_entries.emplace_back(type, text);
    if (!m_clipboard)
        return false;

    auto *data = new QMimeData;
    for (const auto &[entryType, entryText] : m_entries) {
        if (entryType == QLatin1String(plainTextPasteboardType))
            data->setText(entryText);
        else
            data->setData(entryType, entryText.toUtf8());
    }
    data->setData(QString::fromLatin1(passwordManagerHintType), QByteArrayLiteral("secret"));
    m_writing = true;
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    if (!m_server)
        ++m_localChanges;
    else if (!ownsClipboard()) {
        // Another client's copy is on the selection; the next write starts afresh.
        m_entries.clear();
        m_countAfterWrite.reset();
        return false;
    }
    m_countAfterWrite = changeCount();
    return true;
}

void SystemScrylinePasteboard::toolkitChanged(QClipboard::Mode mode)
{
    // Without the server's record, the toolkit's notices are the count: our own
    // writes are counted where they are made.
    if (mode == QClipboard::Clipboard && !m_writing)
        ++m_localChanges;
}

} // namespace scryline
