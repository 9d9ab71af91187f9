// The public handle and the display name: checks while typing, saving, and the timed
// return of a field's status to idle.

#include "account/AuthenticationCoordinator.h"

#include "account/AuthenticationFailures.h"
#include "account/HandleFormat.h"

#include <QPointer>

namespace scryline {

using namespace AuthenticationFailures;
using namespace std::chrono_literals;

namespace {

const QString kHandleSaveFailedText = QStringLiteral("That handle could not be saved. Try again.");
const QString kNameSaveFailedText = QStringLiteral("That name could not be saved. Try again.");
// A confirmation leaves the field after 2 seconds, while a problem stays for 4 so that it can be
// read.
constexpr Duration kSavedShownFor = 2s;
constexpr Duration kProblemShownFor = 4s;

// Cancelling reaches the work already running because that work carries its own copy of the token.
// The slot is emptied afterwards, so a second call, or one on an empty slot, does nothing.
void cancelTask(std::optional<CancelToken> &task)
{
    if (task) {
        task->cancel();
        task.reset();
    }
}

// Sleeps for `delay`, then runs `clear` unless the task was cancelled. An interrupted
// sleep is not an error.
QCoro::Task<void> clearLater(Clock &clock, Duration delay, CancelToken task, std::function<void()> clear)
{
    try {
        QCoro::Task<void> sleeping = clock.sleep(delay, task);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
    }
    // The token decides here, not the way the sleep ended: a cancel that comes after the sleep has
    // finished but before this line still stops `clear`.
    if (!task.isCancelled())
        clear();
}

} // namespace

// Translates a verdict reached without the service into the state the field shows.
// `needsServerCheck` maps to `checking`, but checkHandleDraft() and commitHandle() handle that
// verdict themselves and pass the others here.
ProfileFieldState AuthenticationCoordinator::stateFor(HandleLocalVerdict verdict)
{
    switch (verdict) {
    case HandleLocalVerdict::unchanged:
        return ProfileFieldState::idle();
    case HandleLocalVerdict::invalidFormat:
        return ProfileFieldState::invalidFormat();
    case HandleLocalVerdict::reserved:
        return ProfileFieldState::reserved();
    case HandleLocalVerdict::available:
        return ProfileFieldState::available();
    case HandleLocalVerdict::needsServerCheck:
        return ProfileFieldState::checking();
    }
    // The switch has no default, so a compiler can warn when a verdict is added. Such a verdict
    // needs its own case, since arriving here is undefined behaviour in a release build.
    Q_UNREACHABLE();
    return ProfileFieldState::idle();
}

QCoro::Task<void> AuthenticationCoordinator::primeHandleFilter(bool force, CancelToken token)
{
    // The flag is tested before `force` is looked at, so `force` only lifts the seeded-test check
    // below and doesn't bring a second request in the same session. The flag is set ahead of the
    // first wait, which also turns away a call made while the request is running.
    if (!m_state.isSignedIn() || m_handleFilterRequested)
        co_return;
    if (!force && m_isTestingSeeded)
        co_return;
    // One attempt per session, successful or not; a request stopped with the view that
    // asked for it was no attempt, and the next view asks again.
    m_handleFilterRequested = true;
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    std::shared_ptr<AuthServing> service = m_service;
    // Held locally so that the outcome can be handed over even if the coordinator is destroyed
    // while the service answers; after the token is fetched, the success path uses no member.
    std::shared_ptr<HandleAvailabilityChecker> checker = m_handleChecker;
    try {
        // As for the device list: the caller's cancellation stops the request, never
        // the session's token refresh.
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString accessToken = co_await std::move(fetching);
        if (!self)
            co_return;
        token.throwIfCancelled();
        QCoro::Task<HandleFilterOutcome> asking =
            service->handleFilter(checker->snapshotVersion(), accessToken, token);
        const HandleFilterOutcome outcome = co_await std::move(asking);
        checker->adopt(outcome);
    } catch (...) {
        // Only the caller's own cancellation gives the attempt back; another failure leaves the
        // flag set. The generation must match because a late ending from an old session would
        // otherwise clear the flag of the new one.
        if (self && token.isCancelled() && isCancellation(std::current_exception()) && m_generation == generation)
            m_handleFilterRequested = false;
    }
}

void AuthenticationCoordinator::handleDraftChanged(const QString &draft)
{
    // Both slots are cleared before the user is looked up, so an old check or a pending return to
    // idle can't overwrite what the new draft shows, even when the call then ends for lack of a
    // user.
    cancelTask(m_handleCheckTask);
    cancelTask(m_handleStatusTask);
    const std::optional<UserSummary> user = m_state.user();
    if (!user)
        return;
    const quint64 generation = m_generation;
    setHandleState(ProfileFieldState::editing());
    // Each change gets a fresh token. Older work keeps its own cancelled copy and so stays stopped
    // although the member now holds a new one.
    const CancelToken task;
    m_handleCheckTask = task;
    // The check starts on the next turn, so `editing` is what the field shows until
    // the verdict is in.
    QPointer<AuthenticationCoordinator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, draft, current = user->handle, generation, task] {
            // Two changes within one turn queue two calls, but the first finds its token
            // cancelled, so only the newer draft is checked.
            if (self && !task.isCancelled())
                self->checkHandleDraft(draft, current, generation, task);
        },
        Qt::QueuedConnection);
}

// Asks the local checker first and goes to the service only when that can't decide. `generation`
// was taken when the draft changed, so a session end between queueing and running is noticed as
// well.
QCoro::Task<void> AuthenticationCoordinator::checkHandleDraft(QString draft, QString currentHandle,
    quint64 generation, CancelToken task)
{
    QPointer<AuthenticationCoordinator> self(this);
    const HandleLocalVerdict verdict = m_handleChecker->verdict(draft, currentHandle);
    if (task.isCancelled() || m_generation != generation)
        co_return;
    if (verdict != HandleLocalVerdict::needsServerCheck) {
        setHandleState(stateFor(verdict));
        co_return;
    }
    // Shown during the typing pause too, because serverAvailability() waits out the debounce
    // before it sends anything.
    setHandleState(ProfileFieldState::checking());
    QCoro::Task<ProfileFieldState> asking = serverAvailability(draft, true, task);
    const ProfileFieldState result = co_await std::move(asking);
    // `self` has to be tested first: the generation is a member and can't be read once the
    // coordinator is gone.
    if (!self || task.isCancelled() || m_generation != generation)
        co_return;
    setHandleState(result);
}

// Returns the state to show and publishes nothing itself, so callers must check after the wait
// that their session, and for a draft their token, still stands. Failures and cancellation come
// back as `idle` and are not thrown.
QCoro::Task<ProfileFieldState> AuthenticationCoordinator::serverAvailability(QString handle, bool debounced,
    CancelToken task)
{
    QPointer<AuthenticationCoordinator> self(this);
    std::shared_ptr<AuthServing> service = m_service;
    std::shared_ptr<HandleAvailabilityChecker> checker = m_handleChecker;
    try {
        if (debounced) {
            QCoro::Task<void> pausing = checker->waitForDebounce(task);
            co_await std::move(pausing);
            // validAccessToken() below is a member call, so the coordinator must still exist here.
            // After it, only local copies are used and no further test is needed.
            if (!self)
                co_return ProfileFieldState::idle();
        }
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString token = co_await std::move(fetching);
        QCoro::Task<HandleAvailabilityResult> asking =
            service->handleAvailability(HandleFormat::normalise(handle), token, task);
        const HandleAvailabilityResult answer = co_await std::move(asking);
        if (answer.available)
            co_return ProfileFieldState::available();
        co_return answer.isReserved() ? ProfileFieldState::reserved() : ProfileFieldState::taken();
    } catch (...) {
        // A check that cannot finish shows nothing.
        co_return ProfileFieldState::idle();
    }
}

// Saves only a handle whose state is `available`. A finished check is reused; an unfinished one is
// replaced by an immediate check, and whatever isn't available ends in revertHandle().
QCoro::Task<void> AuthenticationCoordinator::commitHandle(QString draft)
{
    cancelTask(m_handleCheckTask);
    const std::optional<UserSummary> user = m_state.user();
    if (!user)
        co_return;
    const QString handle = HandleFormat::normalise(draft);
    if (handle == user->handle) {
        setHandleState(ProfileFieldState::idle());
        co_return;
    }
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;

    // The last check has not finished: decide now, without waiting out the pause.
    const ProfileFieldState::Case shown = m_handleState.kind();
    if (shown == ProfileFieldState::Case::editing || shown == ProfileFieldState::Case::checking) {
        setHandleState(ProfileFieldState::checking());
        const HandleLocalVerdict verdict = m_handleChecker->verdict(handle, user->handle);
        if (verdict == HandleLocalVerdict::needsServerCheck) {
            // Uses a new token because the draft check's token has just been cancelled, and skips
            // the debounce.
            QCoro::Task<ProfileFieldState> asking = serverAvailability(handle, false, CancelToken{});
            const ProfileFieldState result = co_await std::move(asking);
            if (!self || m_generation != generation)
                co_return;
            setHandleState(result);
        } else {
            setHandleState(stateFor(verdict));
        }
    }

    // Reads the state published just above or left by the last finished check. A check that failed
    // gave `idle`, so an unreachable service leads to a revert and not to an unchecked save.
    if (m_handleState != ProfileFieldState::available() || !HandleFormat::isWellFormed(handle)) {
        revertHandle(draft);
        co_return;
    }

    setHandleState(ProfileFieldState::saving());
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString token = co_await std::move(fetching);
        if (!self || m_generation != generation)
            co_return;
        QCoro::Task<UserSummary> saving = service->updateProfile(handle, std::nullopt, token);
        const UserSummary saved = co_await std::move(saving);
        // adopt() dereferences the held credentials without testing them, so they must be present
        // here.
        if (!self || m_generation != generation || !m_credentials)
            co_return;
        // The held user is taken from the service's answer, not from the submitted text.
        adopt(saved);
        setHandleState(ProfileFieldState::saved(), kSavedShownFor);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isCancellation(failure) || m_generation != generation)
        co_return;
    // The handle can be refused although the check found it available, for instance when it was
    // taken in between. These two refusals get states of their own; other errors share the general
    // text.
    if (is(failure, AuthenticationError::handleTaken))
        setHandleState(ProfileFieldState::conflicted(handle), kProblemShownFor);
    else if (is(failure, AuthenticationError::handleReserved))
        setHandleState(ProfileFieldState::reserved(), kProblemShownFor);
    else
        setHandleState(ProfileFieldState::failed(kHandleSaveFailedText), kProblemShownFor);
}

// The draft is normalised before the comparison, so one that differs from the current handle only
// in form counts as no edit and shows no `reverted` notice.
void AuthenticationCoordinator::revertHandle(const QString &draft)
{
    cancelTask(m_handleCheckTask);
    const std::optional<UserSummary> user = m_state.user();
    if (!user || HandleFormat::normalise(draft) == user->handle)
        setHandleState(ProfileFieldState::idle());
    else
        setHandleState(ProfileFieldState::reverted(user->handle), kProblemShownFor);
}

QCoro::Task<void> AuthenticationCoordinator::commitDisplayName(QString draft)
{
    const std::optional<UserSummary> user = m_state.user();
    if (!user)
        co_return;
    const QString name = draft.trimmed();
    // An empty name is treated as no change. With "Ana" held, both "  Ana  " and a draft of spaces
    // return to `idle` without a request.
    if (name.isEmpty() || name == user->displayName) {
        setDisplayNameState(ProfileFieldState::idle());
        co_return;
    }
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    setDisplayNameState(ProfileFieldState::saving());
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString token = co_await std::move(fetching);
        if (!self || m_generation != generation)
            co_return;
        QCoro::Task<UserSummary> saving = service->updateProfile(std::nullopt, name, token);
        const UserSummary saved = co_await std::move(saving);
        // The same conditions as for the handle: the wait may have outlived the coordinator, the
        // session or the credentials that adopt() needs.
        if (!self || m_generation != generation || !m_credentials)
            co_return;
        adopt(saved);
        setDisplayNameState(ProfileFieldState::saved(), kSavedShownFor);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isCancellation(failure) || m_generation != generation)
        co_return;
    setDisplayNameState(ProfileFieldState::failed(kNameSaveFailedText), kProblemShownFor);
}

void AuthenticationCoordinator::revertDisplayName()
{
    cancelTask(m_displayNameStatusTask);
    setDisplayNameState(ProfileFieldState::idle());
}

void AuthenticationCoordinator::setHandleState(ProfileFieldState state, Duration clearingAfter)
{
    // Stopping the earlier timer gives a repeated state its full time. If the same 4-second state
    // is set at 0 s and again at 3 s, it stays until 7 s; the first timer would otherwise clear it
    // at 4 s.
    cancelTask(m_handleStatusTask);
    setHandleState(state);
    const CancelToken task;
    m_handleStatusTask = task;
    QPointer<AuthenticationCoordinator> self(this);
    // The returned task is not awaited: a QCoro coroutine starts at once and runs on by itself, so
    // the setter returns immediately.
    clearLater(m_clock, clearingAfter, task, [self, state] {
        // The untimed setter is also called directly without stopping this timer. If `reverted`
        // gives way to `idle` or `saving` before the time is up, the comparison fails and the
        // newer state stays.
        if (self && self->m_handleState == state)
            self->setHandleState(ProfileFieldState::idle());
    });
}

void AuthenticationCoordinator::setDisplayNameState(ProfileFieldState state, Duration clearingAfter)
{
    // The name field has its own timer slot, so a status on one field doesn't shorten or extend
    // the one shown on the other.
    cancelTask(m_displayNameStatusTask);
    setDisplayNameState(state);
    const CancelToken task;
    m_displayNameStatusTask = task;
    QPointer<AuthenticationCoordinator> self(this);
    clearLater(m_clock, clearingAfter, task, [self, state] {
        if (self && self->m_displayNameState == state)
            self->setDisplayNameState(ProfileFieldState::idle());
    });
}

} // namespace scryline
