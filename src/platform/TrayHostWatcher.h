#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class QDBusServiceWatcher;

namespace scryline {

class X11SelectionOwnerWatch;

// Follows the desktop's tray hosts as they come and go: the StatusNotifierItem
// watcher's name on the session bus, and the XEmbed system tray's selection on the
// X display (through XFixes, on an XCB connection of its own read on the main
// thread's event loop). A panel may start after Scryline, or end while it runs;
// the toolkit tells nobody.
class TrayHostWatcher final : public QObject {
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);
    ~TrayHostWatcher() override;

    // Whether the display is followed at all (an X11 session whose server has XFixes).
    bool followsXEmbedTray() const;
    // Whether a client owns the screen's system-tray selection now, as the server
    // last said.
    bool hasXEmbedTray() const;
    // Whether the session bus has a StatusNotifierItem watcher now.
    static bool hasStatusNotifierWatcher();

signals:
    // A tray host came or went.
    void changed();

private:
    void xembedNoticed();

    QDBusServiceWatcher *m_statusNotifier;
    // The owner of _NET_SYSTEM_TRAY_S<screen>: a tray host takes the selection when it
    // starts and loses it when it ends (its window destroyed or its connection
    // closed). Absent off X11 or without XFixes.
    std::unique_ptr<X11SelectionOwnerWatch> m_xembed;
    // Its window as the server last said; 0 (XCB_NONE) without one.
    uint32_t m_trayOwner = 0;
};

} // namespace scryline
