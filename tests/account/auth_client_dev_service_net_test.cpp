// The account client against the development service: the roads the coordinator
// takes (sign-in with PKCE, takeover and eviction, refresh, linking, the handle
// editor, deletion) work end to end, and the refusals come back as the errors the
// coordinator acts on.

#include "account/AuthClient.h"
#include "account/HandleAvailability.h"

#include "account/PKCE.h"
#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "support/Async.h"

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

namespace scryline {
namespace {

using test::runTask;
using Case = AuthenticationError::Case;

// The kind is laptop whatever the name says, so the desk computer registers as a laptop too. Two
// registrations differ only in identifier and name.
DeviceRegistration device(const QString &identifier, const QString &name)
{
    return {identifier, name, DeviceKind::laptop, QStringLiteral("Debian GNU/Linux 12")};
}

// Runs the call and turns its AuthenticationError into the case it carries, so that a refusal can
// be compared in one line. An exception of another type passes through and fails the test.
Case errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AuthenticationError &error) {
        return error.errorCase();
    }
    // Reached only when the call succeeded. The failure is recorded here; the returned case merely
    // fills the result, and no test in this file expects invalidCallback.
    ADD_FAILURE() << "expected an AuthenticationError";
    return Case::invalidCallback;
}

// The address is taken by value, so it lives in the coroutine as long as the download does. The
// manager is only referenced and must outlive the task.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager &manager, QUrl url)
{
    // Held across the wait and deleted when the coroutine ends, after the body has been read.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    co_await reply.get();
    co_return reply->readAll();
}

// Each test gets its own server, account service and client, so no account, session or handle
// carries over from one test to the next.
class DevelopmentAccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: the account service and the client are both built from the address of
        // the listening server. A failure here keeps the test body from running.
        ASSERT_TRUE(server.listen());
        accounts = std::make_unique<test::FakeAccountService>(server.baseURL());
        server.setHandler([this](const test::FakeHttpServer::Request &request) { return accounts->respond(request); });
        client = std::make_unique<AuthClient>(server.baseURL());
    }

    // What the browser does: open the sign-in page and follow one of its links to the
    // application's callback address.
    QUrl callbackFrom(const AuthTransaction &transaction, const QString &choice)
    {
        // A network manager of its own, as the browser shares neither connections nor cookies with
        // the client.
        QNetworkAccessManager browser;
        const QString page = QString::fromUtf8(runTask(fetch(browser, transaction.authorizationURL)));
        // The choice is matched directly after the opening tag, so it selects the link by the
        // start of its text. It becomes part of the pattern and must hold no special characters.
        const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">") + choice);
        const QRegularExpressionMatch match = link.match(page);
        EXPECT_TRUE(match.hasMatch()) << page.toStdString();
        // HTML writes the separator of query items as an entity. Left as it is, "a=1&amp;b=2"
        // would give a second item named "amp;b", and the handoff code would not be found under
        // its name.
        return QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    }

    // Walks the whole sign-in: open a transaction with the challenge, follow the Continue link,
    // then exchange the handoff code together with the verifier. A refusal at either client call
    // leaves as an exception, which errorOf can catch. Linking and deletion pass the access token
    // of the running session; a plain sign-in passes none.
    AuthCompletion signIn(AuthProvider provider, AuthIntent intent, std::optional<DeviceRegistration> registration,
        std::optional<QString> accessToken = std::nullopt)
    {
        // The verifier stays here until the last step. The first step sends only the challenge
        // derived from it, so the service can check that the same party finishes the transaction.
        const QString verifier = PKCE::makeVerifier();
        const AuthTransaction transaction =
            runTask(client->createTransaction(provider, intent, PKCE::challenge(verifier), accessToken));
        const QUrl callback = callbackFrom(transaction, QStringLiteral("Continue"));
        const QUrlQuery query(callback);
        EXPECT_EQ(callback.scheme(), QStringLiteral("com.vellmar.scryline.oauth"));
        // The callback names the transaction it answers, which is how a late or unrelated callback
        // can be told apart.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("transaction_id")), transaction.transactionID);
        return runTask(client->complete(transaction.transactionID, query.queryItemValue(QStringLiteral("handoff_code")),
            verifier, intent, std::move(registration)));
    }

    // For tests that just need a session. The expectation is not fatal, because a fatal assertion
    // cannot stand in a function with a result; if the completion is a takeover instead, std::get
    // throws and ends the test.
    AuthCredentials signedIn(const DeviceRegistration &registration, AuthProvider provider = AuthProvider::github)
    {
        const AuthCompletion completion = signIn(provider, AuthIntent::signIn, registration);
        EXPECT_TRUE(std::holds_alternative<AuthCredentials>(completion));
        return std::get<AuthCredentials>(completion);
    }

    test::FakeHttpServer server;
    std::unique_ptr<test::FakeAccountService> accounts;
    std::unique_ptr<AuthClient> client;
    // Two identifiers stand for two computers of the same account; the service tells them apart by
    // these, as the tests below compare them with the listed device IDs.
    const DeviceRegistration laptop = device(QStringLiteral("0123456789abcdef0001"), QStringLiteral("Laptop"));
    const DeviceRegistration desk = device(QStringLiteral("0123456789abcdef0002"), QStringLiteral("Desk"));
};

// Follows one session through its life: sign-in, reading the profile and devices, a token refresh
// and its repetition, then the end by revocation.
TEST_F(DevelopmentAccountServiceTest, SignInRefreshAndSignOut)
{
    EXPECT_EQ(runTask(client->providers()),
        (std::vector<AuthProvider>{AuthProvider::google, AuthProvider::facebook, AuthProvider::github}));
    const AuthCredentials session = signedIn(laptop);
    // Only the provider used for the sign-in is linked, although the service offers three.
    EXPECT_EQ(session.user.linkedProviders, std::vector<AuthProvider>{AuthProvider::github});
    EXPECT_EQ(runTask(client->me(session.accessToken)), session.user);
    const LinkedDeviceList devices = runTask(client->devices(session.accessToken));
    ASSERT_EQ(devices.devices.size(), 1u);
    EXPECT_EQ(devices.devices.front().deviceID, laptop.identifier);
    EXPECT_TRUE(devices.devices.front().isCurrent);

    // A refresh tried again with the same operation gets the same token set.
    const QUuid operation = QUuid::createUuid();
    // The operation identifier is what makes a refresh repeatable. If the answer gets lost, the
    // client can ask again with the same pair and still receive the new tokens.
    const AuthCredentials refreshed = runTask(client->refresh(session.refreshToken, operation));
    EXPECT_NE(refreshed.accessToken, session.accessToken);
    EXPECT_EQ(runTask(client->refresh(session.refreshToken, operation)), refreshed);
    // With a new operation the old refresh token counts as spent, so the same call is now refused.
    EXPECT_EQ(errorOf([&] { runTask(client->refresh(session.refreshToken, QUuid::createUuid())); }), Case::expiredSession);

    // Revocation is given the refresh token, yet the access token issued along with it stops
    // working too.
    runTask(client->revoke(refreshed.refreshToken));
    EXPECT_EQ(errorOf([&] { runTask(client->me(refreshed.accessToken)); }), Case::expiredSession);
}

TEST_F(DevelopmentAccountServiceTest, SignInRefusals)
{
    // A wrong verifier proves nothing.
    const AuthTransaction transaction = runTask(
        client->createTransaction(AuthProvider::google, AuthIntent::signIn, PKCE::challenge(PKCE::makeVerifier()), std::nullopt));
    // The verifier behind this challenge was thrown away when the transaction was opened, so the
    // freshly made one below cannot match it.
    const QUrlQuery query(callbackFrom(transaction, QStringLiteral("Continue")));
    // A wrong verifier has no case of its own; the caller sees the general unavailable.
    EXPECT_EQ(errorOf([&] {
        runTask(client->complete(transaction.transactionID, query.queryItemValue(QStringLiteral("handoff_code")),
            PKCE::makeVerifier(), AuthIntent::signIn, laptop));
    }),
        Case::unavailable);
    // Signing in needs this computer's registration.
    EXPECT_EQ(errorOf([&] { signIn(AuthProvider::google, AuthIntent::signIn, std::nullopt); }), Case::deviceRequired);
    // The cancel link ends the sign-in with an error code instead of a handoff code.
    const AuthTransaction another = runTask(
        client->createTransaction(AuthProvider::google, AuthIntent::signIn, PKCE::challenge(PKCE::makeVerifier()), std::nullopt));
    const QUrlQuery cancelled(callbackFrom(another, QStringLiteral("Cancel")));
    EXPECT_EQ(cancelled.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
    // Without a handoff code there is nothing to complete the transaction with.
    EXPECT_FALSE(cancelled.hasQueryItem(QStringLiteral("handoff_code")));
    // Linking needs a session.
    EXPECT_EQ(errorOf([&] {
        // The made-up token is refused as soon as the transaction is opened, before any sign-in
        // page is involved.
        runTask(client->createTransaction(AuthProvider::google, AuthIntent::link, PKCE::challenge(PKCE::makeVerifier()),
            QStringLiteral("nobody")));
    }),
        Case::expiredSession);
}

// One computer holds the account at a time. A second one has to take it over with a ticket, after
// which the tokens of the first are worth nothing.
TEST_F(DevelopmentAccountServiceTest, SecondComputerTakesOverAndTheFirstIsEvicted)
{
    const AuthCredentials first = signedIn(laptop);
    // The need for a takeover comes back as one of the alternatives of a completion, not as an
    // exception, because the caller needs the ticket and the name of the other computer to go on.
    const AuthCompletion offered = signIn(AuthProvider::github, AuthIntent::signIn, desk);
    ASSERT_TRUE(std::holds_alternative<DeviceTakeoverRequired>(offered));
    const DeviceTakeoverRequired demand = std::get<DeviceTakeoverRequired>(offered);
    EXPECT_EQ(demand.currentDevice.name, QStringLiteral("Laptop"));
    EXPECT_EQ(demand.currentDevice.kind, DeviceKind::laptop);

    // A forged ticket is refused without harm to the real one, which still works on the next line.
    EXPECT_EQ(errorOf([&] { runTask(client->takeover(QStringLiteral("forged"), desk)); }), Case::expiredSession);
    const AuthCredentials second = runTask(client->takeover(demand.takeoverTicket, desk));
    // The same account as before, recognised by the handle that the service gives its user.
    EXPECT_EQ(second.user.handle, QStringLiteral("dev"));
    const LinkedDeviceList devices = runTask(client->devices(second.accessToken));
    // The evicted computer stays in the list; it merely stops being the current one. The loop
    // checks both entries, so exactly the desk is marked.
    ASSERT_EQ(devices.devices.size(), 2u);
    for (const LinkedDevice &entry : devices.devices)
        EXPECT_EQ(entry.isCurrent, entry.deviceID == desk.identifier);

    // The first computer learns of its eviction where the call maps that code, and
    // sees an ended session elsewhere.
    EXPECT_EQ(errorOf([&] { runTask(client->devices(first.accessToken)); }), Case::deviceEvicted);
    EXPECT_EQ(errorOf([&] { runTask(client->me(first.accessToken)); }), Case::expiredSession);
    EXPECT_EQ(errorOf([&] { runTask(client->refresh(first.refreshToken, QUuid::createUuid())); }), Case::expiredSession);
}

// Adds a second login to an account and then removes the first. The order matters: the same
// removal is refused while it is the only login.
TEST_F(DevelopmentAccountServiceTest, LinkingAndUnlinkingLogins)
{
    const AuthCredentials session = signedIn(laptop, AuthProvider::github);
    // Without its only login the account could no longer be entered.
    EXPECT_EQ(errorOf([&] { runTask(client->unlink(AuthProvider::github, session.accessToken)); }), Case::lastIdentity);
    // Linking works on the running session, so it needs the access token but no registration. It
    // completes with credentials, and the later calls use the token from them.
    const AuthCompletion linked = signIn(AuthProvider::google, AuthIntent::link, std::nullopt, session.accessToken);
    ASSERT_TRUE(std::holds_alternative<AuthCredentials>(linked));
    const QString token = std::get<AuthCredentials>(linked).accessToken;
    EXPECT_EQ(std::get<AuthCredentials>(linked).user.linkedProviders,
        (std::vector<AuthProvider>{AuthProvider::github, AuthProvider::google}));
    // The second attempt for the same provider fails, even with the up-to-date token.
    EXPECT_EQ(errorOf([&] { signIn(AuthProvider::google, AuthIntent::link, std::nullopt, token); }),
        Case::providerAlreadyLinked);
    // The removal refused above now succeeds, since the other login remains.
    EXPECT_EQ(runTask(client->unlink(AuthProvider::github, token)).linkedProviders,
        std::vector<AuthProvider>{AuthProvider::google});
}

// A handle is first judged locally against a downloaded filter, and the service has the last word.
// The test goes through both and ends with a profile update.
TEST_F(DevelopmentAccountServiceTest, HandleEditingAgainstTheFilterAndTheService)
{
    const QString token = signedIn(laptop).accessToken;
    // No version is held yet, so the service has to send the whole document.
    const HandleFilterOutcome first = runTask(client->handleFilter(std::nullopt, token));
    ASSERT_EQ(first.kind(), HandleFilterOutcome::Case::payload);
    HandleAvailabilityChecker checker;
    checker.adopt(first);
    ASSERT_TRUE(checker.hasSnapshot());
    // A hit in the filter proves nothing final, as a free handle can hit it too; hence the verdict
    // asks for a server check. The upper-case spelling shows that letter case does not hide a
    // taken handle.
    for (const QString &taken : test::FakeAccountService::takenHandles)
        EXPECT_EQ(checker.verdict(taken.toUpper(), QStringLiteral("dev")), HandleLocalVerdict::needsServerCheck);
    // A handle that misses the filter is known to be free of the names in it, so it is called
    // available at once.
    EXPECT_EQ(checker.verdict(QStringLiteral("ada.lovelace.dev"), QStringLiteral("dev")), HandleLocalVerdict::available);
    // Sending the held version back spares the download while the filter is still the same.
    EXPECT_EQ(runTask(client->handleFilter(checker.snapshotVersion(), token)), HandleFilterOutcome::unchanged());

    EXPECT_FALSE(runTask(client->handleAvailability(QStringLiteral("grace"), token)).available);
    // Reserved is told apart from taken, as the update below also answers the two with different
    // errors.
    EXPECT_TRUE(runTask(client->handleAvailability(QStringLiteral("support"), token)).isReserved());
    EXPECT_TRUE(runTask(client->handleAvailability(QStringLiteral("ada.l"), token)).available);

    // The capital letter does not get around the taken handle "grace".
    EXPECT_EQ(errorOf([&] { runTask(client->updateProfile(QStringLiteral("Grace"), std::nullopt, token)); }),
        Case::handleTaken);
    EXPECT_EQ(errorOf([&] { runTask(client->updateProfile(QStringLiteral("admin"), std::nullopt, token)); }),
        Case::handleReserved);
    // The refused updates changed nothing that stands in the way of this one. Handle and display
    // name are set together in one call.
    const UserSummary renamed = runTask(client->updateProfile(QStringLiteral("ada.l"), QStringLiteral("Ada"), token));
    EXPECT_EQ(renamed.handle, QStringLiteral("ada.l"));
    EXPECT_EQ(renamed.displayName, QStringLiteral("Ada"));
}

// An access token alone does not delete an account: the call also wants a proof obtained by
// signing in again with a login of that account.
TEST_F(DevelopmentAccountServiceTest, DeletionNeedsAFreshSignIn)
{
    const AuthCredentials session = signedIn(laptop);
    // The made-up proof is refused and the session survives, since the next step still uses its
    // token.
    EXPECT_EQ(errorOf([&] { runTask(client->deleteAccount(session.accessToken, QStringLiteral("made-up"))); }),
        Case::unavailable);
    // The running session's token ties the new sign-in to the account to be deleted. The
    // completion then holds a proof instead of credentials.
    const AuthCompletion proven = signIn(AuthProvider::github, AuthIntent::deleteReauth, laptop, session.accessToken);
    ASSERT_TRUE(std::holds_alternative<DeleteReauthentication>(proven));
    runTask(client->deleteAccount(session.accessToken, std::get<DeleteReauthentication>(proven).reauthProof));
    // The session ends together with the account.
    EXPECT_EQ(errorOf([&] { runTask(client->me(session.accessToken)); }), Case::expiredSession);
    // Proving with a login that the account does not have fails as a different account.
    const AuthCredentials again = signedIn(laptop, AuthProvider::google);
    // This account was entered with one provider only, so a sign-in through another one cannot
    // prove that its owner is present.
    EXPECT_EQ(errorOf([&] { signIn(AuthProvider::facebook, AuthIntent::deleteReauth, std::nullopt, again.accessToken); }),
        Case::reauthenticationFailed);
}

} // namespace
} // namespace scryline
