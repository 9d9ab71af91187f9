/*
 * Runs the account settings pane as real widgets against a coordinator built on fakes for the
 * service, the browser, the session store and the announcer. A test seeds the coordinator with the
 * state it needs, shows a pane on it in a window, then acts through clicks, keys or direct
 * coordinator calls. It then compares what the pane shows, what the coordinator holds and which
 * calls the fakes recorded. Time is manual: a request given a latency stays unanswered until the
 * test advances the clock that far, so states between request and answer can be inspected. The
 * coordinator has to be set up before the pane is shown, and service settings that should affect
 * the loads of a newly shown pane have to be made before that too.
 */
#include "ui/settings/AccountPane.h"
#include "ui/settings/AccountPaneViews.h"
#include "ui/settings/InlineEditField.h"

#include "ui/kit/DeviceRows.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/KitTestSupport.h"

#include "support/AccountFakes.h"
#include "support/FakeAnnouncer.h"
#include "support/Async.h"
#include "support/ManualClock.h"
#include "support/StackGaps.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace scryline;
using namespace std::chrono_literals;
using test::AccountFakes;
using test::drainPostedWork;
using test::FakeAnnouncer;
using test::ManualClock;
using test::showActive;
using Op = test::FakeAuthService::Operation;
using Case = AuthenticationState::Case;

namespace {

// Used both as a seed and as an expected result: when a test queues no provider reply, the fake
// service answers with these three in this order, and tests compare the loaded list against this
// constant.
const std::vector<AuthProvider> kAll{AuthProvider::google, AuthProvider::facebook, AuthProvider::github};
// Markup that a label reading rich text would try to turn into a picture. Tests put it where a
// name from outside goes and expect the same characters back.
const QString kImage = QStringLiteral("<img src=file:///etc/passwd>");

// Makes a text that is cheap as one plain line but ten thousand rows high if a label lays it out
// as rich text, so a height limit is enough to tell the two apart.
QString bigTable()
{
    QString table = QStringLiteral("<table>");
    for (int row = 0; row < 10000; ++row)
        table += QStringLiteral("<tr><td>%1</td></tr>").arg(row);
    return table + QStringLiteral("</table>");
}

// The closing timestamp comes from the system clock, not from the fixture's ManualClock, so settle
// cannot move time relative to it. Don't use this helper where a row's text depends on how long
// ago the device was active.
LinkedDevice device(const QString &id, const QString &name, bool current)
{
    return LinkedDevice{id, name, DeviceKind::laptop, QStringLiteral("Debian 12"), current, std::nullopt,
                        QDateTime::currentDateTimeUtc()};
}

// The fixture holds one coordinator and at most one window with a pane at a time. A test that
// loops over cases reuses the same fixture, so calls, queued replies and latency carry over
// between cases unless the case clears them or installs new fakes.
class Pane : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Deleting the window deletes the pane inside it as well, while the coordinator the pane
        // was built on still exists. A null window, in a test that never called show, is fine to
        // delete.
        delete window;
        coordinator.reset();
    }

    // Signed in as the service's user with Google and GitHub linked.
    void signedIn(std::optional<std::vector<LinkedDevice>> devices = std::nullopt,
                  std::vector<AuthProvider> offered = kAll)
    {
        // Written to the service that is in the fakes at this moment, so a test that wants a new
        // FakeAuthService must install it before calling this helper. The two logins also decide
        // which providers can confirm a deletion.
        fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
        AuthenticationTestingSeeds seeds;
        seeds.credentials = fakes.credentials();
        seeds.enabledProviders = offered;
        // An absent list and an empty one mean different things: with std::nullopt the devices
        // count as not loaded and the pane requests them once shown, while an empty vector is a
        // loaded list without devices and leads to no such request.
        seeds.devices = devices;
        // With false and no credentials the coordinator starts out restoring, which other tests
        // rely on. It is the seeded credentials that make it start signed in here.
        coordinator = fakes.coordinator(false, seeds);
    }

    // Seeds no credentials, and the first argument to coordinator is true, so it starts signed
    // out. The default list makes the tiles available straight away; an empty vector stands for a
    // known list without providers, which the pane shows differently from a list still to be
    // fetched.
    void signedOut(std::optional<std::vector<AuthProvider>> offered = kAll)
    {
        AuthenticationTestingSeeds seeds;
        seeds.enabledProviders = offered;
        coordinator = fakes.coordinator(true, seeds);
    }

    // The Account tab shown in a window of its own, as the settings window shows it.
    AccountPane *show()
    {
        // Ends the previous pane together with its window, so every view, button or field pointer
        // taken before this call dangles afterwards. Calling show again is how tests imitate
        // leaving the tab and coming back.
        delete window;
        window = new QWidget;
        window->resize(640, 760);
        auto *layout = new QVBoxLayout(window);
        // Built from the coordinator by dereferencing the pointer, so signedIn, signedOut or a
        // direct assignment has to come first. Adding the pane to the layout hands its ownership
        // to the window.
        pane = new AccountPane(*coordinator, announcer, clock);
        layout->addWidget(pane);
        showActive(*window);
        // Loads that the pane starts on becoming visible are issued by the time this returns,
        // which is why tests can count provider or device requests right after show. The clock has
        // not moved, so a request with a latency is still open.
        drainPostedWork();
        return pane;
    }

    // Searches the pane's whole subtree for an object that has both this name and the type T, and
    // gives null if there is none. Hidden widgets are found too, so a non-null result does not
    // prove that something is on screen; tests check isHidden or isVisibleTo where that matters.
    template <typename T = QWidget>
    T *find(const QString &identifier) const
    {
        return pane->findChild<T *>(identifier);
    }

    // Null whenever another view is up, for example while a login waits for the browser. Fetch it
    // again after anything that may have swapped the view, because the old view's pointer is no
    // longer the current one.
    AccountSignedInView *signedInView() const { return dynamic_cast<AccountSignedInView *>(pane->stateView()); }

    // Counts on the service currently installed, so the count restarts at zero when a test
    // replaces fakes.service or clears its calls.
    size_t callsOf(Op operation) const { return fakes.service->callsOf(operation).size(); }

    // One call lets one round of delayed answers through. A request that is only made once the
    // first answer is in has its own latency, counted from then, so a chain of two requests at 2 s
    // each needs settle(2s) twice rather than settle(4s) once.
    void settle(Duration by = 0ms)
    {
        // The clock moves first so that answers falling due are released, and the drain after it
        // runs the work they post. With the default 0 ms no latency runs out, but work already
        // posted is still carried through.
        clock.advance(by);
        drainPostedWork();
    }

    // Declared ahead of the fakes because they are constructed from it: members are initialised in
    // declaration order and destroyed in reverse, so the clock also outlives them.
    ManualClock clock;
    AccountFakes fakes{clock};
    FakeAnnouncer announcer;
    std::unique_ptr<AuthenticationCoordinator> coordinator;
    // Owned by the fixture through this raw pointer. Code that deletes it outside show must set it
    // to null, since show and TearDown delete it again.
    QWidget *window = nullptr;
    // Owned by the window, not by the fixture. It points to nothing valid between the deletion of
    // the window and the next show.
    AccountPane *pane = nullptr;
};

} // namespace

// textFor depends on the state alone, so no coordinator or pane is needed. Restoring and
// refreshing share one text on purpose of this table: the user sees the same words whether the
// session is read back or its tokens are renewed.
TEST_F(Pane, ProgressTexts)
{
    const struct {
        AuthenticationState state;
        const char *text;
    } cases[] = {
        {AuthenticationState::restoring(), "Restoring your session\u2026"},
        {AuthenticationState::refreshing(), "Restoring your session\u2026"},
        {AuthenticationState::signingOut(), "Signing out securely\u2026"},
        {AuthenticationState::authorizing(AuthProvider::github), "Waiting for GitHub\u2026"},
    };
    // The narrow literals carry the ellipsis as several UTF-8 bytes, so they have to be decoded
    // with fromUtf8; fromLatin1 would turn it into separate characters and the comparison would
    // fail.
    for (const auto &c : cases)
        EXPECT_EQ(AccountProgressView::textFor(c.state), QString::fromUtf8(c.text));
}

// Goes through restoring, signed out and authorizing in turn. The first two use separate
// coordinators, each with a newly shown pane; the last is reached by a click inside the second
// pane.
TEST_F(Pane, EachStateHasItsView)
{
    coordinator = fakes.coordinator(false); // restoring
    show();
    EXPECT_EQ(pane->shownCase(), Case::restoring);
    EXPECT_TRUE(find(QStringLiteral("accountLoginProgress")));

    // The message is put in place before the pane exists, so the view has to pick up an error that
    // is already there when it is built, not just one that arrives later.
    signedOut();
    coordinator->signOutLocallyAfterEviction(); // leaves a message in signedOut
    show();
    ASSERT_TRUE(find(QStringLiteral("accountSignedOut")));
    auto *error = find<PaneText>(QStringLiteral("accountLoginError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), *coordinator->errorMessage());

    // A sign-in through the browser shows the progress view while it waits.
    auto *tile = find<ProviderTile>(QStringLiteral("loginWithGitHub"));
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    EXPECT_EQ(pane->shownCase(), Case::authorizing);
    EXPECT_EQ(static_cast<AccountProgressView *>(pane->stateView())->label()->text(),
              QStringLiteral("Waiting for GitHub\u2026"));
}

// The browser cannot tell us that the user gave up: the waiting view's Cancel (or
// Escape) ends the wait as a closed sign-in page would, quietly, in the held state.
TEST_F(Pane, TheWaitingViewsCancelEndsTheBrowserWait)
{
    // Three ways to press Cancel. Click and Space reach the button itself, while Escape goes to
    // the window and has to work without the button receiving the key.
    enum class Press { click, space, escape };
    const struct {
        const char *name;
        bool linking;
        Press press;
    } cases[] = {
        {"sign-in, clicked", false, Press::click},
        {"sign-in, Escape", false, Press::escape},
        {"link, Space on the focused button", true, Press::space},
        {"link, Escape", true, Press::escape},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Linking needs a signed-in user, and Facebook is the provider that signedIn leaves
        // unlinked, so its Link button exists. The sign-in cases start signed out with a message
        // already showing.
        if (c.linking) {
            signedIn(std::vector<LinkedDevice>{});
        } else {
            signedOut();
            coordinator->signOutLocallyAfterEviction(); // an earlier message, which stays
        }
        // State and message are recorded before the login starts. Comparing both afterwards shows
        // that the cancel restored exactly what was held, including an earlier message, which must
        // neither vanish nor be replaced.
        const AuthenticationState before = coordinator->state();
        const std::optional<QString> message = coordinator->errorMessage();
        show();
        // Pressed from the keyboard: the waiting view's Cancel takes the focus over.
        auto *start =
            find<QAbstractButton>(c.linking ? QStringLiteral("linkFacebook") : QStringLiteral("loginWithGitHub"));
        ASSERT_TRUE(start);
        // Focus is set with the Tab reason and the login started with Space, so the button that
        // had the keyboard focus disappears with its view. Cancel must then hold the focus, or a
        // keyboard user would be left without a place in the window.
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key_Space);
        settle();
        ASSERT_EQ(pane->shownCase(), Case::authorizing);
        ASSERT_TRUE(fakes.web->isWaiting());
        auto *view = dynamic_cast<AccountProgressView *>(pane->stateView());
        ASSERT_TRUE(view);
        KitButton *cancel = view->cancelButton();
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->objectName(), QStringLiteral("cancelLogin"));
        EXPECT_TRUE(cancel->isVisibleTo(pane));
        EXPECT_TRUE(cancel->hasFocus());
        EXPECT_TRUE(cancel->focusPolicy() & Qt::TabFocus);
        // The accessibility interface is asked separately from the widget because a screen reader
        // sees only this side: the role must be a button and the name must match what is meant by
        // the label.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(cancel);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(test::accessibleText(cancel, QAccessible::Name), QStringLiteral("Cancel"));
        // Under the waiting text, apart from the element that reads it.
        EXPECT_GE(cancel->mapTo(pane, QPoint(0, 0)).y(),
                  view->label()->mapTo(pane, QPoint(0, view->label()->height())).y());

        switch (c.press) {
        case Press::click:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case Press::space:
            QTest::keyClick(cancel, Qt::Key_Space);
            break;
        case Press::escape:
            // Sent to the window instead of the button, so this covers the shortcut and not the
            // button's own key handling.
            QTest::keyClick(window, Qt::Key_Escape);
            break;
        }
        settle();
        EXPECT_FALSE(fakes.web->isWaiting());
        EXPECT_EQ(coordinator->state(), before);
        EXPECT_EQ(coordinator->errorMessage(), message);
        EXPECT_EQ(pane->shownCase(), before.kind());
        // No completion request means that the login was dropped before any handoff code was
        // exchanged with the service.
        EXPECT_TRUE(fakes.service->callsOf(Op::complete).empty());
        EXPECT_TRUE(announcer.announcements.empty()) << "no message";
        // This loop keeps the same browser fake for all its cases, so the pages it recorded are
        // dropped before the next one.
        fakes.web->opened.clear();
    }
}

namespace {

// Every object in the accessibility tree under `widget`, hidden ones included.
bool inAccessibilityTree(QWidget *widget, const QString &identifier)
{
    // Held in a std::function because a lambda can't name itself: the recursion goes through the
    // captured variable. The walk is depth first and stops at the first match.
    std::function<bool(QAccessibleInterface *)> walk = [&](QAccessibleInterface *element) {
        // An interface may be missing for the widget itself or for a child index, and such a
        // branch counts as not containing the name.
        if (!element)
            return false;
        // Accessible elements need not be backed by a QObject, so the object is checked before its
        // name is read.
        if (element->object() && element->object()->objectName() == identifier)
            return true;
        for (int i = 0; i < element->childCount(); ++i) {
            if (walk(element->child(i)))
                return true;
        }
        return false;
    };
    return walk(QAccessible::queryAccessibleInterface(widget));
}

} // namespace

// Once the browser has answered, the login runs to its end: Cancel leaves the waiting
// view and the accessibility tree, the focus it held goes to the waiting text, and
// Escape does nothing.
TEST_F(Pane, CancelGoesWhenTheBrowserHasAnswered)
{
    enum class Run { signIn, link, deletion };
    const struct {
        const char *name;
        Run run;
    } cases[] = {
        {"sign-in", Run::signIn},
        {"link", Run::link},
        {"deletion", Run::deletion},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes for each case: the 60 s latency, the open transactions and the cancel count of
        // the previous run would otherwise carry over. They are replaced before signedOut or
        // signedIn runs, since those build the coordinator from the fakes.
        fakes.service = std::make_shared<test::FakeAuthService>(clock);
        fakes.web = std::make_shared<test::FakeWebAuthenticator>();
        if (c.run == Run::signIn)
            signedOut();
        else
            signedIn(std::vector<LinkedDevice>{});
        show();
        // Started on the coordinator directly, because only the waiting view matters here. The
        // providers fit the seeds: Facebook is still unlinked and can be linked, GitHub is linked
        // and can confirm a deletion.
        startAccountOperation(c.run == Run::signIn ? coordinator->signIn(AuthProvider::github)
                              : c.run == Run::link ? coordinator->link(AuthProvider::facebook)
                                                   : coordinator->deleteAccount(AuthProvider::github));
        settle();
        ASSERT_TRUE(fakes.web->isWaiting());
        auto *view = dynamic_cast<AccountProgressView *>(pane->stateView());
        ASSERT_TRUE(view);
        // A QPointer turns null when the button is destroyed. That lets the test tell the two
        // stages apart: first hidden but still alive, then deleted.
        QPointer<KitButton> cancel = view->cancelButton();
        ASSERT_TRUE(cancel);
        EXPECT_TRUE(cancel->isVisibleTo(pane));
        EXPECT_TRUE(inAccessibilityTree(pane, QStringLiteral("cancelLogin")));
        cancel->setFocus(Qt::TabFocusReason); // the user tabbed to it

        // Set only now, so opening the transaction was answered at once and just the requests
        // after the browser's answer are held. This keeps the login in its authorizing state long
        // enough to inspect it.
        fakes.service->latency = 60s; // the service holds what follows the browser
        ASSERT_TRUE(fakes.web->deliver(
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=%1&handoff_code=hc")
                .arg(fakes.web->transactions.back())));
        // There is no settle between the delivery and these checks. Cancelling has to become
        // impossible within the same call, or a click in between could still hit a button whose
        // login can no longer be stopped.
        ASSERT_FALSE(coordinator->loginCancellable());
        EXPECT_EQ(pane->stateView(), view) << "still waiting";
        // The view gives up its button at once although the widget itself still exists, as the
        // next line checks. Code that asks the view for the button must therefore expect null.
        EXPECT_EQ(view->cancelButton(), nullptr);
        ASSERT_TRUE(cancel);
        EXPECT_FALSE(cancel->isVisible()) << "hidden at once";
        EXPECT_TRUE(test::accessibleState(cancel).invisible);
        EXPECT_EQ(QApplication::focusWidget(), view->element()) << "the waiting text takes the focus";
        settle();
        // Objects passed to deleteLater are destroyed when their DeferredDelete event is
        // delivered; this call delivers those events for every receiver without running a full
        // event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the event loop's next turn
        EXPECT_FALSE(cancel) << "and gone after it";
        EXPECT_EQ(find(QStringLiteral("cancelLogin")), nullptr);
        EXPECT_FALSE(inAccessibilityTree(pane, QStringLiteral("cancelLogin")));
        // The counterpart to the line above: finding the progress element proves that the walk
        // reaches the view, so the missing button is not just a walk that finds nothing.
        EXPECT_TRUE(inAccessibilityTree(pane, QStringLiteral("accountLoginProgress")));

        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_EQ(pane->shownCase(), Case::authorizing) << "Escape does nothing";
        // The browser fake counts cancel requests, so zero shows that Escape was not passed on to
        // it, which the unchanged view alone would not tell.
        EXPECT_EQ(fakes.web->cancels, 0);

        // Each held request takes 60 s from the moment it is made. The second step gives time to a
        // request that is sent only after the first has been answered, such as a deletion that
        // follows the confirmation of identity.
        settle(60s);
        settle(60s);
        if (c.run == Run::deletion) {
            EXPECT_EQ(callsOf(Op::deleteAccount), 1u);
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedOut()) << "the account was deleted";
        } else {
            // Linking and signing in both end signed in as the service's user, so one comparison
            // serves both cases; only the deletion ends signed out.
            EXPECT_EQ(coordinator->state(), AuthenticationState::signedIn(fakes.service->user));
        }
        EXPECT_NE(pane->shownCase(), Case::authorizing);
    }
}

// A cancel while the transaction is still being opened shows the held state at once,
// however long the service takes with the request, and whatever it then answers.
TEST_F(Pane, CancelWhileTheTransactionOpensShowsTheHeldStateAtOnce)
{
    const struct {
        const char *name;
        bool linking;
        bool requestFails;
        bool escape; // else clicked
    } cases[] = {
        {"sign-in, the request then succeeds", false, false, false},
        {"sign-in, the request then fails", false, true, true},
        {"link, the request then fails", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service = std::make_shared<test::FakeAuthService>(clock);
        fakes.web = std::make_shared<test::FakeWebAuthenticator>();
        if (c.linking)
            signedIn(std::vector<LinkedDevice>{});
        else
            signedOut();
        const AuthenticationState before = coordinator->state();
        show();
        // Set after the pane is shown and before the login starts, so the request that opens the
        // transaction is the one held back. The browser has not been involved yet when the user
        // cancels.
        fakes.service->latency = 60s;
        // Together with the latency this is meant to let the answer come in after the cancel, at
        // the 60 s step below. The checks after that step would have little to withstand if a
        // stopped request simply stayed silent.
        fakes.service->answersWhenStopped = true;
        if (c.requestFails)
            fakes.service->transactionReplies.push_back(AuthenticationError::unavailable);
        startAccountOperation(c.linking ? coordinator->link(AuthProvider::facebook)
                                        : coordinator->signIn(AuthProvider::github));
        settle();
        ASSERT_EQ(callsOf(Op::createTransaction), 1u);
        ASSERT_EQ(pane->shownCase(), Case::authorizing);
        auto *view = dynamic_cast<AccountProgressView *>(pane->stateView());
        ASSERT_TRUE(view && view->cancelButton()) << "offered while the transaction opens";

        // The view pointer is used only on the click path; by the time of the next settle the view
        // has been taken away, so it must not be touched after this.
        if (c.escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        settle(); // the clock stands: the request has not answered
        EXPECT_EQ(pane->shownCase(), before.kind());
        EXPECT_EQ(coordinator->state(), before);

        settle(60s);
        EXPECT_EQ(pane->shownCase(), before.kind());
        EXPECT_EQ(coordinator->state(), before);
        EXPECT_EQ(coordinator->errorMessage(), std::nullopt) << "no message";
        EXPECT_TRUE(announcer.announcements.empty());
        // A late successful answer must not carry on the cancelled login, since that would open a
        // browser page nobody asked for any more.
        EXPECT_TRUE(fakes.web->opened.empty()) << "the browser is never opened";
    }
}

// Restoring uses the same kind of progress view as a login, so the view's type does not decide
// whether Cancel is offered. Escape must leave this state alone too, as there is no browser wait
// to end.
TEST_F(Pane, OnlyTheLoginsWaitCanBeCancelled)
{
    coordinator = fakes.coordinator(false); // restoring
    show();
    auto *view = dynamic_cast<AccountProgressView *>(pane->stateView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->cancelButton(), nullptr);
    EXPECT_EQ(find(QStringLiteral("cancelLogin")), nullptr);
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(coordinator->state(), AuthenticationState::restoring());
}

TEST_F(Pane, TheViewSwapsOnlyWhenTheCaseChanges)
{
    // The device list is seeded, so showing the pane starts no load of its own and the reload
    // further down is the one that passes through the loading state.
    signedIn(std::vector<LinkedDevice>{device(QStringLiteral("d1"), QStringLiteral("Laptop"), true)});
    fakes.service->latency = 1s;
    show();
    // Kept to compare by address: the same pointer later means that the view was updated in place.
    // A rebuilt view would lose the focus, the cursor and the typed draft.
    QWidget *view = pane->stateView();
    ASSERT_TRUE(signedInView());
    InlineEditField *field = signedInView()->profileCard()->handleField();
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("x"));
    ASSERT_TRUE(field->lineEdit()->hasFocus());

    // The devices reload: the list passes through loading and back, the user is
    // published again, and the field keeps the focus and the draft.
    auto reload = test::startTask(coordinator->loadDevices(true));
    // With no time passed the request is sent but not answered, so the loading row can be seen.
    // The 1 s step below then delivers the list.
    settle();
    EXPECT_TRUE(find(QStringLiteral("accountDevicesLoading")));
    settle(1s);
    ASSERT_TRUE(reload->done);
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::loaded);
    EXPECT_EQ(pane->stateView(), view);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->phase(), InlineEditField::Phase::editing);
    // The account's handle is ada and the typed x was appended to it. Getting adax back shows that
    // publishing the user again did not overwrite the field while it was being edited.
    EXPECT_EQ(pane->handleDraft(), QStringLiteral("adax"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);

    // A new user (one login fewer) is followed in place.
    auto unlink = test::startTask(coordinator->unlink(AuthProvider::google));
    // Google and GitHub were linked, so removing Google leaves GitHub as the only login. Its
    // Unlink button then has to be disabled, and Google moves to the logins that can be linked.
    settle(1s);
    ASSERT_TRUE(unlink->done);
    EXPECT_EQ(pane->stateView(), view);
    auto *onlyUnlink = find<QAbstractButton>(QStringLiteral("unlinkGitHub"));
    ASSERT_TRUE(onlyUnlink);
    EXPECT_FALSE(onlyUnlink->isEnabled()) << "the only login cannot be unlinked";
    EXPECT_TRUE(find(QStringLiteral("linkGoogle")));

    // Signing out swaps the view and empties the draft.
    auto signOut = test::startTask(coordinator->signOut());
    settle(1s);
    EXPECT_EQ(pane->shownCase(), Case::signedOut);
    EXPECT_NE(pane->stateView(), view);
    // The draft belongs to the session that has ended; keeping it would show one account's
    // half-typed handle to the next user who signs in.
    EXPECT_EQ(pane->handleDraft(), QString());
}

TEST_F(Pane, WhileTheProvidersLoadTheIndicatorShowsItsLabel)
{
    coordinator = fakes.coordinator(true); // the provider list is not known yet
    // The coordinator was made without a provider list, so show triggers the request, and the
    // latency has to be in place before that.
    fakes.service->latency = 2s;
    show();
    ASSERT_EQ(coordinator->providerAvailability().kind(), ProviderAvailability::Case::loading);
    QWidget *loading = find(QStringLiteral("loginProvidersLoading"));
    ASSERT_TRUE(loading);
    const QString label = QStringLiteral("Loading login providers\u2026");
    EXPECT_EQ(test::accessibleText(loading, QAccessible::Name), label);
    const QList<KitText *> texts = loading->findChildren<KitText *>();
    // Exactly one text: the accessible name of the indicator and its visible label are the same
    // words, and they must not be drawn twice.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->text(), label);
    EXPECT_TRUE(texts.front()->isVisible());

    settle(2s);
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));
    EXPECT_FALSE(find(QStringLiteral("loginProvidersLoading")));
}

TEST_F(Pane, ProvidersAreAskedForEachTimeThePaneComesOnScreen)
{
    coordinator = fakes.coordinator(true); // the provider list is not known yet
    // One failure is queued and nothing after it. The first request fails, and a second one, if
    // made, gets the fake's normal list. That is how the test tells a retry from a first attempt.
    fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
    show();
    EXPECT_EQ(callsOf(Op::providers), 1u);
    // Gives a self-started retry five seconds to happen before the request count is checked again.
    settle(5s);
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::unavailable());
    auto *retry = find<KitButton>(QStringLiteral("retryLoginProviders"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(callsOf(Op::providers), 1u) << "a failed list is not asked for again by itself";

    // Leaving the tab and coming back asks again; the new pane starts afresh.
    pane->setPendingUnlink(AuthProvider::github);
    // The coordinator stays while the pane is replaced. What belongs to the pane, such as the
    // pending unlink, the deletion question and the handle draft, is gone, whereas the provider
    // state lives in the coordinator and is asked for anew.
    show();
    EXPECT_EQ(callsOf(Op::providers), 2u);
    EXPECT_FALSE(pane->pendingUnlink());
    EXPECT_FALSE(pane->confirmDelete());
    EXPECT_EQ(pane->handleDraft(), QString());
    settle();
    ASSERT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));

    // The tiles read Google, Facebook, GitHub from left to right.
    std::vector<std::pair<int, QString>> tiles;
    // Pairs each tile's horizontal position with its name, so sorting puts them from left to
    // right. findChildren lists objects by their place in the object tree, which says nothing
    // about where they are drawn.
    for (ProviderTile *tile : pane->findChildren<ProviderTile *>())
        tiles.emplace_back(tile->mapTo(pane, QPoint()).x(), tile->objectName());
    std::sort(tiles.begin(), tiles.end());
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].second, QStringLiteral("loginWithGoogle"));
    EXPECT_EQ(tiles[2].second, QStringLiteral("loginWithGitHub"));
    EXPECT_EQ(test::accessibleText(tiles.empty() ? nullptr : find(tiles[0].second), QAccessible::Name),
              QStringLiteral("Continue with Google"));
}

// The provider load the pane starts on coming on screen lasts as long as the pane
// stays there: its leaving stops the request, and coming back asks again, so a list
// the service answers the second time is offered instead of "unavailable". A load
// the user asked for with "Retry" runs to its end whatever the pane does.
TEST_F(Pane, TheProviderLoadStopsWhenThePaneGoesAwayAndRunsAgainWhenItComesBack)
{
    // Pairs each way of going off screen with the matching way back. The lambdas reach the fixture
    // through this, because pane and window are replaced during the test.
    struct Leaving {
        const char *name;
        std::function<void()> leave;
        std::function<void()> comeBack;
    };
    const std::vector<Leaving> cases = {
        {"pane hidden", [this] { pane->hide(); },
         [this] {
             pane->show();
             drainPostedWork();
         }},
        {"window closed", [this] { window->hide(); },
         [this] {
             showActive(*window);
             drainPostedWork();
         }},
        {"pane destroyed",
         [this] {
             // The pointer is cleared as the pane is deleted by hand, so nothing may call find
             // until show has built another one. The window itself stays and is deleted by that
             // show.
             delete pane;
             pane = nullptr;
         },
         [this] { show(); }},
    };
    // Deletes the old window before the service and coordinator behind it are exchanged. The
    // window pointer must be cleared here, because the show that follows deletes it once more.
    const auto freshPane = [this] {
        delete window;
        window = nullptr;
        fakes.service = std::make_shared<test::FakeAuthService>(clock);
        coordinator = fakes.coordinator(true); // the provider list is not known yet
    };
    for (const Leaving &c : cases) {
        SCOPED_TRACE(c.name);
        freshPane();
        fakes.service->latency = 60s; // the service holds the list
        show();
        ASSERT_EQ(callsOf(Op::providers), 1u);
        ASSERT_EQ(coordinator->providerAvailability(), ProviderAvailability::loading());

        c.leave();
        // The request's token is cancelled as soon as the pane leaves, with no settle in between,
        // and the coordinator goes from loading to unavailable instead of being stuck with a
        // request nobody waits for.
        EXPECT_TRUE(fakes.service->callsOf(Op::providers)[0].token.isCancelled());
        EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::unavailable());

        c.comeBack();
        // Coming back makes a second request with a token of its own. The first stays cancelled,
        // so the list that arrives after 60 s must be the second one's.
        ASSERT_EQ(callsOf(Op::providers), 2u);
        EXPECT_FALSE(fakes.service->callsOf(Op::providers)[1].token.isCancelled());
        EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::loading());
        EXPECT_TRUE(find(QStringLiteral("loginProvidersLoading")));

        settle(60s);
        EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));
        EXPECT_EQ(pane->findChildren<ProviderTile *>().size(), 3);
        EXPECT_FALSE(find(QStringLiteral("retryLoginProviders")));
    }

    freshPane();
    fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
    show();
    settle();
    auto *retry = find<KitButton>(QStringLiteral("retryLoginProviders"));
    ASSERT_TRUE(retry);
    // Raised only after the first request has failed at once, so the held request is the one that
    // the Retry button makes.
    fakes.service->latency = 60s;
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    ASSERT_EQ(callsOf(Op::providers), 2u);
    pane->hide();
    // Here the hide must not cancel anything, in contrast to the three cases above: this load was
    // asked for by the user and not started by the pane's appearance. Its list still arrives while
    // the pane is hidden.
    EXPECT_FALSE(fakes.service->callsOf(Op::providers)[1].token.isCancelled());
    settle(60s);
    EXPECT_EQ(coordinator->providerAvailability(), ProviderAvailability::available(kAll));
}

TEST_F(Pane, AFailingDeviceListMakesNoSecondRequest)
{
    signedIn(); // devices not loaded yet
    fakes.service->devicesReplies.push_back(AuthenticationError::unavailable);
    show();
    // Six steps of 1 s give the pane repeated chances to react to the failed state. If showing the
    // failure started another load, the count would rise above one and the service would be asked
    // without end.
    settle(1s);
    for (int i = 0; i < 5; ++i)
        settle(1s);
    EXPECT_EQ(callsOf(Op::devices), 1u);
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::unavailable);
    EXPECT_TRUE(find(QStringLiteral("accountDevicesUnavailable")));
    // The caption speaks about the devices in the list, so it is hidden while there is no list to
    // explain and gets its text checked again once the retry has loaded one.
    EXPECT_TRUE(signedInView()->devicesCaption()->isHidden());

    QTest::mouseClick(find<KitButton>(QStringLiteral("retryAccountDevices")), Qt::LeftButton);
    settle();
    EXPECT_EQ(callsOf(Op::devices), 2u);
    ASSERT_EQ(coordinator->devicesState(), DeviceListState::loaded);
    // Rows are named after the device's id, as deviceRow_d1 is for id d1 elsewhere. No device was
    // seeded here, so this id is that of the device the fake service returns.
    auto *row = find<DeviceRow>(QStringLiteral("deviceRow_0123456789abcdef"));
    ASSERT_TRUE(row);
    EXPECT_EQ(signedInView()->devicesCaption()->text(),
              QStringLiteral("Your account is signed in on one computer at a time. Logging in on another computer "
                             "signs this one out."));
}

// The loads of the signed-in view belong to it: a login that takes the view away
// stops them, and the list arriving late cannot bring the signed-in controls back
// while the browser still waits.
TEST_F(Pane, ALoginStartedWhileTheDevicesLoadKeepsItsWaitingView)
{
    // The two logins that can start from the signed-in view. The provider is kept with each, since
    // the waiting state and its text name it.
    struct Login {
        const char *name;
        std::function<void()> start; // from the signed-in view
        AuthProvider provider;
    };
    const std::vector<Login> cases = {
        {"link",
         [this] { QTest::mouseClick(find<QAbstractButton>(QStringLiteral("linkFacebook")), Qt::LeftButton); },
         AuthProvider::facebook},
        {"confirmed deletion",
         [this] {
             QTest::mouseClick(find<KitButton>(QStringLiteral("deleteAccount")), Qt::LeftButton);
             // A failed assertion inside a lambda only leaves the lambda. The test itself goes on
             // and then stops at its own check that the browser is waiting.
             ASSERT_TRUE(pane->deletionDialog());
             pane->deletionDialog()->findChild<QPushButton *>(QStringLiteral("deleteAccountWithGoogle"))->click();
         },
         AuthProvider::google},
    };
    for (const Login &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service = std::make_shared<test::FakeAuthService>(clock);
        fakes.web = std::make_shared<test::FakeWebAuthenticator>();
        signedIn(); // the devices are not loaded yet
        fakes.service->latency = 60s; // the service holds the list
        show();
        ASSERT_EQ(callsOf(Op::devices), 1u);
        ASSERT_EQ(coordinator->devicesState(), DeviceListState::loading);
        // The list request already sent keeps its 60 s, while requests from here on are answered
        // at once. That lets the login reach the browser before the list would have come.
        fakes.service->latency = 0ms;

        c.start();
        settle();
        ASSERT_TRUE(fakes.web->isWaiting());
        const AuthenticationState waiting = AuthenticationState::authorizing(c.provider);
        ASSERT_EQ(coordinator->state(), waiting);
        // Checked by the token and not just by the view: if the load went on unseen, its late
        // result could publish the signed-in state over the waiting one.
        EXPECT_TRUE(fakes.service->callsOf(Op::devices)[0].token.isCancelled())
            << "the view went away and its load with it";

        settle(60s); // when the held list would have come
        EXPECT_EQ(coordinator->state(), waiting);
        ASSERT_EQ(pane->shownCase(), Case::authorizing);
        EXPECT_EQ(static_cast<AccountProgressView *>(pane->stateView())->label()->text(),
                  AccountProgressView::textFor(waiting));

        // The browser is closed: the signed-in view is back and loads the list again.
        fakes.web->fail(AuthenticationError::cancelled);
        settle();
        ASSERT_EQ(pane->shownCase(), Case::signedIn);
        // The second request comes from the view that was put back after the closed browser, as
        // its first load was cancelled and left no list behind.
        EXPECT_EQ(callsOf(Op::devices), 2u);
        EXPECT_EQ(coordinator->devicesState(), DeviceListState::loaded);
        EXPECT_TRUE(find(QStringLiteral("deviceRow_0123456789abcdef")));
    }
}

// A token refresh that the view's own load starts takes the view away while it
// runs; its new tokens are kept all the same, and the view that comes back loads the
// list with them instead of refreshing again.
TEST_F(Pane, ARefreshThatHidesTheSignedInViewIsKept)
{
    // Seeded by hand rather than through signedIn, because the credentials need a short life. No
    // devices are seeded, so the view's load is what runs into the expiring credentials and
    // triggers the refresh.
    fakes.service->user.linkedProviders = {AuthProvider::google, AuthProvider::github};
    AuthenticationTestingSeeds seeds;
    seeds.credentials = fakes.credentials(30s); // less than the minimum a request needs
    seeds.enabledProviders = kAll;
    coordinator = fakes.coordinator(false, seeds);
    fakes.service->latency = 2s;
    show();
    // The refresh came from the signed-in view's own load and has replaced that very view with the
    // progress view. If its disappearance stopped the refresh as it stops other loads, the new
    // tokens would be lost.
    ASSERT_EQ(callsOf(Op::refresh), 1u);
    ASSERT_EQ(pane->shownCase(), Case::refreshing);

    // Two steps for two requests in a row: the first answers the refresh, which brings the view
    // back, and the second answers the device list that this view then asks for. A second refresh
    // would show that the new tokens were not used.
    settle(2s);
    settle(2s);
    EXPECT_EQ(callsOf(Op::refresh), 1u);
    EXPECT_EQ(pane->shownCase(), Case::signedIn);
    EXPECT_EQ(coordinator->devicesState(), DeviceListState::loaded);
}

TEST_F(Pane, OutsideTextIsShownLiterally)
{
    const QString table = bigTable();
    // The name and the address are set on the service's user before the coordinator is made, so
    // the card shows them from the start.
    fakes.service->user.displayName = kImage;
    fakes.service->user.verifiedEmail = table;
    signedIn(std::vector<LinkedDevice>{device(QStringLiteral("d1"), table, true)});
    show();
    AccountProfileCard *card = signedInView()->profileCard();
    EXPECT_EQ(card->displayName()->text(), kImage);
    EXPECT_EQ(card->verifiedEmail()->text(), table);
    // One line each: nothing was laid out as a picture or as ten thousand rows.
    EXPECT_LE(card->verifiedEmail()->sizeHint().height(), 40);
    // The limits are loose on purpose of surviving font differences: a few lines of text fit below
    // them, while a picture or ten thousand table rows would go far beyond.
    EXPECT_LE(card->sizeHint().height(), 200);
    auto *row = find<DeviceRow>(QStringLiteral("deviceRow_d1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameText()->text(), table);

    // An error text from the service, in the caption and in a dialog.
    fakes.service->unlinkReplies.push_back(AuthenticationError::unavailable);
    // Setting the pending login is what opens the dialog, so it can be examined without clicking
    // through the rows.
    pane->setPendingUnlink(AuthProvider::google);
    for (QLabel *label : pane->unlinkDialog()->findChildren<QLabel *>()) {
        // The message box may hold labels without text, for instance for its icon, and their
        // format doesn't matter. A label with text has to be set to plain text explicitly, since
        // Qt's default guesses from the content and would render markup.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    pane->unlinkDialog()->close();
}

TEST_F(Pane, TakeoverShowsTheOtherComputerAndItsOutcome)
{
    AuthenticationTestingSeeds seeds;
    // The times are taken from the test clock: the offer runs out 300 s from now, and the other
    // computer was active 60 s ago, which the row below words as "Active now". Its name is the
    // image markup, so the explanation has to repeat that literally.
    seeds.takeover = DeviceTakeoverContext{QStringLiteral("ticket"), clock.currentDateTime().addSecs(300),
                                           AuthProvider::github,
                                           TakeoverDevice{kImage, DeviceKind::desktop, QStringLiteral("Fedora 41"),
                                                          clock.currentDateTime().addSecs(-60)}};
    coordinator = fakes.coordinator(true, seeds);
    fakes.service->latency = 1s;
    show();
    auto *view = dynamic_cast<AccountTakeoverView *>(pane->stateView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->explanation()->text(), QStringLiteral("Scryline is signed in on ") + kImage
                                               + QStringLiteral(". Continue here and that computer will be signed out."));
    auto *row = pane->findChild<TakeoverDeviceRow *>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->secondaryText()->text(), QStringLiteral("Active now \u00b7 Fedora 41"));
    auto *consequence = find<PaneText>(QStringLiteral("takeoverConsequence"));
    ASSERT_TRUE(consequence);
    EXPECT_EQ(consequence->text(), QStringLiteral("Your settings follow you to this computer. Scryline will also add "
                                                  "itself to Startup Applications on this computer."));
    EXPECT_EQ(consequence->lines(), KitText::Lines::wrap);
    EXPECT_TRUE(view->progress()->isHidden());

    // With the 1 s latency the request is still open after settle. Both buttons must be disabled
    // during that time, so that neither a second confirmation nor a cancel can cross with the
    // answer, and the progress element appears.
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(coordinator->takeoverInFlight());
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_FALSE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->progress()->isHidden());
    settle(1s);
    EXPECT_EQ(pane->shownCase(), Case::signedIn);
}

TEST_F(Pane, RestoreFailedOffersARetryThatFollowsTheCoordinator)
{
    const QString restoreText =
        QStringLiteral("Scryline could not restore your session. Try again when the service is available.");
    struct Retry {
        const char *name;
        // Decides why the restore failed. With a record the refresh was refused and can be
        // repeated; without one there is nothing that a retry could send.
        bool recordHeld; // else the keyring could not be read at start-up
        std::optional<AuthenticationError::Case> answer; // none: the refresh succeeds
        Case after;
    };
    const Retry cases[] = {
        {"restored", true, std::nullopt, Case::signedIn},
        {"still unreachable", true, AuthenticationError::unavailable, Case::restoreFailed},
        {"session expired", true, AuthenticationError::expiredSession, Case::signedOut},
        {"nothing held to retry", false, std::nullopt, Case::restoreFailed},
    };
    for (const Retry &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service->calls.clear();
        fakes.service->latency = 1s;
        // The failing load and the stored record are both set for each case, because the store is
        // shared by the whole loop and the previous case may have changed it.
        fakes.store->failLoad = !c.recordHeld;
        fakes.store->record = StoredSession{QStringLiteral("stored-refresh"), clock.currentDateTime().addDays(20),
                                            std::nullopt};
        fakes.service->refreshReplies.push_back(AuthenticationError::unavailable);
        coordinator = fakes.coordinator(); // restoring
        auto restoring = test::startTask(coordinator->restore());
        settle(1s);
        ASSERT_TRUE(restoring->done);
        ASSERT_EQ(coordinator->state(), AuthenticationState::restoreFailed(restoreText));
        // The store can be read again from here on. In the case without a held record the retry
        // still makes no refresh, so what counts is what the coordinator kept from the first
        // attempt.
        fakes.store->failLoad = false;
        // If the load failed, no refresh was made and the queued failure is still there. Clearing
        // it leaves the retry with just the answer that the case queues below, or with the fake's
        // success if there is none.
        fakes.service->refreshReplies.clear();

        show();
        auto *view = dynamic_cast<AccountRestoreFailedView *>(pane->stateView());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->objectName(), QStringLiteral("accountRestoreFailed"));
        EXPECT_EQ(view->message()->text(), restoreText);
        // The reassuring line is looked up by its wording among all the texts of the view, so the
        // test does not depend on its place or on an identifier.
        QStringList texts;
        for (const PaneText *text : view->findChildren<PaneText *>())
            texts << text->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Your saved session is still secure")));
        auto *retry = find<KitButton>(QStringLiteral("retrySessionRestore"));
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->text(), QStringLiteral("Retry session restore"));

        if (c.answer)
            fakes.service->refreshReplies.push_back(*c.answer);
        // Taken as a baseline because the cases differ: with a held record the failed restore has
        // already made a refresh, without one it has not. The click is then judged by the
        // difference.
        const size_t refreshes = fakes.service->callsOf(Op::refresh).size();
        QTest::mouseClick(retry, Qt::LeftButton);
        settle();
        if (c.recordHeld) {
            // The same refresh runs again, and the progress view shows meanwhile.
            EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), refreshes + 1);
            auto *progress = dynamic_cast<AccountProgressView *>(pane->stateView());
            ASSERT_TRUE(progress);
            EXPECT_EQ(progress->label()->text(), QStringLiteral("Restoring your session\u2026"));
        } else {
            EXPECT_EQ(fakes.service->callsOf(Op::refresh).size(), refreshes);
            EXPECT_EQ(pane->stateView(), view) << "nothing to retry: the view stays";
        }
        // Lets the repeated refresh answer. An unreachable service leads back to the same view and
        // text, whereas an expired session ends signed out, because another retry could not
        // succeed.
        settle(1s);
        EXPECT_EQ(pane->shownCase(), c.after);
        if (c.after == Case::restoreFailed) {
            auto *failed = dynamic_cast<AccountRestoreFailedView *>(pane->stateView());
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->message()->text(), restoreText);
        }
    }
}

TEST_F(Pane, TakeoverCancelReturnsToTheSignedOutViewWithoutAMessage)
{
    AuthenticationTestingSeeds seeds;
    seeds.enabledProviders = kAll;
    // The other computer's system and last activity are left out, so the view also has to cope
    // with an offer that carries nothing but a name and a kind.
    seeds.takeover = DeviceTakeoverContext{QStringLiteral("ticket"), clock.currentDateTime().addSecs(300),
                                           AuthProvider::github,
                                           TakeoverDevice{QStringLiteral("Desk"), DeviceKind::desktop, std::nullopt,
                                                          std::nullopt}};
    coordinator = fakes.coordinator(true, seeds);
    show();
    auto *view = dynamic_cast<AccountTakeoverView *>(pane->stateView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->errorCaption()->isHidden());
    EXPECT_EQ(view->cancelButton()->objectName(), QStringLiteral("takeoverCancel"));
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Cancel"));

    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    settle();
    // Declining is a local decision: no takeover request goes out, and the other computer remains
    // signed in.
    EXPECT_TRUE(fakes.service->callsOf(Op::takeover).empty());
    ASSERT_EQ(pane->shownCase(), Case::signedOut);
    auto *signedOutView = dynamic_cast<AccountSignedOutView *>(pane->stateView());
    ASSERT_TRUE(signedOutView);
    // Without a message the signed-out view has no caption object at all, while the takeover view
    // above keeps a hidden one. Code that reads either caption has to allow for that difference.
    EXPECT_EQ(signedOutView->errorCaption(), nullptr);
    // The offer's expiry went with it: no late "window closed" message.
    settle(10min);
    // The ten minutes are twice the 300 s for which the offer was valid, so an expiry timer left
    // running would have fired by now and set a message.
    EXPECT_EQ(coordinator->errorMessage(), std::nullopt);
    EXPECT_EQ(signedOutView->errorCaption(), nullptr);
    EXPECT_TRUE(announcer.announcements.empty());
}

TEST_F(Pane, TakeoverCaptionsAnErrorThatArrivesWhileItIsOffered)
{
    // A sign-out whose revocation is still unanswered, then a sign-in that meets a
    // takeover demand: the revocation's failure arrives while the offer is shown.
    signedIn(std::vector<LinkedDevice>{});
    show();
    // The slow answer applies to the revocation that the sign-out sends. The pane is signed out at
    // once and does not wait for it, which is what leaves the failure to arrive later.
    fakes.service->latency = 10s;
    fakes.service->revokeReplies.push_back(AuthenticationError::unavailable);
    auto signingOut = test::startTask(coordinator->signOut());
    settle();
    ASSERT_EQ(pane->shownCase(), Case::signedOut);

    // The sign-in's requests are answered at once, so the takeover offer is on screen well before
    // the 10 s of the revocation are over.
    fakes.service->latency = 0ms;
    // Makes the service answer the completed login with a demand for takeover instead of a
    // session. The offer lasts 300 s, so it is still valid when the late failure comes in.
    fakes.service->completionReplies.push_back(DeviceTakeoverRequired{
        QStringLiteral("device_takeover_required"), QStringLiteral("ticket-1"), clock.currentDateTime().addSecs(300),
        TakeoverDevice{QStringLiteral("Desk"), DeviceKind::desktop, std::nullopt, std::nullopt}});
    auto signingIn = test::startTask(coordinator->signIn(AuthProvider::github));
    settle();
    ASSERT_TRUE(fakes.web->deliver(QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=%1&handoff_code=hc")
                                       .arg(fakes.web->transactions.back())));
    settle();
    auto *view = dynamic_cast<AccountTakeoverView *>(pane->stateView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->errorCaption()->isHidden());
    // Earlier steps may already have been announced, so only the increase counts. Exactly one more
    // is expected, which catches an error that is spoken twice as well as one that stays silent.
    const size_t spoken = announcer.announcements.size();

    settle(10s);
    ASSERT_TRUE(signingOut->done);
    EXPECT_EQ(pane->stateView(), view) << "the offer stays";
    const QString unconfirmed = QStringLiteral(
        "Signed out on this computer. Server revocation could not be confirmed; it will expire automatically.");
    EXPECT_FALSE(view->errorCaption()->isHidden());
    EXPECT_EQ(view->errorCaption()->text(), unconfirmed);
    ASSERT_EQ(announcer.announcements.size(), spoken + 1);
    EXPECT_EQ(announcer.announcements.back().text, unconfirmed);
    EXPECT_EQ(announcer.announcements.back().priority, AnnouncementPriority::high);
}

TEST_F(Pane, ConfirmationsTreatReturnAndEscapeAsCancel)
{
    // In a message box Return presses the default button and Escape the escape button. Both must
    // lead to Cancel, so that a stray key never deletes an account or removes a login.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        signedIn(std::vector<LinkedDevice>{});
        show();
        QTest::mouseClick(find<KitButton>(QStringLiteral("deleteAccount")), Qt::LeftButton);
        ASSERT_TRUE(pane->deletionDialog());
        EXPECT_EQ(pane->selectedDeleteProvider(), AuthProvider::google) << "the first deletion provider";
        // The key goes to the dialog and not to one of its buttons, so the outcome depends on
        // which button the dialog treats as the default.
        QTest::keyClick(pane->deletionDialog(), key);
        settle();
        EXPECT_FALSE(pane->confirmDelete());
        EXPECT_EQ(pane->shownCase(), Case::signedIn) << "no re-authentication started";
        EXPECT_TRUE(fakes.web->opened.empty());

        // Opens the unlink question directly. No unlink call may be recorded afterwards, and the
        // pending login must be cleared so that the question doesn't come back.
        pane->setPendingUnlink(AuthProvider::github);
        ASSERT_TRUE(pane->unlinkDialog());
        EXPECT_EQ(pane->unlinkDialog()->text(), QStringLiteral("Unlink GitHub?"));
        QTest::keyClick(pane->unlinkDialog(), key);
        settle();
        EXPECT_FALSE(pane->pendingUnlink());
        EXPECT_EQ(callsOf(Op::unlink), 0u);
    }
}

TEST_F(Pane, DeletionProvidersFollowTheFixedOrderNotTheAccounts)
{
    // The service lists the account's logins, and its offered providers, in orders
    // of its own.
    fakes.service->user.linkedProviders = {AuthProvider::github, AuthProvider::facebook, AuthProvider::google};
    AuthenticationTestingSeeds seeds;
    seeds.credentials = fakes.credentials();
    // Both lists are out of order and differ from each other, so neither could produce Google,
    // Facebook, GitHub by being copied through.
    seeds.enabledProviders = std::vector<AuthProvider>{AuthProvider::github, AuthProvider::google,
                                                       AuthProvider::facebook};
    seeds.devices = std::vector<LinkedDevice>{};
    coordinator = fakes.coordinator(false, seeds);
    show();

    QComboBox *picker = signedInView()->verifyPicker();
    QStringList items;
    for (int index = 0; index < picker->count(); ++index)
        items << picker->itemText(index);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Google"), QStringLiteral("Facebook"), QStringLiteral("GitHub")}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Google"));
    // The provider is already known before the button is pressed; the picker, the button and the
    // dialog that follows must all agree on it, or the user would be sent to another provider than
    // the one shown.
    EXPECT_EQ(pane->deletionProvider(), AuthProvider::google);

    QTest::mouseClick(find<KitButton>(QStringLiteral("deleteAccount")), Qt::LeftButton);
    EXPECT_EQ(pane->selectedDeleteProvider(), AuthProvider::google) << "the first in the fixed order";
    ASSERT_TRUE(pane->deletionDialog());
    EXPECT_TRUE(pane->deletionDialog()->findChild<QPushButton *>(QStringLiteral("deleteAccountWithGoogle")));
}

TEST_F(Pane, DestructiveButtonsActOnTheNamedProvider)
{
    signedIn(std::vector<LinkedDevice>{});
    show();
    // Two deletion providers: the picker stands between the buttons.
    QComboBox *picker = signedInView()->verifyPicker();
    ASSERT_FALSE(picker->isHidden());
    // Google and GitHub are linked and offered, which makes a choice of two. Facebook is offered
    // but not linked, and so it can't confirm a deletion of this account.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Google"));
    picker->setCurrentIndex(1);
    // setCurrentIndex changes the selection from code and does not emit activated, which Qt
    // reserves for a choice by the user. The signal is emitted by hand so that the pane reacts as
    // it would to a real choice.
    emit picker->activated(1);
    EXPECT_EQ(pane->selectedDeleteProvider(), AuthProvider::github);

    QTest::mouseClick(find<KitButton>(QStringLiteral("deleteAccount")), Qt::LeftButton);
    QMessageBox *dialog = pane->deletionDialog();
    ASSERT_TRUE(dialog);
    // The choice of GitHub has to reach both the wording of the dialog and the name of its button.
    // The last check then compares it with the provider that the coordinator actually starts.
    EXPECT_TRUE(dialog->informativeText().contains(QStringLiteral("verify the linked GitHub account")));
    auto *verify = dialog->findChild<QPushButton *>(QStringLiteral("deleteAccountWithGitHub"));
    ASSERT_TRUE(verify);
    verify->click();
    settle();
    EXPECT_EQ(coordinator->state(), AuthenticationState::authorizing(AuthProvider::github));
    EXPECT_FALSE(pane->confirmDelete());
    coordinator->cancelTakeover();
    // The same browser fake serves the second half of the test, so the open wait is ended before
    // another coordinator is built on it.
    fakes.web->cancel();
    settle();

    // Unlink: the pending login is cleared before the unlink starts.
    signedIn(std::vector<LinkedDevice>{});
    show();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("unlinkGoogle")), Qt::LeftButton);
    ASSERT_EQ(pane->pendingUnlink(), AuthProvider::google);
    auto *confirm = pane->unlinkDialog()->findChild<QPushButton *>(QStringLiteral("unlinkConfirmGoogle"));
    ASSERT_TRUE(confirm);
    confirm->click();
    // Checked before settle, so the pending login is cleared within the click itself. If it stayed
    // set, the question could be opened again while the unlink is running.
    EXPECT_FALSE(pane->pendingUnlink());
    settle();
    ASSERT_EQ(callsOf(Op::unlink), 1u);
    EXPECT_EQ(fakes.service->callsOf(Op::unlink)[0].provider, AuthProvider::google);
}

TEST_F(Pane, LinkedLoginRows)
{
    const struct {
        std::vector<AuthProvider> linked;
        // A provider that is neither linked nor offered gets no row. One that is linked but no
        // longer offered keeps its row, as GitHub does in the second case, because the user must
        // still be able to unlink it.
        std::optional<std::vector<AuthProvider>> offered; // none: the list is unavailable
        std::vector<const char *> present;
        std::vector<const char *> absent;
    } cases[] = {
        {{AuthProvider::google}, std::vector<AuthProvider>{AuthProvider::google, AuthProvider::github},
         {"unlinkGoogle", "linkGitHub"}, {"providerRow_facebook", "linkFacebook"}},
        {{AuthProvider::google, AuthProvider::github}, std::vector<AuthProvider>{AuthProvider::google},
         {"unlinkGoogle", "unlinkGitHub"}, {"providerRow_facebook"}},
        {{AuthProvider::google, AuthProvider::github}, std::nullopt, {"unlinkGoogle", "unlinkGitHub"},
         {"linkFacebook", "providerRow_facebook"}},
    };
    for (const auto &c : cases) {
        fakes.service->user.linkedProviders = c.linked;
        AuthenticationTestingSeeds seeds;
        seeds.credentials = fakes.credentials();
        seeds.enabledProviders = c.offered;
        seeds.devices = std::vector<LinkedDevice>{};
        coordinator = fakes.coordinator(false, seeds);
        // An unavailable list can't be seeded, since an absent seed only means not yet loaded. It
        // is produced by a forced load that meets a queued failure.
        if (!c.offered) {
            fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
            test::runTask(coordinator->loadProviders(true));
            ASSERT_EQ(coordinator->providerAvailability(), ProviderAvailability::unavailable());
            // The pane asks again when it comes on screen, and fails again.
            fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
        }
        show();
        settle();
        for (const char *name : c.present)
            EXPECT_TRUE(find(QString::fromLatin1(name))) << name;
        for (const char *name : c.absent)
            EXPECT_FALSE(find(QString::fromLatin1(name))) << name;
        auto *unlinkGoogle = find<QAbstractButton>(QStringLiteral("unlinkGoogle"));
        // With one linked login the button is disabled and its tooltip explains why; with two it
        // is enabled. Removing the last login would leave the user without a way to sign in.
        EXPECT_EQ(unlinkGoogle->isEnabled(), c.linked.size() > 1);
        EXPECT_EQ(unlinkGoogle->toolTip(), c.linked.size() > 1
                                               ? QStringLiteral("Unlink Google. You stay signed in with the others.")
                                               : QStringLiteral("Your only login. Link another one first."));
    }
}

TEST_F(Pane, TheFreeSpaceInEachRowKeepsTheRowsSpacingOnBothItsSides)
{
    // Laid out as tight as they go, the items around each free space stand the
    // stack's spacing, the space's least length and the spacing again apart; with
    // nothing after the space, the item before it ends spacing + least length before
    // the row's end.
    signedIn(std::vector<LinkedDevice>{});
    fakes.service->latency = 1s;
    show();
    settle(1s);
    // Finds a text by its words within a named section, ignoring case so that a heading set in
    // capitals still matches. Empty words accept the first text found. A miss is recorded as a
    // failure and returns null without ending the test.
    const auto textIn = [&](const QString &identifier, const QString &words) -> QWidget * {
        QWidget *holder = find(identifier);
        for (KitText *text : holder ? holder->findChildren<KitText *>() : QList<KitText *>())
            if (words.isEmpty() || text->text().compare(words, Qt::CaseInsensitive) == 0)
                return text;
        ADD_FAILURE() << identifier.toStdString();
        return nullptr;
    };
    const auto linkedSection = QStringLiteral("accountLinkedProviders");
    QWidget *unlinkGoogle = find(QStringLiteral("unlinkGoogle"));
    ASSERT_TRUE(unlinkGoogle);
    // Each gap adds up from three parts: spacing 12, least length 12 and spacing 12 make 36. If
    // the free space lost the spacing on one side, the result would be 24.
    const test::StackGapCase rows[] = {
        {"Linked accounts header: eyebrow, at least 12, hint", textIn(linkedSection, QStringLiteral("Linked accounts")),
         find(QStringLiteral("linkedAccountsHint")), 12 + 12 + 12},
        {"a linked login: title, at least 12, badge", textIn(QStringLiteral("providerRow_google"), QStringLiteral("Google")),
         unlinkGoogle->parentWidget(), 12 + 12 + 12},
        {"a login to link: title, at least 12, Link", textIn(QStringLiteral("providerRow_facebook"), QStringLiteral("Facebook")),
         find(QStringLiteral("linkFacebook")), 12 + 12 + 12},
    };
    // leastGap is meant for the tightest layout, so the result doesn't depend on the 640 wide
    // window, in which the free space is stretched.
    for (const auto &c : rows)
        EXPECT_EQ(test::leastGap(c.before, c.after), c.gap) << c.place;

    // The devices' status rows: the message, at least 0, the row's end; spacing 10.
    EXPECT_EQ(test::leastGap(textIn(QStringLiteral("accountDevicesEmpty"), {}), nullptr), 10 + 0);
    // The argument true reloads a list that is already loaded. With no time passed the loading row
    // is there to be measured; the step of 1 s then ends it, and the queued failure brings up the
    // third status row.
    auto loading = test::startTask(coordinator->loadDevices(true));
    settle();
    EXPECT_EQ(test::leastGap(textIn(QStringLiteral("accountDevicesLoading"), {}), nullptr), 10 + 0);
    settle(1s);
    fakes.service->devicesReplies.push_back(AuthenticationError::unavailable);
    auto failing = test::startTask(coordinator->loadDevices(true));
    settle(1s);
    EXPECT_EQ(test::leastGap(textIn(QStringLiteral("accountDevicesUnavailable"), {}), nullptr), 10 + 0);
}

TEST_F(Pane, LinkedLoginRowsStackInOrderWithARuleBetweenEachPair)
{
    // The rows are rebuilt whenever a login is linked or unlinked: each rebuild
    // must stack them top to bottom, one rule between two rows and none above.
    signedIn(std::vector<LinkedDevice>{});
    show();
    settle();
    // Unlinking GitHub forces a rebuild of the rows, since the order right after the first build
    // would not show whether old rows or rules are left in the layout.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("unlinkGitHub")), Qt::LeftButton);
    pane->unlinkDialog()->findChild<QPushButton *>(QStringLiteral("unlinkConfirmGitHub"))->click();
    settle();
    ASSERT_TRUE(find(QStringLiteral("linkGitHub")));

    QWidget *card = find(QStringLiteral("providerRow_google"))->parentWidget();
    // A changed layout computes its geometry only when it is next processed. Activating it now
    // makes the positions read below belong to the rebuilt rows.
    card->layout()->activate();
    // Direct children only, so the rows and the rules are collected but not the texts and buttons
    // inside the rows.
    QList<QWidget *> stacked = card->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    stacked.removeIf([](QWidget *child) { return !child->isVisibleTo(child->parentWidget()); });
    // The list follows the object tree, in which a rebuilt row can come at a different place than
    // on screen, so it is put in order by vertical position.
    std::sort(stacked.begin(), stacked.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QStringList order;
    for (QWidget *child : stacked)
        order << (qobject_cast<CardDivider *>(child) ? QStringLiteral("rule") : child->objectName());
    EXPECT_EQ(order, (QStringList{"providerRow_google", "rule", "providerRow_facebook", "rule", "providerRow_github"}));
    // Every child must begin exactly where the one before it ended, and the first at 0. This finds
    // gaps and overlaps that the order of names alone would not show.
    int y = 0;
    for (QWidget *child : stacked) {
        EXPECT_EQ(child->y(), y) << child->objectName().toStdString();
        y = child->y() + child->height();
    }
}

TEST_F(Pane, HandleEditingFollowsTheCoordinatorAndIsAnnounced)
{
    signedIn(std::vector<LinkedDevice>{});
    show();
    InlineEditField *field = signedInView()->profileCard()->handleField();
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("ada"));

    // Escape after typing: the account's handle is back at once, "Reverted to @ada".
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("lace"));
    EXPECT_EQ(pane->handleDraft(), QStringLiteral("adalace"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("ada"));
    // Two texts are at work here: the field is back to ada, while the coordinator reports the
    // revert as a state of its own, which supplies the status line and the announcement.
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::reverted(QStringLiteral("ada")));
    EXPECT_EQ(signedInView()->profileCard()->statusText()->text(), QStringLiteral("Reverted to @ada"));
    ASSERT_FALSE(announcer.announcements.empty());
    EXPECT_EQ(announcer.announcements.back(),
              (FakeAnnouncer::Announcement{QStringLiteral("Reverted to @ada"), AnnouncementPriority::medium}));
    // The notice about the revert is temporary; after 4 s on the test clock the state is idle
    // again.
    settle(4s);
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::idle());

    // A click on the card after typing a free handle saves it, as Return does.
    announcer.announcements.clear();
    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("lace"));
    // The point lies near the card's corner, away from the field. The click takes the focus from
    // the field, and that is what commits the typed handle.
    QTest::mouseClick(signedInView()->profileCard(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    settle();
    ASSERT_EQ(callsOf(Op::updateProfile), 1u);
    EXPECT_EQ(fakes.service->callsOf(Op::updateProfile)[0].handle, QStringLiteral("adalace"));
    EXPECT_EQ(coordinator->handleState(), ProfileFieldState::saved());
    EXPECT_EQ(pane->handleDraft(), QStringLiteral("adalace"));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("adalace"));
    std::vector<QString> spoken;
    for (const auto &announcement : announcer.announcements)
        spoken.push_back(announcement.text);
    // The list is compared as a whole, so an additional announcement for one of the short states
    // in between would fail the test as well as a missing one.
    EXPECT_EQ(spoken, (std::vector<QString>{QStringLiteral("Available"), QStringLiteral("Saved")}))
        << "checking and saving are not announced";
}

TEST_F(Pane, AccountErrorsAreCaptionedAndAnnouncedOncePerChange)
{
    signedIn(std::vector<LinkedDevice>{});
    show();
    // Makes the unlink fail, which leaves the user signed in with an error message. The signed-in
    // view therefore has to show it without being rebuilt.
    fakes.service->unlinkReplies.push_back(AuthenticationError::unavailable);
    auto unlink = test::startTask(coordinator->unlink(AuthProvider::google));
    settle();
    ASSERT_TRUE(coordinator->errorMessage());
    PaneText *caption = signedInView()->errorCaption();
    EXPECT_FALSE(caption->isHidden());
    EXPECT_EQ(caption->text(), *coordinator->errorMessage());
    ASSERT_EQ(announcer.announcements.size(), 1u);
    EXPECT_EQ(announcer.announcements[0].priority, AnnouncementPriority::high);

    // Reloading the devices publishes the same state again: nothing more is said.
    auto reload = test::startTask(coordinator->loadDevices(true));
    // An announcement must follow a change of the message and not every publication of the state,
    // or a screen reader would repeat the old error at each reload.
    settle();
    EXPECT_EQ(announcer.announcements.size(), 1u);
}

TEST_F(Pane, AnEmptyOrFailedProviderListOffersToAskAgain)
{
    const struct {
        const char *name;
        bool listFails; // else the service switches no provider on
        const char *message;
        // An empty string is used instead of null so that the loop can test its first character.
        const char *messageIdentifier; // empty: the message has no identifier of its own
        const char *button;
        const char *buttonIdentifier;
    } cases[] = {
        {"none switched on", false,
         "No login providers are switched on yet. Turn one on in the analysis service, then check again.",
         "noLoginProviders", "Check again", "recheckLoginProviders"},
        {"list unavailable", true, "Login providers are temporarily unavailable.", "", "Retry", "retryLoginProviders"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service->calls.clear();
        // The previous case ended with a latency of 1 s on the same service. It is reset so that
        // the first list request of this case is answered by a settle without time.
        fakes.service->latency = 0ms;
        if (c.listFails) {
            coordinator = fakes.coordinator(true); // the list is fetched when the pane shows
            fakes.service->providersReplies.push_back(AuthenticationError::unavailable);
        } else {
            signedOut(std::vector<AuthProvider>{});
        }
        show();
        settle();
        EXPECT_TRUE(pane->findChildren<ProviderTile *>().isEmpty());
        QStringList texts;
        // Collects every text in the pane, so the message is found in both cases, including the
        // one where it has no identifier.
        for (const PaneText *text : pane->findChildren<PaneText *>())
            texts << text->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.message))) << texts.join(u'|').toStdString();
        if (*c.messageIdentifier) {
            auto *message = find<PaneText>(QString::fromLatin1(c.messageIdentifier));
            ASSERT_TRUE(message);
            EXPECT_EQ(message->text(), QString::fromUtf8(c.message));
        }
        auto *again = find<KitButton>(QString::fromLatin1(c.buttonIdentifier));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), QString::fromLatin1(c.button));
        // Recorded before the click because the two cases get here with a different history: one
        // fetched a list that failed, the other was seeded with an empty one.
        const size_t asked = callsOf(Op::providers);

        // Asking again fetches even a list that arrived (empty): the indicator shows
        // alone until the answer, which brings the tile GitHub.
        fakes.service->latency = 1s;
        // The answer names a single provider, unlike the fake's usual three, so one GitHub tile
        // proves that the tiles come from this reply.
        fakes.service->providersReplies.push_back(std::vector<AuthProvider>{AuthProvider::github});
        QTest::mouseClick(again, Qt::LeftButton);
        settle();
        EXPECT_EQ(callsOf(Op::providers), asked + 1);
        EXPECT_TRUE(find(QStringLiteral("loginProvidersLoading")));
        EXPECT_FALSE(find(QString::fromLatin1(c.buttonIdentifier)));
        settle(1s);
        EXPECT_FALSE(find(QStringLiteral("loginProvidersLoading")));
        EXPECT_FALSE(find(QStringLiteral("noLoginProviders")));
        const QList<ProviderTile *> tiles = pane->findChildren<ProviderTile *>();
        ASSERT_EQ(tiles.size(), 1);
        EXPECT_EQ(tiles.front()->objectName(), QStringLiteral("loginWithGitHub"));
    }
}

TEST_F(Pane, ADeletionThatCouldNotFinishIsOfferedAgainWhileItsConfirmationHolds)
{
    const QString retryText = QStringLiteral(
        "Your identity is confirmed, but deletion could not finish. Retry before the confirmation expires.");
    const struct {
        const char *name;
        // The two waits lie on either side of the 300 s: 10 s leaves the confirmation valid, 301 s
        // is just past its end.
        Duration waited; // between the failure and the retry; the confirmation holds 300 s
        bool deletes;
    } cases[] = {
        {"retried in time", 10s, true},
        {"confirmation expired", 301s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.service->calls.clear();
        signedIn(std::vector<LinkedDevice>{});
        show();
        // The button exists from the start and is merely hidden, so its visibility is checked and
        // not whether it can be found.
        EXPECT_FALSE(find(QStringLiteral("retryAccountDeletion"))->isVisibleTo(pane));

        // Verified with Google, but the deletion itself fails.
        QTest::mouseClick(find<KitButton>(QStringLiteral("deleteAccount")), Qt::LeftButton);
        ASSERT_TRUE(pane->deletionDialog());
        pane->deletionDialog()->findChild<QPushButton *>(QStringLiteral("deleteAccountWithGoogle"))->click();
        settle();
        ASSERT_FALSE(fakes.web->transactions.empty());
        // Queued after the transaction was opened and before the browser answers. Confirming the
        // identity succeeds and the deletion request that follows it fails, which is the one
        // situation in which a retry is offered.
        fakes.service->deleteAccountReplies.push_back(AuthenticationError::unavailable);
        ASSERT_TRUE(fakes.web->deliver(
            QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=%1&handoff_code=hc")
                .arg(fakes.web->transactions.back())));
        settle();
        ASSERT_EQ(pane->shownCase(), Case::signedIn);
        ASSERT_TRUE(coordinator->deletionRetryAvailable());
        ASSERT_EQ(callsOf(Op::deleteAccount), 1u);
        EXPECT_EQ(signedInView()->errorCaption()->text(), retryText);

        // The retry stands to the right of "Delete account".
        KitButton *retry = signedInView()->retryDeletionButton();
        ASSERT_TRUE(retry->isVisibleTo(pane));
        EXPECT_EQ(retry->text(), QStringLiteral("Retry account deletion"));
        EXPECT_TRUE(retry->isEnabled());
        EXPECT_GT(retry->mapTo(pane, QPoint()).x(),
                  signedInView()->deleteButton()->mapTo(pane, QPoint()).x() + signedInView()->deleteButton()->width());

        settle(c.waited);
        // In the expired case this click must have no effect on the service: the number of
        // deletion requests stays at one, and the user remains signed in.
        QTest::mouseClick(retry, Qt::LeftButton);
        settle();
        if (c.deletes) {
            // The same confirmation is used again, without a new sign-in.
            ASSERT_EQ(callsOf(Op::deleteAccount), 2u);
            const auto deletions = fakes.service->callsOf(Op::deleteAccount);
            // The same proof in both requests and a single browser transaction show that the retry
            // reused the confirmation instead of asking the user to sign in again.
            EXPECT_EQ(deletions[1].reauthProof, deletions[0].reauthProof);
            EXPECT_EQ(fakes.web->transactions.size(), 1u);
            EXPECT_EQ(pane->shownCase(), Case::signedOut);
            EXPECT_FALSE(coordinator->deletionRetryAvailable());
        } else {
            EXPECT_EQ(callsOf(Op::deleteAccount), 1u);
            EXPECT_EQ(pane->shownCase(), Case::signedIn);
            EXPECT_FALSE(signedInView()->retryDeletionButton()->isVisibleTo(pane)) << "the offer went with it";
        }
        // The browser fake is shared by both cases. A transaction left over would satisfy the
        // check that one was opened, even if the next case had opened none.
        fakes.web->transactions.clear();
    }
}

TEST_F(Pane, EachHandleStateHasItsStatusLine)
{
    signedIn(std::vector<LinkedDevice>{});
    show();
    AccountProfileCard *card = signedInView()->profileCard();
    using Role = ScrylineTheme::Role;
    // One row for each handle state, with everything the status line shows and says. A row with a
    // message also has a tint, which the loop relies on when it reads the tint without checking
    // it.
    const struct {
        ProfileFieldState state;
        std::optional<AccountSymbol> glyph; // none: no glyph (a spinner when `spins`)
        bool spins;
        std::optional<Role> tint;
        const char *message; // null: none, and the element is hidden
        const char *spoken;
        bool isError;
    } cases[] = {
        {ProfileFieldState::idle(), std::nullopt, false, std::nullopt, nullptr, "Idle", false},
        {ProfileFieldState::editing(), std::nullopt, false, std::nullopt, nullptr, "Editing", false},
        {ProfileFieldState::invalidFormat(), AccountSymbol::exclamationCircle, false, Role::destructiveText,
         "2\u201339 letters, digits, dot, hyphen or underscore", "Invalid", true},
        {ProfileFieldState::reserved(), AccountSymbol::exclamationCircle, false, Role::destructiveText,
         "That handle is reserved", "Reserved", true},
        {ProfileFieldState::checking(), std::nullopt, true, Role::textTertiary, "Checking\u2026", "Checking", false},
        {ProfileFieldState::available(), AccountSymbol::checkmarkCircleFill, false, Role::accentStatusText,
         "Available", "Available", false},
        {ProfileFieldState::taken(), AccountSymbol::xmarkCircle, false, Role::destructiveText, "Taken", "Taken", true},
        {ProfileFieldState::saving(), std::nullopt, true, Role::textTertiary, "Saving\u2026", "Saving", false},
        {ProfileFieldState::saved(), AccountSymbol::checkmarkCircleFill, false, Role::accentStatusText, "Saved",
         "Saved", false},
        {ProfileFieldState::reverted(QStringLiteral("ada")), AccountSymbol::arrowUturnBackward, false,
         Role::textTertiary, "Reverted to @ada", "Reverted", false},
        {ProfileFieldState::conflicted(QStringLiteral("bob")), AccountSymbol::xmarkCircle, false,
         Role::destructiveText, "@bob was taken while you were typing", "Taken", true},
        {ProfileFieldState::failed(QStringLiteral("That handle could not be saved. Try again.")),
         AccountSymbol::exclamationCircle, false, Role::destructiveText,
         "That handle could not be saved. Try again.", "Not saved", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spoken);
        // The card is given the state directly, without the coordinator, so that short states such
        // as checking or saving can be examined as long as needed.
        card->followHandleState(c.state);
        QWidget *line = card->statusLine();
        const QList<AccountGlyph *> glyphs = line->findChildren<AccountGlyph *>();
        // The number is checked before the first element is read, and also that no glyph from the
        // previous state is left in the new line.
        ASSERT_EQ(glyphs.size(), c.glyph ? 1 : 0);
        if (c.glyph) {
            EXPECT_TRUE(glyphs.front()->symbol() == *c.glyph);
            EXPECT_EQ(glyphs.front()->colorRole(), *c.tint);
        }
        const QList<PaneSpinner *> spinners = line->findChildren<PaneSpinner *>();
        ASSERT_EQ(spinners.size(), c.spins ? 1 : 0);
        if (c.spins) {
            // The small indicator (16) at 0.7 of its size, centred in a 14 × 14 frame.
            PaneSpinner *spinner = spinners.front();
            // The widget keeps its size of 16 while the drawn circle is 16 × 0.7 = 11.2 across,
            // which fits the 14 × 14 frame although the widget itself is larger than the frame.
            EXPECT_EQ(spinner->sizeHint(), QSize(16, 16));
            EXPECT_DOUBLE_EQ(spinner->drawnDiameter(), 16 * 0.7);
            EXPECT_EQ(spinner->parentWidget()->size(), QSize(14, 14));
            // Compared as QRectF because the centre of an integer QRect is rounded. A 16 wide
            // spinner centred in a 14 wide frame starts at -1, and -1 + 8 gives the same centre as
            // 14 / 2 = 7.
            EXPECT_EQ(QRectF(spinner->geometry()).center(), QRectF(spinner->parentWidget()->rect()).center());
        }
        PaneText *text = card->statusText();
        EXPECT_EQ(text->isHidden(), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(text->text(), QString::fromUtf8(c.message));
            EXPECT_EQ(text->colorRole(), *c.tint);
            EXPECT_EQ(text->lines(), KitText::Lines::one);
        }
        // Read as one element with the message as its name and the state in words
        // as its value; without a message it is not read at all.
        EXPECT_EQ(test::accessibleState(card->status()).invisible, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(test::accessibleText(card->status(), QAccessible::Name), QString::fromUtf8(c.message));
            EXPECT_EQ(test::accessibleText(card->status(), QAccessible::Value), QString::fromLatin1(c.spoken));
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(card->status());
            // No children means that the glyph, the spinner and the text are not read out one by
            // one next to the combined element.
            EXPECT_EQ(element->childCount(), 0);
        }
        // Checked for every state, including idle and editing: the status line is silent there,
        // but the field itself still tells its state in words.
        EXPECT_EQ(card->handleField()->spokenValue(), QString::fromLatin1(c.spoken));
        EXPECT_EQ(card->handleField()->isError(), c.isError);
    }
}

TEST_F(Pane, TheHandleStatusLineShownSoFarFadesOutWhileTheNextFadesIn)
{
    // The fade is kept with reduced motion and only takes 160 ms instead of 180 ms, so both
    // settings go through the same steps.
    for (const test::PanelFadeTiming timing : {test::PanelFadeTiming{false, 180}, test::PanelFadeTiming{true, 160}}) {
        SCOPED_TRACE(timing.reduceMotion ? "Reduce Motion" : "full motion");
        test::ReduceMotion reduce(timing.reduceMotion);
        signedIn(std::vector<LinkedDevice>{});
        show();
        AccountProfileCard *card = signedInView()->profileCard();
        EXPECT_FALSE(contentFade(card->statusLine())) << "the first line is there at once";

        // The handle states arrive as the coordinator publishes them; the fades run
        // on the test's time only.
        card->followHandleState(ProfileFieldState::reverted(QStringLiteral("ada")));
        // Held in a QPointer, since the card deletes this line after it has faded out and the test
        // checks that at the end.
        QPointer<QWidget> reverted = card->statusLine();
        ASSERT_EQ(card->statusText()->text(), QStringLiteral("Reverted to @ada"));
        test::expectContentFade(reverted, timing.milliseconds, 1.0);
        // The first line was empty and still leaves by the same route as one with text, so the
        // card can have a leaving line even when nothing seems to vanish.
        ASSERT_EQ(card->fadingStatusLines().size(), 1) << "the first, empty line leaves";
        test::finishContentFade(card->fadingStatusLines().front());
        test::finishContentFade(reverted);
        // A faded line is removed with a deferred delete. Delivering it here starts the next step
        // with a single line and no leftovers in the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(card->fadingStatusLines().isEmpty());

        // The status empties: "Reverted" leaves on the same fade, in the place where
        // the empty line comes in, and stays on screen until it is out of sight.
        card->followHandleState(ProfileFieldState::idle());
        QWidget *idle = card->statusLine();
        ASSERT_NE(idle, reverted.data());
        ASSERT_EQ(card->fadingStatusLines(), QList<QWidget *>{reverted.data()});
        test::expectContentFade(reverted, timing.milliseconds, 0.0);
        test::expectContentFade(idle, timing.milliseconds, 1.0);
        // Brings the geometry up to date before the positions are compared. Both lines must share
        // the same top left corner, or the change would look like a jump instead of a cross-fade.
        idle->parentWidget()->layout()->activate();
        EXPECT_EQ(reverted->geometry().topLeft(), idle->geometry().topLeft());

        QPropertyAnimation *leaving = contentFade(reverted);
        // Moves the animation to its middle by hand, to 90 ms or 80 ms, so the result does not
        // depend on how fast the test runs. The value must lie strictly between the ends, and the
        // line must still be visible.
        leaving->setCurrentTime(timing.milliseconds / 2);
        const double halfway = leaving->currentValue().toDouble();
        EXPECT_GT(halfway, 0.0);
        EXPECT_LT(halfway, 1.0);
        EXPECT_TRUE(reverted->isVisible());

        // A state that comes while the line is still leaving turns nothing back.
        card->followHandleState(ProfileFieldState::checking());
        // Two lines can be leaving at the same time, listed with the older first. The idle line
        // joins them although its own fade-in had not finished.
        EXPECT_EQ(card->fadingStatusLines(), (QList<QWidget *>{reverted.data(), idle}));
        // The older line still heads for 0 over its full time; a new state must neither restart
        // its fade nor bring it back.
        test::expectContentFade(reverted, timing.milliseconds, 0.0);

        for (QWidget *line : card->fadingStatusLines())
            test::finishContentFade(line);
        // The current line is finished separately because it is not among the leaving ones. It
        // fades in and has to stay, while the others are deleted once their events are delivered.
        test::finishContentFade(card->statusLine());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(reverted.isNull()) << "gone once faded out";
        EXPECT_TRUE(card->fadingStatusLines().isEmpty());
        EXPECT_TRUE(card->statusLine()->isVisible());
    }
}
