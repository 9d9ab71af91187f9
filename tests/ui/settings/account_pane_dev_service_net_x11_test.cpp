// The Account pane against the development service, on a private X server with a
// window manager: sign-in through a stand-in browser, the handle's taken, reserved
// and saved outcomes, linking and unlinking, the devices and the takeover on a
// second computer. Screenshots of each state, light and dark, are kept beside the
// test program for a look by eye.

#include "account/AuthClient.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/AccountPane.h"
#include "ui/settings/AccountPaneViews.h"
#include "ui/settings/InlineEditField.h"

#include "ui/kit/DeviceRows.h"
#include "ui/kit/KitButtons.h"

#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "support/Async.h"
#include "support/FakeAnnouncer.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeDeviceIdentity.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace scryline;
using test::spinUntil;

namespace {

// Runs one scenario in a second process: the test starts a private display and runs itself again
// with this variable set, and that run does the checking. There, a fake HTTP server answers for
// the account service, and two computers share one client to it, while each has its own credential
// store, identity and coordinator. The steps depend on their order, as all of them act on one
// account: the handle and the Google login left by the first computer are what the second one
// needs.
constexpr char childRole[] = "SCRYLINE_ACCOUNT_PANE_CHILD";

// The user's browser: opens the sign-in page and follows its "Continue" link.
class StandInBrowser final : public WebAuthenticating {
public:
    // The link's target is handed back, not opened: it is the callback address the sign-in waits
    // for. The URL comes by value because the coroutine suspends below, and the reply is declared
    // after its manager so that it is destroyed first.
    QCoro::Task<QString> authenticate(QUrl authorizationURL, QString) override
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(authorizationURL)));
        co_await reply.get();
        const QString html = QString::fromUtf8(reply->readAll());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("<a href=\"([^\"]+)\">Continue")).match(html);
        // A page without the link, an empty one included, ends the sign-in with an error instead
        // of an empty callback.
        if (!match.hasMatch())
            throw AuthenticationError(AuthenticationError::invalidCallback);
        // In HTML an address writes its ampersands escaped: "?a=1&amp;b=2" has to become
        // "?a=1&b=2" before its parameters can be read.
        co_return match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
};

// One computer: its keyring record, identity and coordinator, and the Account tab
// in a window of its own.
struct Computer {
    Computer(std::shared_ptr<AuthServing> service, const QString &identifier, const QString &name)
    {
        // Filled in before the coordinator is made, so it can never see the fake's defaults. The
        // identifier later turns up in the device row's object name, the name in the other
        // computer's takeover text.
        identity->value->identifier = identifier;
        identity->value->name = name;
        coordinator = std::make_unique<AuthenticationCoordinator>(service, store, std::make_shared<StandInBrowser>(),
                                                                  identity, nullptr, Clock::system(), true);
        window = std::make_unique<WindowBackground>();
        window->setWindowTitle(QStringLiteral("Scryline — Account (%1)").arg(name));
        window->resize(680, 820);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(28, 24, 28, 24);
        pane = new AccountPane(*coordinator, announcer, Clock::system());
        // The layout gives the pane to the window, which deletes it; the raw member only points at
        // it.
        layout->addWidget(pane);
    }

    void show()
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // Waits at most three seconds, and the outcome is not checked here.
        spinUntil([this] { return window->isActiveWindow(); }, 3000);
    }

    template <typename T = QWidget>
    T *find(const QString &identifier) const
    {
        // Searches the pane as it is now and gives null when nothing of that name and type is
        // there. The waits below rely on this to notice a new view, so look a widget up again
        // after a change of state.
        return pane->findChild<T *>(identifier);
    }

    // Null unless the pane shows its signed-in view; callers use the result unchecked, so wait for
    // the sign-in first.
    AccountSignedInView *signedIn() const { return dynamic_cast<AccountSignedInView *>(pane->stateView()); }

    std::shared_ptr<test::FakeCredentialStore> store = std::make_shared<test::FakeCredentialStore>();
    std::shared_ptr<test::FakeDeviceIdentity> identity = std::make_shared<test::FakeDeviceIdentity>();
    std::unique_ptr<AuthenticationCoordinator> coordinator;
    test::FakeAnnouncer announcer;
    // Declared after the coordinator and the announcer, so that it is destroyed before them, and
    // the pane with it.
    std::unique_ptr<WindowBackground> window;
    AccountPane *pane = nullptr;
};

void settle(int milliseconds = 300)
{
    // Runs the event loop for the whole time, for layout and painting, which offer no condition to
    // wait on.
    QTest::qWait(milliseconds);
}

// The whole screen as the server shows it, in the light and in the dark look.
void screenshots(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/account-pane-screenshots");
    QDir().mkpath(folder);
    for (const ScrylineAppearance look : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        ScrylineTheme::setAppearance(look);
        settle(250);
        const QString path = QStringLiteral("%1/%2-%3.png")
                                 .arg(folder, name, look == ScrylineAppearance::dark ? QStringLiteral("dark")
                                                                                     : QStringLiteral("light"));
        // Window 0 is the whole screen, so a dialog in a window of its own is in the picture too.
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        // The parent run picks these lines out by their "screenshot:" prefix; change both
        // together.
        std::fprintf(stderr, "screenshot: %s\n", qPrintable(path));
    }
    // The look outlasts this call, so the steps that follow would otherwise go on in the dark one.
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
}

void typeHandle(Computer &computer, const QString &handle)
{
    QLineEdit *line = computer.signedIn()->profileCard()->handleField()->lineEdit();
    line->setFocus(Qt::MouseFocusReason);
    // With everything selected, the first key replaces the old handle instead of adding to it.
    line->selectAll();
    QTest::keyClicks(line, handle);
}

void checkAgainstTheDevelopmentService()
{
    test::FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    test::FakeAccountService accounts(server.baseURL());
    server.setHandler([&accounts](const test::FakeHttpServer::Request &request) { return accounts.respond(request); });
    auto service = std::make_shared<AuthClient>(server.baseURL());

    Computer laptop(service, QStringLiteral("0123456789abcdef0001"), QStringLiteral("Ada's laptop"));
    laptop.show();
    ASSERT_TRUE(spinUntil([&] { return laptop.find(QStringLiteral("loginWithGitHub")) != nullptr; }, 10000));
    screenshots(QStringLiteral("signed-out"));

    // Sign in with GitHub.
    QTest::mouseClick(laptop.find(QStringLiteral("loginWithGitHub")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->state().isSignedIn(); }, 10000));
    ASSERT_TRUE(spinUntil([&] { return laptop.find(QStringLiteral("deviceRow_0123456789abcdef0001")); }, 10000));
    EXPECT_EQ(laptop.pane->handleDraft(), QStringLiteral("dev"));
    settle();
    screenshots(QStringLiteral("signed-in"));

    // The handle: taken, reserved, then saved.
    typeHandle(laptop, QStringLiteral("grace"));
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->handleState() == ProfileFieldState::taken(); }, 5000));
    screenshots(QStringLiteral("editing-taken"));
    // Return on a taken handle does not save it: the draft goes from "grace" back to "dev".
    QTest::keyClick(laptop.signedIn()->profileCard()->handleField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->handleState().kind() == ProfileFieldState::Case::reverted; }));
    EXPECT_EQ(laptop.pane->handleDraft(), QStringLiteral("dev"));

    typeHandle(laptop, QStringLiteral("admin"));
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->handleState() == ProfileFieldState::reserved(); }, 5000));
    screenshots(QStringLiteral("editing-reserved"));
    QTest::keyClick(laptop.signedIn()->profileCard()->handleField()->lineEdit(), Qt::Key_Escape);

    typeHandle(laptop, QStringLiteral("ada.lovelace"));
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->handleState() == ProfileFieldState::available(); }, 5000));
    QTest::keyClick(laptop.signedIn()->profileCard()->handleField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return laptop.coordinator->handleState() == ProfileFieldState::saved(); }, 5000));
    EXPECT_EQ(laptop.coordinator->state().user()->handle, QStringLiteral("ada.lovelace"));
    EXPECT_EQ(laptop.pane->handleDraft(), QStringLiteral("ada.lovelace"));
    screenshots(QStringLiteral("editing-saved"));

    // Link Google, then unlink GitHub through its confirmation.
    QTest::mouseClick(laptop.find(QStringLiteral("linkGoogle")), Qt::LeftButton);
    // Google has to be linked before GitHub is unlinked: the logins go from GitHub to both to
    // Google alone, and the last one's unlink button is then disabled.
    ASSERT_TRUE(spinUntil([&] { return laptop.find(QStringLiteral("unlinkGoogle")) != nullptr; }, 10000));
    settle(); // the new signed-in view is laid out
    QTest::mouseClick(laptop.find(QStringLiteral("unlinkGitHub")), Qt::LeftButton);
    // Checked without waiting: the click itself opens the dialog and returns while it is still
    // open.
    ASSERT_TRUE(laptop.pane->unlinkDialog());
    settle();
    screenshots(QStringLiteral("unlink-confirmation"));
    laptop.pane->unlinkDialog()->findChild<QPushButton *>(QStringLiteral("unlinkConfirmGitHub"))->click();
    ASSERT_TRUE(spinUntil([&] { return laptop.find(QStringLiteral("linkGitHub")) != nullptr; }, 10000));
    EXPECT_FALSE(laptop.find<QAbstractButton>(QStringLiteral("unlinkGoogle"))->isEnabled());

    // A second computer signs in: it is offered the takeover.
    Computer desktop(service, QStringLiteral("0123456789abcdef0002"), QStringLiteral("Office desktop"));
    // Only hidden, so that the screen shows the second computer alone while the first stays signed
    // in.
    laptop.window->hide();
    desktop.show();
    ASSERT_TRUE(spinUntil([&] { return desktop.find(QStringLiteral("loginWithGoogle")) != nullptr; }, 10000));
    // GitHub is no longer linked by now, so Google is the login that leads to the same account.
    QTest::mouseClick(desktop.find(QStringLiteral("loginWithGoogle")), Qt::LeftButton);
    // Asks the pane, not the coordinator, because the next line needs the view already swapped.
    ASSERT_TRUE(spinUntil([&] { return desktop.pane->shownCase() == AuthenticationState::Case::deviceTakeover; }, 10000));
    auto *takeover = dynamic_cast<AccountTakeoverView *>(desktop.pane->stateView());
    ASSERT_TRUE(takeover);
    EXPECT_TRUE(takeover->explanation()->text().contains(QStringLiteral("Ada's laptop")));
    settle();
    screenshots(QStringLiteral("takeover"));
    QTest::mouseClick(takeover->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return desktop.coordinator->state().isSignedIn(); }, 10000));
    // This computer never typed the handle, so finding it here shows that both share the account.
    EXPECT_EQ(desktop.coordinator->state().user()->handle, QStringLiteral("ada.lovelace"));
}

} // namespace

TEST(AccountPaneDevService, SignInHandleLinksDevicesAndTakeover)
{
    // Has to come first: without this return the second run would start a server and a run of its
    // own.
    if (qEnvironmentVariableIsSet(childRole)) {
        checkAgainstTheDevelopmentService();
        return;
    }
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(1000, 900)));
    ASSERT_TRUE(server.startWindowManager());
    const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
    // The exit code means something only for a run that ended; a failed check in the second run
    // reaches this test through it.
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    std::fprintf(stderr, "%s",
                 qPrintable(run.errors.split('\n').filter(QStringLiteral("screenshot:")).join('\n') + '\n'));
}
