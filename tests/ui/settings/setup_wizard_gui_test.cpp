// The setup wizard over a model of fakes: step gating, the draft kept until Finish,
// Cancel leaving the settings untouched, and Finish saving through saveSettings.

#include "support/AppModelFakes.h"
#include "support/ScopedEnv.h"
#include "support/StackGaps.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/StatusPills.h"
#include "ui/settings/SetupWizardView.h"
#include "../kit/KitTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// A wizard on show over a real AppModel whose surroundings are fakes. The members are destroyed in
// reverse order, so the wizard goes before the model it refers to, and the model before the fakes;
// keep that order when adding fields. The lambdas hold this, so a host must not be moved.
struct WizardHost {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    // Closing is only counted and the wizard stays alive, so a test can go on looking at it, or
    // even press its keys, after it has closed.
    int closes = 0;
    // The window's closes counted when the model heard of each cancelled setup.
    QList<int> closesAtCancel;
    std::unique_ptr<SetupWizardView> wizard;

    // The permission and the stored settings are put in place before makeModel(), so that the
    // model and the wizard start from them. stored may be empty, which keeps the fake store's own
    // settings; otherwise it edits them in place.
    explicit WizardHost(const std::function<void(AppSettings &)> &stored = {}, bool granted = true)
    {
        fakes.permissions->granted = granted;
        if (stored)
            stored(fakes.store->stored);
        model = fakes.makeModel();
        // Notes how many closes had happened when the signal came: a 1 means that the window
        // closed first, a 0 would mean that the model was told first.
        QObject::connect(model.get(), &AppModel::setupCancelled, [this] { closesAtCancel << closes; });
        wizard = std::make_unique<SetupWizardView>(*model, SettingsPanes(), [this] { ++closes; }, fakes.clock);
        wizard->resize(760, 720);
        wizard->show();
    }
    // Finds the primary button by its object name, finishSetup on the last step and continueSetup
    // before it. Callers use the result unchecked, so a wizard with neither button would crash the
    // test rather than fail it.
    QAbstractButton *primary() const
    {
        auto *button = wizard->findChild<QAbstractButton *>(QStringLiteral("continueSetup"));
        return button ? button : wizard->findChild<QAbstractButton *>(QStringLiteral("finishSetup"));
    }
    // The first button with exactly this title that is not hidden inside the wizard, or null.
    // Titles change with the state, as when Check connection turns into Checking…, so a null
    // result also tells that an action is not on offer at the moment.
    QAbstractButton *button(const QString &title) const
    {
        for (auto *candidate : wizard->findChildren<QAbstractButton *>()) {
            if (candidate->text() == title && candidate->isVisibleTo(wizard.get()))
                return candidate;
        }
        return nullptr;
    }
    // The texts and the status pill of the step on show.
    QStringList texts() const
    {
        // Hidden texts are left out, because a widget can exist in the wizard without being on
        // show, as the closed privacy details do.
        QStringList shown;
        for (const KitText *text : wizard->findChildren<KitText *>()) {
            if (text->isVisibleTo(wizard.get()))
                shown << text->text();
        }
        return shown;
    }
    // Null when no pill is on show, which tests use as a finding of its own: the permission card
    // has none until the access is there.
    StatusPill *pill() const
    {
        for (auto *candidate : wizard->findChildren<StatusPill *>()) {
            if (candidate->isVisibleTo(wizard.get()))
                return candidate;
        }
        return nullptr;
    }
    // The key goes to the wizard itself and not to a button, so it tests the window's default
    // action.
    void pressReturn() { QTest::keyClick(wizard.get(), Qt::Key_Return); }
    // Arrives at the last step and lets its service check finish.
    void toLastStep()
    {
        // Each advance() has to pass its step's gate, so settings or a permission that block a
        // step leave the wizard there. The clock then carries the fake service past its answer,
        // and processEvents() delivers what is queued.
        wizard->advance();
        wizard->advance();
        fakes.clock.advance(100ms);
        QCoreApplication::processEvents();
    }
};

// The kind of session the wizard believes it runs in, whatever the machine's own.
struct Session {
    // Only WAYLAND_DISPLAY tells the two kinds apart; XDG_SESSION_TYPE is unset in both, so that
    // the machine's own value cannot decide. Declare a Session before the WizardHost: the wizard
    // is then built under it and is gone before the environment is put back.
    test::ScopedEnv waylandDisplay;
    test::ScopedEnv sessionType = test::ScopedEnv::unset("XDG_SESSION_TYPE");
    explicit Session(bool wayland)
        : waylandDisplay(wayland ? test::ScopedEnv("WAYLAND_DISPLAY", "wayland-0")
                                 : test::ScopedEnv::unset("WAYLAND_DISPLAY"))
    {
    }
};

// The longer note begins with this same sentence. QStringList::contains() compares whole entries,
// so looking for this one does not find the other.
const QString captureNote = QStringLiteral("Capture only content you are authorised to send.");
const QString relaunchNote = QStringLiteral(
    "Capture only content you are authorised to send. A new permission only reaches a fresh copy of Scryline.");

TEST(SetupWizard, EachStepGatesItsPrimaryButton)
{
    {
        // First step: the permission is the gate. Each block builds a host of its own, so no state
        // passes from one step's checks to the next.
        WizardHost host({}, false);
        EXPECT_EQ(host.wizard->step(), 0);
        EXPECT_FALSE(host.primary()->isEnabled());
        host.pressReturn(); // ignored while disabled
        EXPECT_EQ(host.wizard->step(), 0);
        EXPECT_EQ(host.button(QStringLiteral("Back")), nullptr);
        // The permission arrives: Continue follows without anything else.
        host.fakes.permissions->granted = true;
        // Setting the fake's flag tells nobody; the model has to read it again before the wizard
        // can follow.
        host.model->refreshSystemState();
        EXPECT_TRUE(host.primary()->isEnabled());
        host.pressReturn();
        EXPECT_EQ(host.wizard->step(), 1);
        EXPECT_NE(host.button(QStringLiteral("Back")), nullptr);
    }
    {
        // Second step: a custom prompt of nothing but white space counts as blank. The second
        // advance() shows that the step itself refuses, not just its button.
        WizardHost host([](AppSettings &s) {
            s.preset = Preset::custom;
            s.customPrompt = QStringLiteral(" \n\t");
        });
        host.wizard->advance();
        EXPECT_EQ(host.wizard->step(), 1);
        EXPECT_FALSE(host.primary()->isEnabled()); // blank custom prompt
        host.wizard->advance();
        EXPECT_EQ(host.wizard->step(), 1);
    }
    {
        WizardHost host;
        // Last step: the failing answer has to be in place before the arrival, because arriving
        // starts the check that uses it.
        host.fakes.analysis->nextHealth = ScrylineError::serviceUnavailable();
        host.toLastStep();
        EXPECT_EQ(host.wizard->step(), 2);
        EXPECT_EQ(host.primary()->objectName(), QStringLiteral("finishSetup"));
        EXPECT_EQ(host.primary()->text(), QStringLiteral("Finish"));
        EXPECT_FALSE(host.primary()->isEnabled()); // the service is not ready
        host.fakes.analysis->nextHealth = HealthResponse{QStringLiteral("ok"), QStringLiteral("1.0"), {}};
        host.button(QStringLiteral("Check connection"))->click();
        // The title changes as soon as the check starts, before the clock has moved; the answer
        // needs the advance below.
        EXPECT_NE(host.button(QStringLiteral("Checking\u2026")), nullptr);
        host.fakes.clock.advance(100ms);
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.primary()->isEnabled());
        // The permission lost while the step is shown disables Finish again.
        host.fakes.permissions->granted = false;
        // Finish depends on the permission as well as the service, so the good answer from the
        // service is not enough to keep it enabled.
        host.model->refreshSystemState();
        EXPECT_FALSE(host.primary()->isEnabled());
    }
}

// Beside the kit's primary button, the wizard's actions are the toolkit's standard
// push buttons (Cancel, Back, Re-check, Relaunch now, Check connection), not kit
// buttons; Return stays with the primary button while one of them has the focus, and
// Space presses the focused one.
TEST(SetupWizard, ItsOtherActionsAreStandardPushButtons)
{
    // Relaunch now is on offer only in a Wayland session, and Re-check only while the access is
    // missing, so this setup shows all three of the first step's actions at once.
    const Session session(true);
    WizardHost host({}, false);
    const auto expectStandard = [&host](const QString &title) {
        SCOPED_TRACE(title.toStdString());
        QAbstractButton *button = host.button(title);
        // A fatal check leaves only the lambda, so the test goes on with the next title.
        ASSERT_NE(button, nullptr);
        EXPECT_NE(qobject_cast<QPushButton *>(button), nullptr);
        // Checked apart from the cast above, which alone would let through a kit button that is
        // also a push button.
        EXPECT_EQ(dynamic_cast<KitButton *>(button), nullptr);
    };
    for (const char *title : {"Cancel", "Re-check", "Relaunch now"})
        expectStandard(QString::fromLatin1(title));
    EXPECT_EQ(host.button(QStringLiteral("Relaunch now"))->objectName(), QStringLiteral("onboardingRelaunchAction"));
    EXPECT_EQ(host.button(QStringLiteral("Relaunch now"))->accessibleDescription(),
              QStringLiteral("Quits Scryline and opens it again so a new permission takes effect"));

    // Opens the first step's gate; without the permission advance() would stay at step 0 and there
    // would be no Back to look at.
    host.fakes.permissions->granted = true;
    host.model->refreshSystemState();
    host.wizard->advance();
    expectStandard(QStringLiteral("Back"));
    // The wizard is on step 1 here, so the first advance() inside reaches the last step. The
    // second comes while the check is still running and cannot finish, which is why closes goes
    // from 0 to just 1 further down.
    host.toLastStep();
    ASSERT_EQ(host.wizard->step(), 2);
    expectStandard(QStringLiteral("Check connection"));
    EXPECT_EQ(host.button(QStringLiteral("Check connection"))->objectName(), QStringLiteral("checkServiceConnection"));
    // What a screen reader would say for the button, asked through Qt's accessibility interface.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(host.button(QStringLiteral("Check connection")));
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Check connection"));

    // Return on the focused Back goes to Finish (the window's default action), which
    // saves and closes; Space on Back goes back.
    QAbstractButton *back = host.button(QStringLiteral("Back"));
    ASSERT_TRUE(host.primary()->isEnabled());
    // Sent straight to Back, so a button that took Return for itself would go to step 1 and leave
    // closes at 0.
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.wizard->step(), 2);
    // The wizard is still there after its close was counted, so Space can be tried on the same
    // button.
    QTest::keyClick(back, Qt::Key_Space);
    EXPECT_EQ(host.wizard->step(), 1);
}

TEST(SetupWizard, TheCounterAndSubtitleFollowTheStep)
{
    WizardHost host;
    const QStringList subtitles = {QStringLiteral("Private by design"),
                                   QStringLiteral("Choose what to capture and how to trigger it"),
                                   QStringLiteral("Confirm Scryline is ready")};
    // Steps count from 0 and the counter from 1, so step 0 reads "1 / 3". The last advance() comes
    // after the final comparison, while the service check is still waiting for the clock.
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(host.wizard->subtitle(), subtitles.at(step));
        EXPECT_EQ(host.wizard->findChild<KitText *>(QStringLiteral("setupStepCounter"))->text(),
                  QString::number(step + 1) + QStringLiteral(" / 3"));
        host.wizard->advance();
    }
}

TEST(SetupWizard, CaptionsAreDrawnAtTheKitsCaptionSize)
{
    // The subtitle, the step counter, the permission card's texts and the service
    // line are in the caption style, drawn at the one size the kit gives it.
    WizardHost host;
    // The expected size is taken from the kit rather than written out, so a change to the caption
    // style moves both sides of the comparison.
    const double caption = kitFont(KitTextStyle::caption).pointSizeF();
    const QList<StatusPill *> pills = host.wizard->findChildren<StatusPill *>();
    ASSERT_FALSE(pills.isEmpty());
    EXPECT_EQ(pills.first()->font().pointSizeF(), caption) << "the kit's status pill";
    // The size of the first text that begins with start, hidden ones included. Every text begins
    // with an empty string, so an empty start is turned away and ends in the failure below; the
    // 0.0 only gives the lambda a value to return.
    auto sizeOf = [&](const QString &start) {
        for (const KitText *text : host.wizard->findChildren<KitText *>())
            if (!start.isEmpty() && text->text().startsWith(start))
                return text->font().pointSizeF();
        ADD_FAILURE() << start.toStdString();
        return 0.0;
    };
    EXPECT_EQ(sizeOf(host.wizard->subtitle()), caption);
    EXPECT_EQ(host.wizard->findChild<KitText *>(QStringLiteral("setupStepCounter"))->font().pointSizeF(), caption);
    EXPECT_EQ(sizeOf(QStringLiteral("Capture only content you are authorised to send.")), caption);
    // The caption can be found by name before there is any error to show.
    auto *error = host.wizard->findChild<KitText *>(QStringLiteral("setupErrorCaption"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->font().pointSizeF(), kitFont(KitTextStyle::callout).pointSizeF())
        << "the wizard's error caption is in the callout style";
    // No wait for the service here: the summary line exists while the check runs, and its size
    // does not need an answer.
    host.wizard->advance();
    host.wizard->advance();
    EXPECT_EQ(sizeOf(host.wizard->subtitle()), caption);
    EXPECT_EQ(sizeOf(QStringLiteral("Mirrors Startup Applications")), caption);
    auto *status = host.wizard->findChild<KitText *>(QStringLiteral("serviceCheckSummary"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->font().pointSizeF(), caption);
}

TEST(SetupWizard, AShortcutThatDoesNotParseKeepsTheSecondStepUntilFixed)
{
    WizardHost host([](AppSettings &s) {
        s.activationMode = ActivationMode::hotkey;
        // The four flags are the modifiers, all off, which leaves the bare key E.
        s.hotKey = HotKey{false, false, false, false, QStringLiteral("E")}; // no modifier
    });
    host.wizard->advance();
    // The first advance() reaches step 1, where the shortcut belongs; this one is refused and
    // leaves the message.
    host.wizard->advance();
    EXPECT_EQ(host.wizard->step(), 1);
    EXPECT_EQ(host.wizard->errorMessage(), QStringLiteral("Enter a shortcut such as Super+Alt+Ctrl+S."));
    // Going back drops the message along with the step, so it does not stay behind on a page it
    // says nothing about.
    host.wizard->back();
    EXPECT_EQ(host.wizard->step(), 0);
    EXPECT_EQ(host.wizard->errorMessage(), std::nullopt);
}

TEST(SetupWizard, EveryArrivalAtTheLastStepChecksTheService)
{
    WizardHost host;
    // Counted from here, so that requests made while the model and the wizard were built do not
    // matter.
    const int before = host.fakes.analysis->healthRequests;
    host.toLastStep();
    EXPECT_EQ(host.fakes.analysis->healthRequests, before + 1);
    host.wizard->back();
    host.wizard->advance();
    // Arriving while no check runs starts one; arriving during one starts none.
    EXPECT_EQ(host.fakes.analysis->healthRequests, before + 2);
    // The second check is still running, because the clock has not moved since it began. This
    // arrival therefore finds it under way, and the count stays at before + 2.
    host.wizard->back();
    host.wizard->advance();
    EXPECT_EQ(host.fakes.analysis->healthRequests, before + 2);
}

TEST(SetupWizard, TheDraftStaysUntilFinishAndCancelLeavesEverythingAsItWas)
{
    WizardHost host;
    // A copy, taken before the wizard is used, to compare with the store after the cancel.
    const AppSettings stored = host.fakes.store->stored;
    host.toLastStep();
    host.wizard->setLaunchAtLogin(true);
    // Leaves the last step and comes back, which would lose the choice if the step kept it instead
    // of the draft. The clock then lets the second arrival's check finish.
    host.wizard->back();
    host.wizard->advance();
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.wizard->draft().launchAtLogin);

    host.wizard->cancel();
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.closesAtCancel, QList<int>{1}) << "the model hears of it once the window has gone";
    EXPECT_EQ(host.fakes.store->stored, stored);
    // No save at all is a stronger finding than equal settings, which a save of the old values
    // would give too. The journal shows likewise that the login item was not touched.
    EXPECT_EQ(host.fakes.store->saves, 0);
    EXPECT_FALSE(host.fakes.journal->calls.contains(QStringLiteral("login:true")));
    EXPECT_FALSE(host.model->settings().configured);
}

TEST(SetupWizard, FinishSavesTheDraftOnceThroughTheModelAndCloses)
{
    // Starts out paused, so that the test can see Finish clear the flag in the stored settings.
    WizardHost host([](AppSettings &s) { s.paused = true; });
    host.toLastStep();
    host.wizard->setLaunchAtLogin(true);
    ASSERT_TRUE(host.primary()->isEnabled());
    host.pressReturn();
    EXPECT_EQ(host.closes, 1);
    // A finished setup closes the window too, but is not reported to the model as a cancelled one.
    EXPECT_TRUE(host.closesAtCancel.isEmpty());
    EXPECT_TRUE(host.fakes.store->stored.configured);
    EXPECT_FALSE(host.fakes.store->stored.paused);
    EXPECT_TRUE(host.fakes.store->stored.launchAtLogin);
    EXPECT_TRUE(host.fakes.journal->calls.contains(QStringLiteral("login:true")));
    // The saved settings have taken effect as well: the triggers are armed for the corner, not
    // merely stored.
    EXPECT_EQ(host.fakes.triggers->armed(), TriggerController::Armed::corner);
}

TEST(SetupWizard, AFailedFinishStaysOnTheLastStepWithTheError)
{
    WizardHost host;
    host.toLastStep();
    // The login item is changed as part of finishing, so this makes the save fail after all the
    // gates are open.
    host.fakes.login->fails = true;
    host.wizard->setLaunchAtLogin(true);
    // On the last step advance() is Finish, as Return is. Its failure must neither close the
    // window nor leave the settings marked as configured.
    host.wizard->advance();
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(host.wizard->step(), 2);
    EXPECT_EQ(host.wizard->errorMessage(), QStringLiteral("The login item could not be changed."));
    EXPECT_FALSE(host.fakes.store->stored.configured);
}

// The permission card in each kind of session, with the display readable or not.
// X11 lets every program read the screen: the card speaks of screen access, offers
// only a check again while the display cannot be read, and no relaunch; a Wayland
// session keeps the permission's words, its buttons and the relaunch.
TEST(SetupWizard, ThePermissionCardSaysWhatTheSessionHas)
{
    const QString x11Readable = QStringLiteral(
        "Scryline can read the display under your pointer. It takes single still frames, only when you trigger it, "
        "and records nothing.");
    const QString x11Unreadable = QStringLiteral(
        "Scryline cannot read this display: the X server refused it the screen's picture, as it may over a remote or "
        "restricted connection. Check again from a desktop session on this computer.");
    const QString waylandMissing = QStringLiteral(
        "Scryline reads the screen through an X11 session, and this is a Wayland session, which does not let it read "
        "the display. Log in to an X11 session to use Scryline.");
    // The three flags at the end say which buttons the card offers. Without access, X11 offers
    // Re-check alone, while Wayland offers all three.
    const struct {
        const char *name;
        bool wayland;
        bool granted;
        QString title;
        QString explanation;
        bool grant;
        bool recheck;
        bool relaunch;
    } cases[] = {
        {"x11 readable", false, true, QStringLiteral("Screen access"), x11Readable, false, false, false},
        {"x11 unreadable", false, false, QStringLiteral("Screen access"), x11Unreadable, false, true, false},
        {"wayland", true, false, QStringLiteral("Screen Recording permission"), waylandMissing, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Session session(c.wayland);
        WizardHost host({}, c.granted);
        const QStringList texts = host.texts();
        EXPECT_TRUE(texts.contains(c.title)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(c.explanation)) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts.contains(relaunchNote), c.relaunch);
        // Exactly one of the two notes belongs to each session; together with the line above, this
        // proves that the card picked the right one.
        EXPECT_TRUE(texts.contains(c.relaunch ? relaunchNote : captureNote));
        if (!c.wayland) {
            for (const QString &text : texts) {
                EXPECT_FALSE(text.contains(QStringLiteral("Recording"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("Granting"))) << text.toStdString();
            }
        }
        EXPECT_EQ(host.button(QStringLiteral("Grant access")) != nullptr, c.grant);
        EXPECT_EQ(host.button(QStringLiteral("Re-check")) != nullptr, c.recheck);
        EXPECT_EQ(host.button(QStringLiteral("Relaunch now")) != nullptr, c.relaunch);
        // Looks among hidden widgets too, unlike button(): under X11 the relaunch button is not
        // just out of sight but absent.
        EXPECT_EQ(host.wizard->findChild<QAbstractButton *>(QStringLiteral("onboardingRelaunchAction")) != nullptr,
                  c.relaunch);
        // On this step a pill appears only with the access, the same condition that enables
        // Continue.
        EXPECT_EQ(host.pill() != nullptr, c.granted);
        EXPECT_EQ(host.primary()->isEnabled(), c.granted);
    }
}

TEST(SetupWizard, TheFreeSpaceInEachRowKeepsTheRowsSpacingOnBothItsSides)
{
    // Laid out as tight as they go, the items around each free space stand the
    // stack's spacing, the space's least length and the spacing again apart; at the
    // row's start or end, the spacing and the least length.
    for (const bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "wayland" : "x11");
        const Session session(wayland);
        WizardHost host({}, false);
        // The note has no name of its own to look for, so it is found by the text that this
        // session gives it.
        KitText *note = nullptr;
        for (KitText *text : host.wizard->findChildren<KitText *>())
            if (text->text() == (wayland ? relaunchNote : captureNote))
                note = text;
        ASSERT_TRUE(note);
        // Null under X11, where the button does not exist; the table below then measures to the
        // end of the row.
        QWidget *relaunch = host.wizard->findChild<QWidget *>(QStringLiteral("onboardingRelaunchAction"));
        // A null on either side stands for that end of the row. The spacing counts once for each
        // neighbour: 16 + 12 + 16 = 44 with the relaunch button after the space, 16 + 12 = 28
        // without it.
        const test::StackGapCase cases[] = {
            {"disclosure row: the row's start, at least 12, View more; spacing 0", nullptr,
             host.wizard->findChild<QWidget *>(QStringLiteral("onboardingPrivacyDisclosureToggle")), 0 + 12},
            // Under X11 no relaunch follows the space.
            {"note row: the note, at least 12, Relaunch now; spacing 16", note, relaunch,
             wayland ? 16 + 12 + 16 : 16 + 12},
        };
        for (const auto &c : cases)
            EXPECT_EQ(test::leastGap(c.before, c.after), c.gap) << c.place;
    }
}

TEST(SetupWizard, ThePermissionCardFollowsTheAccessAndReCheck)
{
    // Access granted: the Ready pill alone, and Continue enabled.
    const auto expectReady = [](const WizardHost &host) {
        // Fatal, since the next line reads the pill's text.
        ASSERT_TRUE(host.pill());
        EXPECT_EQ(host.pill()->text(), QStringLiteral("Ready"));
        EXPECT_EQ(host.button(QStringLiteral("Grant access")), nullptr);
        EXPECT_EQ(host.button(QStringLiteral("Re-check")), nullptr);
        EXPECT_TRUE(host.primary()->isEnabled());
    };
    {
        // Not readable: a re-check that still reads no access keeps the card as it
        // is, the first that reads it turns the card to Ready.
        const Session x11(false);
        // Unreadable at first: no pill, and Re-check as the way on.
        WizardHost host({}, false);
        EXPECT_EQ(host.pill(), nullptr);
        ASSERT_NE(host.button(QStringLiteral("Re-check")), nullptr);
        // The fake still refuses, so the click reads the same answer again and nothing on the card
        // may change.
        host.button(QStringLiteral("Re-check"))->click();
        EXPECT_EQ(host.pill(), nullptr);
        EXPECT_NE(host.button(QStringLiteral("Re-check")), nullptr);
        EXPECT_FALSE(host.primary()->isEnabled());
        // The flag alone changes nothing on the card; it takes the click below to read it.
        host.fakes.permissions->granted = true;
        host.button(QStringLiteral("Re-check"))->click();
        expectReady(host);
        EXPECT_TRUE(host.texts().contains(QStringLiteral(
            "Scryline can read the display under your pointer. It takes single still frames, only when you trigger it, "
            "and records nothing.")));
    }
    {
        // Where there is a permission, Grant access asks once and follows the answer.
        const Session wayland(true);
        WizardHost host({}, false);
        // The fake stays without access until it is asked and grants it then, so Ready can only
        // come from the request itself.
        host.fakes.permissions->grantOnRequest = true;
        host.button(QStringLiteral("Grant access"))->click();
        // A second request for one press would show up as a 2 in the journal.
        EXPECT_EQ(host.fakes.journal->calls.count(QStringLiteral("requestPermission")), 1);
        expectReady(host);
    }
}

TEST(SetupWizard, TheReadyStepShowsTheServiceCheckAsItRuns)
{
    WizardHost host;
    // Set before the arrival, whose check would otherwise get the fake's usual answer.
    host.fakes.analysis->nextHealth = ScrylineError::serviceUnavailable();
    // Two plain advances instead of toLastStep(), which would let the check end before its running
    // state could be looked at.
    host.wizard->advance();
    host.wizard->advance();
    ASSERT_EQ(host.wizard->step(), 2);
    // What the step shows while a check runs, used for the first check and for both repeats. The
    // button is disabled under its other title, so a second press cannot start another check
    // meanwhile.
    const auto expectChecking = [&] {
        ASSERT_TRUE(host.pill());
        EXPECT_TRUE(host.pill()->isChecking());
        EXPECT_EQ(host.pill()->text(), QStringLiteral("Checking"));
        QAbstractButton *check = host.button(QStringLiteral("Checking\u2026"));
        ASSERT_TRUE(check);
        EXPECT_FALSE(check->isEnabled());
        EXPECT_TRUE(host.texts().contains(QStringLiteral("Contacting the Scryline analysis service\u2026")));
    };
    // Arriving starts a check.
    expectChecking();
    // The fake answers only once the clock has moved, so the running state above holds for as long
    // as the test needs it.
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.pill()->text(), QStringLiteral("Not connected"));
    ASSERT_TRUE(host.button(QStringLiteral("Check connection")));
    EXPECT_TRUE(host.button(QStringLiteral("Check connection"))->isEnabled());
    // The step repeats the model's own status text, so the test does not fix its wording here.
    EXPECT_TRUE(host.texts().contains(host.model->serviceStatus()));
    EXPECT_FALSE(host.primary()->isEnabled());

    host.fakes.analysis->nextHealth = HealthResponse{QStringLiteral("ok"), QStringLiteral("1.0"), {}};
    host.button(QStringLiteral("Check connection"))->click();
    expectChecking();
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.pill()->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(host.primary()->isEnabled());

    // A new check after a good one: the pill says Checking, Finish stays enabled
    // on the earlier answer until the new one arrives.
    host.fakes.analysis->nextHealth = ScrylineError::serviceUnavailable();
    host.button(QStringLiteral("Check connection"))->click();
    expectChecking();
    // Starting a check does not withdraw the earlier good answer; only the failing one that
    // arrives below disables Finish.
    EXPECT_TRUE(host.primary()->isEnabled());
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.pill()->text(), QStringLiteral("Not connected"));
    EXPECT_FALSE(host.primary()->isEnabled());
}

// On a desktop without a tray the last step says what takes the icon's place, before
// the wizard goes; it follows a tray that comes or goes while the step is shown, and
// the earlier steps never say it.
TEST(SetupWizard, TheLastStepSaysWhatTakesTheMissingTraysPlace)
{
    const QString note = QStringLiteral(
        "This desktop shows no tray, so Scryline will have no icon there. Finish opens the settings window instead; "
        "closing it leaves Scryline running, and launching Scryline again brings it back.");
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        WizardHost host;
        host.model->setTrayAvailable(tray);
        // Looks at steps 0 and 1 before leaving each of them, so the loop ends on the last step.
        for (int step = 0; step < 2; ++step) {
            EXPECT_FALSE(host.texts().contains(note)) << "step " << step;
            host.wizard->advance();
        }
        ASSERT_EQ(host.wizard->step(), 2);
        EXPECT_EQ(host.texts().contains(note), !tray);
        // Changes the tray three times and ends on the opposite of how it began: starting without
        // a tray, it goes there, gone, there.
        for (const bool now : {!tray, tray, !tray}) {
            host.model->setTrayAvailable(now);
            EXPECT_EQ(host.texts().contains(note), !now) << (now ? "a tray came" : "the tray went");
        }
        // Back and forward again, with the tray as it stands.
        host.wizard->back();
        host.wizard->advance();
        // The tray now stands at !tray, so the note is due exactly when tray is true.
        EXPECT_EQ(host.texts().contains(note), tray);
    }
}

TEST(SetupWizard, AFailedRelaunchIsShownInTheCaption)
{
    // The relaunch button exists only in a Wayland session; without this the lookup by name below
    // would return null.
    const Session wayland(true);
    WizardHost host;
    host.fakes.relauncher->fails = true;
    host.wizard->findChild<QAbstractButton *>(QStringLiteral("onboardingRelaunchAction"))->click();
    // Lets anything queued by the click arrive before the message is read.
    QCoreApplication::processEvents();
    // A failed relaunch leaves the wizard open where it was, with the message as the only change.
    EXPECT_EQ(host.wizard->step(), 0);
    EXPECT_EQ(host.wizard->errorMessage(),
              QStringLiteral("Scryline couldn\u2019t restart itself. Quit it and open it again from your applications menu."));
}

// The first press opens the details, the second closes them: each time the card
// grows or shrinks through the heights between on the disclosure curve while the
// details fade, and the button's title and hint follow at once.
TEST(SetupWizard, ThePrivacyDetailsGrowOpenAndTheSecondPressClosesThem)
{
    // Keeps the desktop's own reduced-motion setting out of the test, which needs the heights in
    // between.
    test::ReduceMotion motion(false);
    WizardHost host;
    auto *toggle = host.wizard->findChild<QAbstractButton *>(QStringLiteral("onboardingPrivacyDisclosureToggle"));
    auto *details = host.wizard->findChild<QWidget *>(QStringLiteral("onboardingPrivacyDetails"));
    auto *body = host.wizard->findChild<DisclosureBody *>();
    ASSERT_TRUE(toggle && details && body);
    // The card is the welcome step's parent; its height is what the user sees grow.
    QWidget *card = host.wizard->findChild<QWidget *>(QStringLiteral("welcomeStep"))->parentWidget();
    const auto cardHeight = [&](int milliseconds) {
        // Puts the animation at a chosen moment and settles the layouts before measuring, so the
        // heights do not depend on how fast the test runs.
        body->heightAnimation()->setCurrentTime(milliseconds);
        test::settleLayouts();
        return card->height();
    };
    // Measured before the first press, as the height that the second press has to come back to.
    const int closed = cardHeight(0);
    const int duration = ScrylineMotion::disclosure(false).durationMilliseconds();
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Shows the rest of the privacy details"));

    toggle->click();
    EXPECT_EQ(toggle->text(), QStringLiteral("View less"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Hides the rest of the privacy details"));
    EXPECT_EQ(body->heightAnimation()->duration(), duration);
    test::expectContentFade(details, 220, 1.0);
    // At time 0 the card still has its closed height: the press itself must not make it jump.
    int previous = cardHeight(0);
    EXPECT_EQ(previous, closed);
    // Samples the curve at a quarter, a half and three quarters of its duration. Each height has
    // to exceed the one before, so a card that snaps open at either end fails.
    for (int step = 1; step < 4; ++step) {
        const int now = cardHeight(duration * step / 4);
        EXPECT_GT(now, previous) << "step " << step;
        previous = now;
    }
    // The fade runs apart from the height animation and has to be brought to its end separately.
    test::finishContentFade(details);
    const int open = cardHeight(duration);
    EXPECT_GT(open, previous);

    toggle->click();
    // The state and the titles turn at the press, while the details are still on show and fading
    // to 0.0.
    EXPECT_FALSE(host.wizard->privacyDetailsShown());
    EXPECT_EQ(toggle->text(), QStringLiteral("View more"));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Shows the rest of the privacy details"));
    test::expectContentFade(details, 220, 0.0);
    EXPECT_TRUE(details->isVisibleTo(host.wizard.get())) << "still there while it fades";
    previous = cardHeight(0);
    EXPECT_EQ(previous, open);
    for (int step = 1; step < 4; ++step) {
        const int now = cardHeight(duration * step / 4);
        EXPECT_LT(now, previous) << "step " << step;
        previous = now;
    }
    test::finishContentFade(details);
    // Back to the very height measured at the start, so that opening and closing leave nothing
    // behind; only now are the details hidden.
    EXPECT_EQ(cardHeight(duration), closed);
    EXPECT_FALSE(details->isVisibleTo(host.wizard.get()));
}

TEST(SetupWizard, ThePrivacyDetailsOpenOnRequestAndSurviveAStepChange)
{
    WizardHost host;
    auto *toggle = host.wizard->findChild<QAbstractButton *>(QStringLiteral("onboardingPrivacyDisclosureToggle"));
    EXPECT_EQ(toggle->text(), QStringLiteral("View more"));
    // The details exist from the start and are merely hidden, so the lookup succeeds before the
    // first press.
    EXPECT_FALSE(host.wizard->findChild<QWidget *>(QStringLiteral("onboardingPrivacyDetails"))->isVisibleTo(host.wizard.get()));
    toggle->click();
    EXPECT_EQ(toggle->text(), QStringLiteral("View less"));
    EXPECT_TRUE(host.wizard->findChild<QWidget *>(QStringLiteral("onboardingPrivacyDetails"))->isVisibleTo(host.wizard.get()));
    // The notice introduces the notes folder by its place; the fact row names it.
    const QStringList texts = host.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "If you later choose LeetCode, every trigger sends both the still frame and text read on this computer "
        "regardless of Analysis Mode. The answer \u2014 not the screenshot \u2014 is saved in the notes folder, "
        "Documents/Scryline LeetCode.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("LeetCode answers in the notes folder")));
    // Leaves the first step and returns to it; the open state has to outlast the change.
    host.wizard->advance();
    host.wizard->back();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.wizard->privacyDetailsShown());
    // Takes the last match, so that if the wizard holds more than one such widget after the
    // return, the one added latest is judged.
    auto *details = host.wizard->findChildren<QWidget *>(QStringLiteral("onboardingPrivacyDetails")).last();
    EXPECT_TRUE(details->isVisibleTo(host.wizard.get()));
}

} // namespace
