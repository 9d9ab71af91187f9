#include "platform/SystemScrylinePasteboard.h"

#include "platform/X11SelectionOwnerWatch.h"
#include "platform/X11Support.h"

#include <QMimeData>

#include <xcb/xcb.h>

namespace scryline {

// The server's record of the CLIPBOARD selection, read on a connection of our own:
// one XFIXES notice for each change of owner, whichever client made it, and the
// owner itself. The toolkit's clipboard owns the selection through a window of the
// toolkit's connection, which is how a window of ours is told from anyone else's.
struct SystemScrylinePasteboard::ServerWatch {
    std::unique_ptr<X11SelectionOwnerWatch> clipboard;
    uint32_t toolkitIdBase = 0;
    uint32_t toolkitIdMask = 0;

    static std::unique_ptr<ServerWatch> open()
    {
        xcb_connection_t *toolkit = x11ToolkitConnection();
        if (!toolkit)
            return nullptr;
        auto watch = std::make_unique<ServerWatch>();
        // Notices are counted as they come, too, so that a long session without reads
        // does not leave them piling up on the socket.
        watch->clipboard = X11SelectionOwnerWatch::open("CLIPBOARD");
        if (!watch->clipboard)
            return nullptr;
        const xcb_setup_t *toolkitSetup = xcb_get_setup(toolkit);
        watch->toolkitIdBase = toolkitSetup->resource_id_base;
        watch->toolkitIdMask = toolkitSetup->resource_id_mask;
        return watch;
    }

    // The selection's owner now; every change the server made before is counted
    // once this returns.
    xcb_window_t owner() { return clipboard->owner(); }
    int changes() const { return clipboard->notices(); }

    bool ownedByToolkit(xcb_window_t owner) const
    {
        return owner != XCB_NONE && (owner & ~toolkitIdMask) == toolkitIdBase;
    }
};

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
    return m_server->changes() + m_localChanges;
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
