#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>

namespace scryline {

// Keeps Scryline to one running instance per session. The running instance owns
// the bus name com.vellmar.Scryline and serves org.freedesktop.Application there;
// a later launch hands its URLs (Open) or a plain activation (Activate) to it and
// exits. Received requests arrive as signals on the main thread.
class SingleInstanceService final : public QObject {
    Q_OBJECT
public:
    static constexpr char busName[] = "com.vellmar.Scryline";
    static constexpr char objectPath[] = "/com/vellmar/Scryline";
    // Open passes on at most this many URIs of one call and drops the rest: a launch
    // hands over one callback, and any program on the bus may send Open.
    static constexpr qsizetype maximumOpenedURIs = 4;

    enum class Launch {
        primary,     // this process is the running instance now
        forwarded,   // another instance runs and took the request; this one should exit
        unavailable, // no session bus, or the running instance did not answer
    };

    explicit SingleInstanceService(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SingleInstanceService() override;

    // Tries to become the running instance. When another one runs, forwards `uris`
    // to it (or activates it when there are none) instead.
    Launch startOrForward(const QStringList &uris);

    // The start of a relaunched instance: the instance it replaces still owns the
    // name while it quits. Waits, at most `timeout`, for the name to be free, then
    // starts as startOrForward does (which forwards when the old instance never let
    // go). Blocks the calling thread: call it before anything else runs.
    Launch startReplacing(const QStringList &uris, std::chrono::milliseconds timeout = defaultReplaceTimeout);
    static constexpr std::chrono::milliseconds defaultReplaceTimeout{10000};

signals:
    void activateRequested();
    // The first URIs of one Open call (at most maximumOpenedURIs), exactly as the
    // caller sent them; checking them is the receiver's job.
    void openRequested(const QStringList &uris);

private:
    bool forward(const QStringList &uris);

    QDBusConnection m_bus;
    bool m_primary = false;
};

} // namespace scryline
