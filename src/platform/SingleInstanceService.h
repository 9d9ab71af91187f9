#pragma once

#include "base/Clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

class QThread;

namespace scryline {

// Keeps Scryline to one running instance per session. The running instance owns
// the bus name com.vellmar.Scryline and serves org.freedesktop.Application there;
// a later launch hands its URLs (Open) or a plain activation (Activate) to it and
// exits. Received requests arrive as signals on the main thread.
//
// Any program on the session bus may call Activate and Open, as often and with as
// much as it likes. The calls are answered on a thread of their own: an Open that
// carries more than maximumOpenSize refuses there, and the requests taken reach the
// main thread together, at most once every requestInterval: Activates in between
// make one, and of the Opens in between the last maximumPendingOpens are kept, and
// besides them the last one that carries a URI of the sign-in callback's scheme, and
// every one (the first maximumAwaitedOpens) whose callback names the transaction of
// the sign-in that waits: no flood of other Opens, callbacks of other transactions
// among them, pushes those out. A flood costs the main thread next to nothing, and a
// launch right after it is served.
class SingleInstanceService final : public QObject {
    Q_OBJECT
public:
    static constexpr char busName[] = "com.vellmar.Scryline";
    static constexpr char objectPath[] = "/com/vellmar/Scryline";
    // Open passes on at most this many URIs of one call and drops the rest: a launch
    // hands over one callback.
    static constexpr qsizetype maximumOpenedURIs = 4;
    // An Open with more URIs than this, or more bytes in them together (UTF-8), is
    // refused whole ("org.freedesktop.DBus.Error.LimitsExceeded").
    static constexpr qsizetype maximumOpenURIs = 64;
    static constexpr qsizetype maximumOpenSize = 64 * 1024;
    // Open calls waiting for the main thread; older ones give way to newer ones.
    static constexpr qsizetype maximumPendingOpens = 8;
    // Open calls naming the waiting transaction kept for the main thread; later ones
    // beyond these are dropped (the first one that arrives ends the sign-in).
    static constexpr qsizetype maximumAwaitedOpens = 8;
    static constexpr std::chrono::milliseconds requestInterval{100};

    enum class Launch {
        primary,     // this process is the running instance now
        forwarded,   // another instance runs and took the request; this one should exit
        unavailable, // no session bus, or the running instance did not answer
    };

    // On a connection to the session bus of its own, which answers calls from the
    // moment it owns the name, whatever the main thread does meanwhile. (The process's
    // shared session-bus connection, once the main thread has made it, holds every
    // incoming call until that thread's event loop first runs: a launch during a slow
    // start-up would find no answer there and run as a second instance.) `clock`
    // spaces the deliveries to the main thread.
    explicit SingleInstanceService(Clock &clock = Clock::system(), QObject *parent = nullptr);
    // On `bus` instead, a connection that dispatches calls as they come (one made with
    // QDBusConnection::connectToBus).
    explicit SingleInstanceService(QDBusConnection bus, Clock &clock = Clock::system(), QObject *parent = nullptr);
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

    // The transaction of the sign-in that waits for its callback, empty when none
    // waits. Set before the browser may send the callback.
    void setAwaitedTransaction(const QString &transactionID);

signals:
    void activateRequested();
    // The first URIs of one Open call (at most maximumOpenedURIs), exactly as the
    // caller sent them; checking them is the receiver's job.
    void openRequested(const QStringList &uris);

private:
    class Gate;
    friend class Gate;

    bool forward(const QStringList &uris);
    void stopServing();
    // From the gate's thread: an Activate, or the first URIs of an Open.
    void take(bool activate, const QStringList &uris);
    // On the main thread: hands the requests taken so far on as signals.
    void deliver();

    QDBusConnection m_bus;
    // The name of the connection made for this service, empty for one it was given.
    QString m_ownConnection;
    bool m_primary = false;
    QThread *m_gateThread = nullptr;
    Gate *m_gate = nullptr;

    enum class OpenKind {
        other,
        callback, // carries a URI of the sign-in callback's scheme
        awaited,  // carries a callback that names the waiting transaction
    };
    struct PendingOpen {
        QStringList uris;
        OpenKind kind = OpenKind::other;
    };

    // Shared with the gate's thread.
    std::mutex m_mutex;
    QString m_awaitedTransaction;
    bool m_activatePending = false;
    std::deque<PendingOpen> m_pendingOpens; // in arrival order
    bool m_deliveryDue = false;

    // Main thread only.
    Clock &m_clock;
    std::optional<Clock::Instant> m_lastDelivery;
};

} // namespace scryline
