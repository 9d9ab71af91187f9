#pragma once

#include "account/AuthServing.h"
#include "account/AuthenticationRecords.h"
#include "account/AuthenticationState.h"
#include "account/CredentialStoring.h"
#include "account/DeviceIdentifying.h"
#include "account/HandleAvailability.h"
#include "account/WebAuthenticating.h"
#include "base/BuildConfig.h"
#include "base/Cancellation.h"
#include "base/Clock.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scryline {

#if SCRYLINE_TESTING_HOOKS
// Fixtures for the test hosts: a coordinator built with any of them starts in the
// state they describe instead of restoring. Compiled only into test builds.
struct AuthenticationTestingSeeds {
    std::optional<UserSummary> user;
    std::optional<AuthCredentials> credentials;
    std::optional<std::vector<AuthProvider>> enabledProviders;
    std::optional<std::vector<LinkedDevice>> devices;
    std::optional<DeviceListState> deviceListState;
    std::optional<QString> handle; // replaces the handle of `user`
    std::optional<DeviceTakeoverContext> takeover;
};
#endif

namespace detail {
struct SharedRefresh;
}

// The account's state machine: holds the session (the token set in memory and the
// copy of the stored record), publishes the account's state for the views, and
// performs every account operation against the account service. Main thread only.
//
// Commands never throw: each ends in a value of `state`, another published status or
// a text in `errorMessage`. Only validAccessToken() throws. Work under way that `state`
// shows (a login in the browser, an offered takeover, a token refresh) keeps it until
// it ends; other work that ends meanwhile only updates the held user. Every end of a session,
// whatever its cause, goes through one local session end, which cancels the
// coordinator's work, removes the stored record, resets the published state, sets
// `signedOut` and calls `onSessionCleared` before it returns.
class AuthenticationCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(scryline::AuthenticationState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool deletionRetryAvailable READ deletionRetryAvailable NOTIFY deletionRetryAvailableChanged)
    Q_PROPERTY(scryline::ProviderAvailability providerAvailability READ providerAvailability
                   NOTIFY providerAvailabilityChanged)
    Q_PROPERTY(std::vector<scryline::LinkedDevice> devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(scryline::DeviceListState devicesState READ devicesState NOTIFY devicesStateChanged)
    Q_PROPERTY(std::optional<QString> deviceActionInFlight READ deviceActionInFlight
                   NOTIFY deviceActionInFlightChanged)
    Q_PROPERTY(bool takeoverInFlight READ takeoverInFlight NOTIFY takeoverInFlightChanged)
    Q_PROPERTY(scryline::ProfileFieldState handleState READ handleState NOTIFY handleStateChanged)
    Q_PROPERTY(scryline::ProfileFieldState displayNameState READ displayNameState NOTIFY displayNameStateChanged)
    Q_PROPERTY(bool loginCancellable READ loginCancellable NOTIFY loginCancellableChanged)

public:
    // Touches no stored item, calls no service and starts nothing: the state is
    // `restoring` (or `signedOut` when `initiallySignedOut`) until restore() runs.
    // A null `handleChecker` gives a checker with the default debounce on `clock`.
    // `clock` gives the calendar time that token expiry is compared with and the
    // monotonic time of every timed status.
    AuthenticationCoordinator(std::shared_ptr<AuthServing> service, std::shared_ptr<CredentialStoring> credentialStore,
        std::shared_ptr<WebAuthenticating> webAuthenticator, std::shared_ptr<DeviceIdentifying> deviceIdentity,
        std::shared_ptr<HandleAvailabilityChecker> handleChecker = nullptr, Clock &clock = Clock::system(),
        bool initiallySignedOut = false
#if SCRYLINE_TESTING_HOOKS
        ,
        AuthenticationTestingSeeds seeds = {}
#endif
    );
    ~AuthenticationCoordinator() override;

    // The validity every caller asks for, in seconds.
    static constexpr double defaultMinimumValidity = 60;

    // Published state.
    const AuthenticationState &state() const { return m_state; }
    // The last user-facing error text of an account operation.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // A deletion proof is held that a retry can still use.
    bool deletionRetryAvailable() const { return m_deletionRetryAvailable; }
    const ProviderAvailability &providerAvailability() const { return m_providerAvailability; }
    const std::vector<LinkedDevice> &devices() const { return m_devices; }
    DeviceListState devicesState() const { return m_devicesState; }
    // The device whose action is running, for marking its row busy.
    const std::optional<QString> &deviceActionInFlight() const { return m_deviceActionInFlight; }
    bool takeoverInFlight() const { return m_takeoverInFlight; }
    const ProfileFieldState &handleState() const { return m_handleState; }
    const ProfileFieldState &displayNameState() const { return m_displayNameState; }

    // The owner's hook, called synchronously at the end of every local session end,
    // after `state` has become `signedOut`.
    std::function<void()> onSessionCleared;

    // Turns the stored record into a live session with one token refresh. Acts only
    // in `restoring`; ends `signedIn`, `signedOut`, `restoreFailed` or `failed`.
    QCoro::Task<void> restore();
    // Repeats the restore's refresh from `restoreFailed` when a record is held.
    QCoro::Task<void> retryRestore();
    // Ends the session on this computer at once, then asks the service to revoke the
    // refresh token and waits for its answer.
    QCoro::Task<void> signOut();

    // An access token that stays valid for more than `minimumValidity` seconds: the
    // one in memory, or one from a token refresh that every concurrent caller shares.
    // Cancelling `token` drops this caller's result but never the shared refresh.
    // Throws AuthenticationError (`expiredSession` when no usable session is held or
    // the service refused it), the credential store's error, the service's error, or
    // CancellationError.
    QCoro::Task<QString> validAccessToken(double minimumValidity = defaultMinimumValidity, CancelToken token = {});

    // The analysis service refused the access token: ends the session locally. False
    // when the stored record could not be removed; `errorMessage` then says so.
    bool handleUnauthorized();
    // The account moved to another computer: ends the session locally and leaves the
    // eviction text in `errorMessage`.
    void signOutLocallyAfterEviction();

    // This computer's registration, or none (logged) when it cannot be read.
    std::optional<DeviceRegistration> deviceRegistration();

    // --- Web sign-in ----------------------------------------------------------------
    // Sign in, or link a further login to the signed-in account, through the browser.
    // Each does nothing unless the service offers the provider, and nothing while
    // another sign-in is on its way to the browser or waits there.
    QCoro::Task<void> signIn(AuthProvider provider);
    QCoro::Task<void> link(AuthProvider provider);
    // The user gave up on the sign-in, link or re-authentication that is on its way
    // to the browser or waits there: it ends at once as one the user abandoned in the
    // browser does, quietly, with the state of the held session. A request still on
    // its way is stopped and not waited for; whatever it answers later is dropped, and
    // the browser is not opened.
    void cancelWebSignIn();
    // A login is running that cancelWebSignIn() can still end: from its start until the
    // browser has answered. Once the callback is taken, its completion (and a
    // deletion after it) runs to its end.
    bool loginCancellable() const { return m_webSignInRun.has_value(); }

    // --- Providers, unlinking, deletion ------------------------------------------------
    // Asks the service which logins it offers; without `force` only when not known yet.
    // Cancelling `token` stops the request and leaves the list `unavailable`, which
    // the next load, forced or not, asks for again.
    QCoro::Task<void> loadProviders(bool force = false, CancelToken token = {});
    // Removes a login from the account; never the only one.
    QCoro::Task<void> unlink(AuthProvider provider);
    // Deletes the account after a fresh sign-in with one of its logins.
    QCoro::Task<void> deleteAccount(AuthProvider provider);
    // Repeats a failed deletion with the confirmation of that sign-in while it lasts.
    QCoro::Task<void> retryAccountDeletion();

    // --- Devices and takeover ------------------------------------------------------------
    static inline const QString takeoverExpiredMessage =
        QStringLiteral("The confirmation window closed. Log in again to try.");
    // Moves the account to this computer as the offered takeover allows. Returns at once
    // while a confirmation is already waiting for the service.
    QCoro::Task<void> confirmTakeover();
    // Abandons the offered takeover without a message.
    void cancelTakeover();
    // Loads the account's devices; without `force` only when not loaded yet.
    // Cancelling `token` stops the request and leaves the list `loading`.
    QCoro::Task<void> loadDevices(bool force = false, CancelToken token = {});

    // --- Handle and display name ------------------------------------------------------------
    // Fetches the handle filter once per session; cancelling `token` stops the request,
    // and the next call asks again.
    QCoro::Task<void> primeHandleFilter(bool force = false, CancelToken token = {});
    // The handle field's text changed: checks the draft (at the service only after a
    // pause in typing) and publishes the verdict in `handleState`.
    void handleDraftChanged(const QString &draft);
    // Saves the submitted handle when it is free, else returns the field to the
    // current handle.
    QCoro::Task<void> commitHandle(QString draft);
    // The user abandoned the edit.
    void revertHandle(const QString &draft);
    QCoro::Task<void> commitDisplayName(QString draft);
    void revertDisplayName();

signals:
    void stateChanged();
    void errorMessageChanged();
    void deletionRetryAvailableChanged();
    void providerAvailabilityChanged();
    void devicesChanged();
    void devicesStateChanged();
    void deviceActionInFlightChanged();
    void takeoverInFlightChanged();
    void handleStateChanged();
    void displayNameStateChanged();
    void loginCancellableChanged();

private:
    // The local session end. Every step runs even when removing the stored record
    // fails; that failure is thrown last, after `onSessionCleared` has run.
    void clearLocalSession();
    // The local session end of a session whose refresh token is no longer good.
    // Throws `expiredSession`, or the store's error when the record stayed.
    [[noreturn]] void endExpiredSession();
    // Cancels the shared refresh and forgets it.
    void dropRefresh();
    // Forgets the shared refresh if `taskID` still owns it.
    void forgetRefresh(const QUuid &taskID);

    // Work under way that the published state shows holds it: a login run
    // (`authorizing`), the offered takeover (`deviceTakeover`) or the shared refresh
    // (`refreshing`). Each hold has its own number.
    using StateHold = quint64;
    // `held` becomes the state, held by new work, whatever held it before.
    StateHold holdState(AuthenticationState held);
    // As holdState(), but only while no other work holds the state.
    std::optional<StateHold> holdStateIfFree(AuthenticationState held);
    // Publishes `state` as the end of the work that holds `by`, or of work that holds
    // nothing. While other work holds the state, the state is left to that work: what
    // ended has already updated the held user, and the holder shows it when it ends.
    // Never takes a hold itself.
    void setState(AuthenticationState state, std::optional<StateHold> by = std::nullopt);
    // The session ended: every hold ends with it, and `state` is published whatever held it.
    void endStateHolds(AuthenticationState state);
    // `signedIn` with the held user when credentials are held, under the rule of setState().
    void showHeldUser(std::optional<StateHold> by = std::nullopt);
    // A sign-in, link or re-authentication, or the takeover one offered, holds the state.
    bool loginHoldsState() const;
    void setErrorMessage(std::optional<QString> message);
    void setDeletionRetryAvailable(bool available);
    void setProviderAvailability(ProviderAvailability availability);
    void setDevices(std::vector<LinkedDevice> devices);
    void setDevicesState(DeviceListState state);
    void setDeviceActionInFlight(std::optional<QString> deviceID);
    void setTakeoverInFlight(bool inFlight);
    void setHandleState(ProfileFieldState state);
    void setDisplayNameState(ProfileFieldState state);

    // One login transaction for `intent`, from the transaction to its outcome.
    QCoro::Task<void> authorize(AuthProvider provider, AuthIntent intent);
    void enterTakeover(const DeviceTakeoverRequired &required, AuthProvider provider, quint64 generation);
    void scheduleTakeoverExpiry(const QDateTime &at, quint64 generation);
    // The expiry of the offered ticket came; waits for a confirmation in flight.
    void takeoverExpiryReached();
    void expireTakeover();
    void finishTakeover(std::optional<QString> message);
    void adopt(const LinkedDeviceList &list);
    // The service answered a change to the account with the user as it now is.
    void adopt(const UserSummary &user);

    static ProfileFieldState stateFor(HandleLocalVerdict verdict);
    QCoro::Task<void> checkHandleDraft(QString draft, QString currentHandle, quint64 generation, CancelToken task);
    QCoro::Task<ProfileFieldState> serverAvailability(QString handle, bool debounced, CancelToken task);
    // Publishes `state` and returns the field to idle after `delay` unless it has
    // changed meanwhile.
    void setHandleState(ProfileFieldState state, Duration clearingAfter);
    void setDisplayNameState(ProfileFieldState state, Duration clearingAfter);

    std::shared_ptr<AuthServing> m_service;
    std::shared_ptr<CredentialStoring> m_credentialStore;
    std::shared_ptr<WebAuthenticating> m_webAuthenticator;
    std::shared_ptr<DeviceIdentifying> m_deviceIdentity;
    std::shared_ptr<HandleAvailabilityChecker> m_handleChecker;
    Clock &m_clock;

    AuthenticationState m_state = AuthenticationState::restoring();
    std::optional<StateHold> m_stateHold;
    StateHold m_stateHolds = 0;
    // The hold of the offered takeover, kept for its end.
    std::optional<StateHold> m_takeoverHold;
    std::optional<QString> m_errorMessage;
    bool m_deletionRetryAvailable = false;
    ProviderAvailability m_providerAvailability = ProviderAvailability::loading();
    std::vector<LinkedDevice> m_devices;
    DeviceListState m_devicesState = DeviceListState::idle;
    std::optional<QString> m_deviceActionInFlight;
    bool m_takeoverInFlight = false;
    ProfileFieldState m_handleState = ProfileFieldState::idle();
    ProfileFieldState m_displayNameState = ProfileFieldState::idle();

    std::optional<AuthCredentials> m_credentials;
    std::optional<StoredSession> m_storedSession;
    std::shared_ptr<detail::SharedRefresh> m_refreshTask;
    std::optional<QUuid> m_refreshTaskID;
    // Advanced at every sign-out and local session end; asynchronous work compares it
    // after each wait and drops its result when it has changed.
    quint64 m_generation = 0;
    std::optional<DeleteReauthentication> m_pendingDeletionProof;
    // The coordinator's own timed work, each stopped through its token.
    std::optional<CancelToken> m_handleCheckTask;
    std::optional<CancelToken> m_handleStatusTask;
    std::optional<CancelToken> m_displayNameStatusTask;
    std::optional<CancelToken> m_takeoverExpiryTask;
    bool m_handleFilterRequested = false;
    bool m_isTestingSeeded = false;
    // The login run that is on its way to the browser or waits there: a second one
    // would compete for the same callback. Released when the browser has answered,
    // when the user gives the run up and at every local session end.
    struct WebSignInRun {
        quint64 id = 0;
        StateHold hold = 0;
        // Cancelled when the user gives the run up: its request stops, and the run
        // drops whatever answers it later.
        CancelToken givenUp;
        bool inBrowser = false;
    };
    std::optional<WebSignInRun> m_webSignInRun;
    quint64 m_webSignInRuns = 0;
    void setWebSignInRun(std::optional<WebSignInRun> run);
    // What the user asked of the offered takeover while its confirmation waited for
    // the service; applied only if the confirmation does not sign in.
    enum class DeferredTakeoverEnd { none, cancel, expire };
    DeferredTakeoverEnd m_deferredTakeoverEnd = DeferredTakeoverEnd::none;
};

} // namespace scryline
