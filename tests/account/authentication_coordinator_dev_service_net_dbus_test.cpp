// The coordinator end to end against the development service: the browser sign-in
// hand-off over the session bus, linking, unlinking, the move of the account between
// two computers, the evicted computer, and deletion after a fresh sign-in.

#include "account/AuthClient.h"
#include "account/AuthenticationCoordinator.h"
#include "platform/BrowserWebAuthenticator.h"
#include "platform/SingleInstanceService.h"

#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "support/Async.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeDeviceIdentity.h"

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

using namespace scryline;
using test::spinUntil;

namespace {

// One computer: its own keyring record and identity, and a coordinator that signs in
// through the shared browser.
struct Computer {
    std::shared_ptr<test::FakeCredentialStore> store = std::make_shared<test::FakeCredentialStore>();
    std::shared_ptr<test::FakeDeviceIdentity> identity = std::make_shared<test::FakeDeviceIdentity>();
    std::unique_ptr<AuthenticationCoordinator> coordinator;
    int cleared = 0;
};

class CoordinatorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        accounts = std::make_unique<test::FakeAccountService>(server.baseURL());
        server.setHandler([this](const test::FakeHttpServer::Request &request) { return accounts->respond(request); });
        ASSERT_EQ(instance.startOrForward({}), SingleInstanceService::Launch::primary);
        service = std::make_shared<AuthClient>(server.baseURL());
        browser = std::make_shared<BrowserWebAuthenticator>(instance, [this](const QUrl &page, std::function<void()>) {
            // The browser opens the page on its own time, never inside this call.
            QTimer::singleShot(0, [this, page] { follow(page); });
            return true;
        });
    }

    void makeComputer(Computer &computer, const QString &identifier)
    {
        computer.identity->value->identifier = identifier;
        computer.coordinator = std::make_unique<AuthenticationCoordinator>(service, computer.store, browser,
            computer.identity, nullptr, Clock::system(), true);
        computer.coordinator->onSessionCleared = [&computer] { ++computer.cleared; };
        test::runTask(computer.coordinator->loadProviders());
    }

    // What the user does in the browser: open the sign-in page and choose a link, whose
    // address the desktop hands to a second launch, which passes it over the bus.
    QCoro::Task<void> follow(QUrl page)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        co_await reply.get();
        const QString html = QString::fromUtf8(reply->readAll());
        const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">") + choice);
        const QRegularExpressionMatch match = link.match(html);
        if (!match.hasMatch())
            co_return;
        const QString callback = match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QDBusMessage open = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstanceService::busName),
            QString::fromLatin1(SingleInstanceService::objectPath), QStringLiteral("org.freedesktop.Application"),
            QStringLiteral("Open"));
        open << QStringList{callback} << QVariantMap();
        sender.asyncCall(open);
    }

    // Runs an operation of the coordinator to its end against the real peers.
    void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto finish = [](QCoro::Task<void> inner, bool &flag) -> QCoro::Task<void> {
            co_await std::move(inner);
            flag = true;
        };
        auto running = finish(std::move(task), done);
        ASSERT_TRUE(spinUntil([&] { return done; }, 20000));
    }

    test::FakeHttpServer server;
    std::unique_ptr<test::FakeAccountService> accounts;
    SingleInstanceService instance;
    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("browser"));
    std::shared_ptr<AuthClient> service;
    std::shared_ptr<BrowserWebAuthenticator> browser;
    QString choice = QStringLiteral("Continue");
};

} // namespace

TEST_F(CoordinatorEndToEnd, SignInLinkTakeoverEvictionAndDeletion)
{
    Computer laptop;
    makeComputer(laptop, QStringLiteral("0123456789abcdef0001"));
    ASSERT_EQ(laptop.coordinator->providerAvailability().providers().size(), 3u);

    // A cancelled sign-in leaves the computer signed out, quietly.
    choice = QStringLiteral("Cancel");
    run(laptop.coordinator->signIn(AuthProvider::github));
    EXPECT_EQ(laptop.coordinator->state(), AuthenticationState::signedOut());
    EXPECT_EQ(laptop.coordinator->errorMessage(), std::nullopt);

    choice = QStringLiteral("Continue");
    run(laptop.coordinator->signIn(AuthProvider::github));
    ASSERT_TRUE(laptop.coordinator->state().isSignedIn()) << laptop.coordinator->errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(laptop.store->record);

    run(laptop.coordinator->link(AuthProvider::google));
    ASSERT_TRUE(laptop.coordinator->state().isSignedIn());
    EXPECT_EQ(laptop.coordinator->state().user()->linkedProviders,
        (std::vector<AuthProvider>{AuthProvider::github, AuthProvider::google}));
    run(laptop.coordinator->unlink(AuthProvider::google));
    EXPECT_EQ(laptop.coordinator->state().user()->linkedProviders, std::vector<AuthProvider>{AuthProvider::github});

    // The desk signs in: the account is held by the laptop, so it is offered a move.
    Computer desk;
    makeComputer(desk, QStringLiteral("0123456789abcdef0002"));
    run(desk.coordinator->signIn(AuthProvider::github));
    ASSERT_TRUE(desk.coordinator->state().takeoverContext());
    run(desk.coordinator->confirmTakeover());
    ASSERT_TRUE(desk.coordinator->state().isSignedIn());
    run(desk.coordinator->loadDevices());
    EXPECT_EQ(desk.coordinator->devicesState(), DeviceListState::loaded);

    // The laptop's requests are refused as evicted now.
    run(laptop.coordinator->loadDevices(true));
    EXPECT_EQ(laptop.coordinator->devicesState(), DeviceListState::unavailable);
    laptop.coordinator->signOutLocallyAfterEviction();
    EXPECT_EQ(laptop.coordinator->state(), AuthenticationState::signedOut());
    EXPECT_FALSE(laptop.store->record);

    // Deletion after a fresh sign-in with the account's login.
    run(desk.coordinator->deleteAccount(AuthProvider::github));
    EXPECT_EQ(desk.coordinator->state(), AuthenticationState::signedOut());
    EXPECT_EQ(desk.coordinator->errorMessage(), std::nullopt);
    EXPECT_EQ(desk.cleared, 1);
    EXPECT_FALSE(desk.store->record);
}
