// Web sign-in, linking and re-authentication; the provider list, unlinking and account
// deletion.

#include "account/AuthenticationCoordinator.h"

#include "account/AuthenticationFailures.h"
#include "account/PKCE.h"
#include "account/SignInCallback.h"

#include <QPointer>

#include <algorithm>

namespace scryline {

using namespace AuthenticationFailures;

namespace {

const QString kDeletionRetryText =
    QStringLiteral("Your identity is confirmed, but deletion could not finish. Retry before the confirmation expires.");
const QString kDeletionFailedText =
    QStringLiteral("Scryline could not finish secure account deletion. Please try again.");

bool contains(const std::vector<AuthProvider> &providers, AuthProvider provider)
{
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
}

} // namespace

// MARK: Web sign-in

QCoro::Task<void> AuthenticationCoordinator::signIn(AuthProvider provider)
{
    if (m_webSignInRun || !contains(m_providerAvailability.providers(), provider))
        co_return;
    QCoro::Task<void> run = authorize(provider, AuthIntent::signIn);
    co_await std::move(run);
}

QCoro::Task<void> AuthenticationCoordinator::link(AuthProvider provider)
{
    if (m_webSignInRun || !contains(m_providerAvailability.providers(), provider))
        co_return;
    QCoro::Task<void> run = authorize(provider, AuthIntent::link);
    co_await std::move(run);
}

void AuthenticationCoordinator::cancelWebSignIn()
{
    if (!m_webSignInRun)
        return;
    const WebSignInRun run = *m_webSignInRun;
    setWebSignInRun(std::nullopt);
    // The held session shows at once: a request of the run still on its way can take
    // as long as the service lets it, and the user has already moved on.
    if (m_credentials)
        setState(AuthenticationState::signedIn(m_credentials->user), run.hold);
    else
        setState(AuthenticationState::signedOut(), run.hold);
    run.givenUp.cancel();
    if (run.inBrowser)
        m_webAuthenticator->cancel();
}

QCoro::Task<void> AuthenticationCoordinator::authorize(AuthProvider provider, AuthIntent intent)
{
    QPointer<AuthenticationCoordinator> self(this);
    // The session this run belongs to; the run's own end of it (after a deletion) moves
    // it along, any other end leaves the run without a say.
    quint64 startGeneration = m_generation;
    // Held until the browser has answered, until the user gives the run up, or until
    // the session ends: the completion and a deletion that follow the browser never
    // block the next sign-in, and are not given up.
    const quint64 browserRun = ++m_webSignInRuns;
    const CancelToken givenUp;
    setWebSignInRun(WebSignInRun{browserRun, 0, givenUp, false});
    const auto browserDone = [this, browserRun] {
        if (m_webSignInRun && m_webSignInRun->id == browserRun)
            setWebSignInRun(std::nullopt);
    };
    // A token fetch that fails other than by cancellation may have ended the session
    // itself (its refresh token expired or was refused): that end is this run's own,
    // and its failure is still what the user reads.
    const auto ownTokenFetchFailed = [this, &startGeneration] {
        if (!isCancellation(std::current_exception()))
            startGeneration = m_generation;
    };
    // The state is this run's until it ends: what other work publishes meanwhile, and
    // this run's own token fetch, leaves `authorizing` in place.
    const StateHold hold = holdState(AuthenticationState::authorizing(provider));
    if (m_webSignInRun && m_webSignInRun->id == browserRun)
        m_webSignInRun->hold = hold;

    std::exception_ptr failure;
    try {
        const QString verifier = PKCE::makeVerifier();
        std::optional<QString> accessToken;
        if (intent != AuthIntent::signIn) {
            QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
            try {
                accessToken = co_await std::move(fetching);
            } catch (...) {
                ownTokenFetchFailed();
                throw;
            }
            if (!self || givenUp.isCancelled())
                co_return;
        }

        std::shared_ptr<AuthServing> service = m_service;
        QCoro::Task<AuthTransaction> opening =
            service->createTransaction(provider, intent, PKCE::challenge(verifier), accessToken, givenUp);
        const AuthTransaction transaction = co_await std::move(opening);
        if (!self || givenUp.isCancelled())
            co_return;
        if (m_generation != startGeneration)
            throw CancellationError{};

        std::shared_ptr<WebAuthenticating> browser = m_webAuthenticator;
        if (m_webSignInRun && m_webSignInRun->id == browserRun)
            m_webSignInRun->inBrowser = true;
        QCoro::Task<QString> signingIn =
            browser->authenticate(transaction.authorizationURL, transaction.transactionID);
        const QString callback = co_await std::move(signingIn);
        // A callback that came after the user gave up is dropped with the run.
        if (!self || givenUp.isCancelled())
            co_return;
        browserDone();
        if (m_generation != startGeneration)
            throw CancellationError{};

        const QString handoffCode = SignInCallback::handoffCode(callback, transaction.transactionID);
        const std::optional<DeviceRegistration> device = deviceRegistration();
        QCoro::Task<AuthCompletion> completing =
            service->complete(transaction.transactionID, handoffCode, verifier, intent, device);
        const AuthCompletion completion = co_await std::move(completing);
        if (!self)
            co_return;
        if (m_generation != startGeneration)
            throw CancellationError{};

        if (const auto *session = std::get_if<AuthCredentials>(&completion)) {
            // The access token stays in memory; only what a restart needs is stored.
            const StoredSession record{session->refreshToken, session->refreshExpiresAt, std::nullopt};
            m_credentialStore->save(record);
            m_credentials = *session;
            m_storedSession = record;
            setState(AuthenticationState::signedIn(session->user), hold);
            setErrorMessage(std::nullopt);
            co_return;
        }
        if (const auto *required = std::get_if<DeviceTakeoverRequired>(&completion)) {
            if (!(required->expiresAt > m_clock.currentDateTime()))
                throw AuthenticationError(AuthenticationError::invalidResponse);
            if (intent != AuthIntent::signIn)
                throw AuthenticationError(AuthenticationError::deviceTakeoverRequired);
            enterTakeover(*required, provider, startGeneration);
            co_return;
        }

        const DeleteReauthentication proof = std::get<DeleteReauthentication>(completion);
        if (!(proof.expiresAt > m_clock.currentDateTime()))
            throw AuthenticationError(AuthenticationError::invalidResponse);
        m_pendingDeletionProof = proof;
        setDeletionRetryAvailable(true);
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        QString token;
        try {
            token = co_await std::move(fetching);
        } catch (...) {
            ownTokenFetchFailed();
            throw;
        }
        if (!self)
            co_return;
        if (m_generation != startGeneration)
            throw CancellationError{};
        QCoro::Task<void> deleting = service->deleteAccount(token, proof.reauthProof);
        co_await std::move(deleting);
        if (!self)
            co_return;
        // A session that ended meanwhile has already been cleared here, and one begun
        // since must survive.
        if (m_generation != startGeneration)
            co_return;
        m_pendingDeletionProof.reset();
        setDeletionRetryAvailable(false);
        setErrorMessage(std::nullopt);
        try {
            clearLocalSession();
        } catch (...) {
            // This run ended the session itself: the keyring's refusal is its to report.
            startGeneration = m_generation;
            throw;
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Given up: the state was restored then, and nothing the run met since is shown.
    if (!self || givenUp.isCancelled())
        co_return;
    browserDone();
    const bool stopped = isCancellation(failure) || is(failure, AuthenticationError::cancelled);
    // The session this run began in has ended meanwhile: what is shown now belongs to
    // the end itself or to newer work. A browser step ended by that end resumes inside
    // it, while the credentials are still held, so even a quiet `signedIn` from here
    // would be wrong. Only a deletion that failed still says so, unless a newer login
    // waits: ending as quietly as a deletion that succeeded would read as done.
    if (m_generation != startGeneration && (intent != AuthIntent::deleteReauth || stopped || loginHoldsState()))
        co_return;

    if (stopped) {
        if (m_credentials)
            setState(AuthenticationState::signedIn(m_credentials->user), hold);
        else
            setState(AuthenticationState::signedOut(), hold);
        co_return;
    }
    if (intent == AuthIntent::deleteReauth) {
        const bool proofUsable =
            m_pendingDeletionProof && m_pendingDeletionProof->expiresAt > m_clock.currentDateTime();
        const QString text = proofUsable ? kDeletionRetryText : kDeletionFailedText;
        setErrorMessage(text);
        if (m_credentials)
            setState(AuthenticationState::signedIn(m_credentials->user), hold);
        else
            setState(AuthenticationState::failed(text), hold);
        co_return;
    }
    const QString text = userFacingText(failure);
    if (m_credentials) {
        setErrorMessage(text);
        setState(AuthenticationState::signedIn(m_credentials->user), hold);
    } else {
        setState(AuthenticationState::failed(text), hold);
    }
}

// MARK: Providers, unlinking, deletion

QCoro::Task<void> AuthenticationCoordinator::loadProviders(bool force, CancelToken token)
{
    if (!force && m_providerAvailability.kind() == ProviderAvailability::Case::available)
        co_return;
    QPointer<AuthenticationCoordinator> self(this);
    setProviderAvailability(ProviderAvailability::loading());
    std::shared_ptr<AuthServing> service = m_service;
    try {
        QCoro::Task<std::vector<AuthProvider>> asking = service->providers(token);
        const std::vector<AuthProvider> offered = co_await std::move(asking);
        if (!self)
            co_return;
        // Always in the one order of the application, whatever the service's order.
        std::vector<AuthProvider> available;
        for (AuthProvider provider : {AuthProvider::google, AuthProvider::facebook, AuthProvider::github}) {
            if (contains(offered, provider))
                available.push_back(provider);
        }
        setProviderAvailability(ProviderAvailability::available(std::move(available)));
    } catch (...) {
        // A cancelled load too: the list is not known, and `unavailable` is what a
        // later load without `force` asks for again.
        if (self)
            setProviderAvailability(ProviderAvailability::unavailable());
    }
}

QCoro::Task<void> AuthenticationCoordinator::unlink(AuthProvider provider)
{
    if (!m_credentials || !contains(m_credentials->user.linkedProviders, provider))
        co_return;
    if (m_credentials->user.linkedProviders.size() < 2)
        co_return;
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString token = co_await std::move(fetching);
        if (!self || m_generation != generation)
            co_return;
        QCoro::Task<UserSummary> unlinking = service->unlink(provider, token);
        const UserSummary user = co_await std::move(unlinking);
        if (!self || m_generation != generation || !m_credentials)
            co_return;
        adopt(user);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isCancellation(failure))
        co_return;
    // Shown even when the session ended meanwhile: the user asked for this unlink.
    setErrorMessage(userFacingText(failure));
    showHeldUser();
}

QCoro::Task<void> AuthenticationCoordinator::deleteAccount(AuthProvider provider)
{
    if (m_webSignInRun || !m_credentials || !contains(m_credentials->user.linkedProviders, provider))
        co_return;
    if (!contains(m_providerAvailability.providers(), provider))
        co_return;
    QCoro::Task<void> run = authorize(provider, AuthIntent::deleteReauth);
    co_await std::move(run);
}

QCoro::Task<void> AuthenticationCoordinator::retryAccountDeletion()
{
    if (!m_pendingDeletionProof || !(m_pendingDeletionProof->expiresAt > m_clock.currentDateTime())) {
        m_pendingDeletionProof.reset();
        setDeletionRetryAvailable(false);
        co_return;
    }
    QPointer<AuthenticationCoordinator> self(this);
    const quint64 generation = m_generation;
    const DeleteReauthentication proof = *m_pendingDeletionProof;
    std::shared_ptr<AuthServing> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = validAccessToken(defaultMinimumValidity);
        const QString token = co_await std::move(fetching);
        if (!self)
            co_return;
        QCoro::Task<void> deleting = service->deleteAccount(token, proof.reauthProof);
        co_await std::move(deleting);
        if (!self)
            co_return;
        // A late success must not end a session that began after this one ended.
        if (m_generation != generation)
            co_return;
        m_pendingDeletionProof.reset();
        setDeletionRetryAvailable(false);
        setErrorMessage(std::nullopt);
        try {
            clearLocalSession();
        } catch (...) {
            // The account is gone; a record left in the keyring can no longer be used.
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (m_pendingDeletionProof && m_pendingDeletionProof->expiresAt > m_clock.currentDateTime() && m_credentials) {
        setDeletionRetryAvailable(true);
        setErrorMessage(kDeletionRetryText);
        showHeldUser();
        co_return;
    }
    // The session ended while the request ran, taking the proof with it: the failure is
    // still said, as for the first attempt, unless a newer login waits.
    if (m_generation != generation && !isCancellation(failure) && !loginHoldsState()) {
        setErrorMessage(kDeletionFailedText);
        if (m_credentials)
            showHeldUser();
        else
            setState(AuthenticationState::failed(kDeletionFailedText));
    }
}

} // namespace scryline
