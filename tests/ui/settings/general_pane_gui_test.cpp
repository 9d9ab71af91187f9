// The General pane over a model of fakes: the appearance switch and its fade, the
// start-up switches, the analysis mode and the privacy texts.

#include "support/AppModelFakes.h"
#include "support/ScopedEnv.h"
#include "support/StackGaps.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ContentFade.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsAttention.h"
#include "ui/settings/ThemeFade.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/InfoHint.h"
#include "../kit/KitTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// Builds a General pane over fakes, works it as a user would by clicking buttons found by object
// name, and checks the model, the drawn pixels, the accessible texts and the layout. PaneHost owns
// what the pane needs. An edit in the pane goes through the settings binding into the model, and
// the model's settingsChanged signal is the notice on which the binding is read again. A change
// made straight on the model takes the second half of that path, so tests can tell a pick from a
// change made elsewhere. Delays pass by advancing the fake clock, and animations are set to chosen
// times by hand.
struct PaneHost {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    ThemeFade fade;
    std::unique_ptr<SettingsAttention> attention;
    // The error text the pane shows: set when the model refuses an edit, cleared by the next edit
    // it accepts, and open to the pane to read and write through the errorMessage binding.
    std::optional<QString> caption;
    // Counts edits that come through the pane's settings binding, refused ones included. Changes a
    // test makes directly on the model are not counted.
    int writes = 0;
    // Declared last so that it is destroyed first: its context holds plain pointers to the model,
    // the attention, the fade and the clock, and bindings that reach into this host.
    std::unique_ptr<GeneralPane> pane;

    // `stored` edits the fake store's settings before anything is built from them, so a test
    // starts in the state it needs without a write being counted. An empty function leaves the
    // defaults.
    explicit PaneHost(const std::function<void(AppSettings &)> &stored = {})
    {
        fakes.store->stored.configured = true;
        if (stored)
            stored(fakes.store->stored);
        // Made after the store is filled, so that the model and the pane built on it start from
        // the test's settings.
        model = fakes.makeModel();
        attention = std::make_unique<SettingsAttention>(fakes.clock);
        SettingsPaneContext context;
        context.model = model.get();
        // The bindings below capture this pointer and `this`, so the host must stay where it was
        // built and its model must not be replaced while the pane lives.
        AppModel *m = model.get();
        context.settings = Binding<AppSettings>(
                               [m] { return m->settings(); },
                               [this, m](const AppSettings &edited) {
                                   // Counted before the update is tried, so an edit that throws
                                   // still counts as a write.
                                   ++writes;
                                   try {
                                       m->updateSettings(edited);
                                       // Reached only when updateSettings did not throw, so an old
                                       // error stays until an edit succeeds.
                                       caption.reset();
                                   } catch (const std::exception &error) {
                                       caption = QString::fromUtf8(error.what());
                                   }
                               })
                               .notifiedBy(m, &AppModel::settingsChanged);
        context.errorMessage = Binding<std::optional<QString>>([this] { return caption; },
                                                               [this](const std::optional<QString> &v) { caption = v; });
        context.attention = attention.get();
        context.themeFade = &fade;
        context.clock = &fakes.clock;
        pane = std::make_unique<GeneralPane>(context);
        pane->resize(800, 900);
        pane->show();
        // Delivers the events that showing the pane has posted, so that tests start from a pane
        // that is laid out.
        QCoreApplication::processEvents();
    }
    // Searches the whole tree under the pane and gives null when no child has both the name and
    // the type T. The caller keeps no ownership.
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }
    // Asks whether the widget is shown relative to the pane, so the state of the pane's own window
    // plays no part. A name that finds nothing counts as not visible, so a check that something is
    // gone means most beside one that sees it present.
    bool visible(const char *name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisibleTo(pane.get());
    }
    QString text(const char *name) const { return find<KitText>(name) ? find<KitText>(name)->text() : QStringLiteral("<none>"); }
};

// The press only starts the fade-out; the setting is swapped 160 ms later on the fake clock. At
// 159 ms the old value still stands. One millisecond on, the stored setting, the applied
// appearance, the button's texts and the fade's target, now back to 1, have all changed.
TEST(GeneralPane, TheAppearanceButtonFadesOutSwitchesAndFadesBackIn)
{
    // Set before the host is built, so that the pane is made and used under the same motion
    // setting.
    test::ReduceMotion motion(false);
    PaneHost host([](AppSettings &s) { s.useDarkAppearance = false; });
    auto *button = host.find<QAbstractButton>("appearanceModeToggle");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Switch to dark appearance"));
    EXPECT_EQ(test::accessibleText(button, QAccessible::Value), QStringLiteral("Light"));

    button->click();
    EXPECT_EQ(host.fade.target(), 0.0);
    EXPECT_FALSE(host.model->settings().useDarkAppearance); // not before the swap delay
    host.fakes.clock.advance(159ms);
    EXPECT_FALSE(host.model->settings().useDarkAppearance);
    host.fakes.clock.advance(1ms);
    EXPECT_TRUE(host.model->settings().useDarkAppearance);
    EXPECT_EQ(host.fakes.appearance->applied.back(), true);
    EXPECT_EQ(host.fade.target(), 1.0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Switch to light appearance"));
    EXPECT_EQ(test::accessibleText(button, QAccessible::Value), QStringLiteral("Dark"));

    // The appearance already stored: nothing happens.
    const int saves = host.fakes.store->saves;
    host.pane->setDarkAppearance(true);
    // Well past the 160 ms swap delay, so a save that was merely postponed would show up in the
    // count.
    host.fakes.clock.advance(500ms);
    EXPECT_EQ(host.fakes.store->saves, saves);
}

// The clock is never advanced here: the setting must have changed by the time click() returns, and
// the fade must neither have dipped nor be heading anywhere but full opacity.
TEST(GeneralPane, UnderReduceMotionTheAppearanceSwitchesAtOnce)
{
    test::ReduceMotion motion(true);
    PaneHost host([](AppSettings &s) { s.useDarkAppearance = true; });
    host.find<QAbstractButton>("appearanceModeToggle")->click();
    EXPECT_FALSE(host.model->settings().useDarkAppearance);
    EXPECT_EQ(host.fade.opacity(), 1.0);
    EXPECT_EQ(host.fade.target(), 1.0);
}

TEST(GeneralPane, ChoosingTheStoredModeWritesNothingAndTheOtherOnlyChangesTheMode)
{
    PaneHost host;
    // The test depends on which mode the fakes store at first: the first click has to land on the
    // chosen mode and the second on the other one.
    ASSERT_EQ(host.model->settings().analysisMode, AnalysisMode::hyperPrivate);
    const AppSettings before = host.model->settings();
    host.find<QAbstractButton>("analysisMode_hyperPrivate")->click();
    EXPECT_EQ(host.writes, 0);

    host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
    EXPECT_EQ(host.writes, 1);
    // Comparing the whole settings with a copy that differs in one field shows that the pick left
    // the other fields alone.
    AppSettings expected = before;
    expected.analysisMode = AnalysisMode::hyperAccurate;
    EXPECT_EQ(host.model->settings(), expected);
    EXPECT_EQ(test::accessibleText(host.find("analysisMode_hyperAccurate"), QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_EQ(test::accessibleText(host.find("analysisMode_hyperPrivate"), QAccessible::Value), QStringLiteral("Not selected"));
}

// Each mode row is one element read by its title and summary: its radio, texts and
// tag are not elements of their own. The card is a named container with the mode
// as its value.
TEST(GeneralPane, EachModeRowIsOneElementInANamedContainer)
{
    PaneHost host;
    const struct {
        const char *identifier;
        QString label;
    } rows[] = {
        {"analysisMode_hyperPrivate",
         QStringLiteral("Hyper Private. Sends only the words read on this computer \u2014 the frame goes instead when "
                        "there is too little readable text.")},
        {"analysisMode_hyperAccurate",
         QStringLiteral("Hyper Accurate. Sends the still frame itself every time. Better on dense or graphical screens.")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.identifier);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(host.find(row.identifier));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->text(QAccessible::Name), row.label);
        EXPECT_EQ(element->childCount(), 0);
    }
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(host.find("analysisModeControl"));
    EXPECT_EQ(card->role(), QAccessible::Grouping);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Analysis mode"));
    EXPECT_EQ(card->text(QAccessible::Value), QStringLiteral("Hyper Private"));
}

TEST(GeneralPane, PickingTheOtherModeSlidesTheBandOrCrossFadesItUnderReduceMotion)
{
    struct Case {
        bool reduceMotion;
        ScrylineAnimation animation;
    };
    for (const Case &c : {Case{false, ScrylineMotion::selection(false)}, Case{true, ScrylineMotion::selection(true)}}) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        PaneHost host;
        QWidget *control = host.find("analysisModeControl");
        // Looks at direct children only, so that an animation belonging to a widget deeper in the
        // control is not taken for the band's.
        auto *band = control->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(band, nullptr);

        host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
        // The model takes the new mode at once, while the band is still on its way; the animation
        // is for show and delays nothing.
        EXPECT_EQ(host.model->settings().analysisMode, AnalysisMode::hyperAccurate);
        EXPECT_EQ(band->state(), QAbstractAnimation::Running) << "the model's change notice must not settle it first";
        EXPECT_EQ(band->duration(), c.animation.durationMilliseconds());
        EXPECT_EQ(band->easingCurve(), c.animation.easingCurve());
        // Setting the time to the full duration ends the animation, so the test need not wait for
        // it in real time.
        band->setCurrentTime(band->duration());
        EXPECT_EQ(band->state(), QAbstractAnimation::Stopped);

        // A change that comes another way moves the band at once.
        AppSettings elsewhere = host.model->settings();
        elsewhere.analysisMode = AnalysisMode::hyperPrivate;
        // Goes straight to the model instead of through a click, so the pane learns of it only by
        // the change notice and has no pick to animate.
        host.model->updateSettings(elsewhere);
        EXPECT_EQ(band->state(), QAbstractAnimation::Stopped);
    }
    // The loop compares the band with ScrylineMotion itself and would follow a change there; these
    // two lines fix the actual lengths, 300 ms for the slide and 140 ms for the cross-fade.
    EXPECT_EQ(ScrylineMotion::selection(false).durationMilliseconds(), 300);
    EXPECT_EQ(ScrylineMotion::selection(true).durationMilliseconds(), 140);
}

// Where the band is drawn now: the first pixel of its colour down a column of the
// rows that no text reaches.
int bandTop(QWidget *control, QRgb band)
{
    // Draws the control afresh at the animation's present time. Rows are counted in image pixels,
    // which match the widget's own heights at a device pixel ratio of 1.
    const QImage image = control->grab().toImage();
    const int x = image.width() * 3 / 4;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == band)
            return y;
    // No row had exactly this colour. Lines blended at an edge do not match either, so a caller
    // should allow for the band's first line being skipped.
    return -1;
}

// The band's slide goes on through any update that leaves the mode alone: the screen
// access read again when the application becomes active, another setting changed
// elsewhere, a service check.
TEST(GeneralPane, AnUpdateDuringTheSlideLetsTheBandMoveOn)
{
    struct Case {
        const char *name;
        std::function<void(PaneHost &)> update;
    };
    // Three updates that reach the pane in different ways and have in common that the analysis
    // mode stays as it was.
    const Case cases[] = {
        {"screen access read again", [](PaneHost &host) { host.model->refreshSystemState(); }},
        {"another setting changed elsewhere",
         [](PaneHost &host) {
             AppSettings edited = host.model->settings();
             edited.showInMenuBar = !edited.showInMenuBar;
             host.model->updateSettings(edited);
         }},
        {"a service check", [](PaneHost &host) { host.find<QAbstractButton>("serviceConnectionAction")->click(); }},
    };
    test::ReduceMotion motion(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneHost host;
        QWidget *control = host.find("analysisModeControl");
        auto *band = control->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(band, nullptr);
        const QImage settled = control->grab().toImage();
        // Sampled inside the first row, where the band rests before the pick, and in the same
        // column that bandTop searches.
        const QRgb colour = settled.pixel(settled.width() * 3 / 4, 10);
        // A transparent sample would mean the band was missed, and bandTop would then be looking
        // for empty background.
        ASSERT_NE(qAlpha(colour), 0);
        const int start = bandTop(control, colour);
        ASSERT_GE(start, 0);
        ASSERT_LE(start, 1) << "the card's rounded clip may soften the top line";
        const int end = int(std::lround((control->height() - 1) / 2.0)) + 1;

        host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
        // Puts the 300 ms slide at 90 ms by hand, so the positions measured do not depend on how
        // fast the machine runs.
        band->setCurrentTime(90);
        const int early = bandTop(control, colour);
        EXPECT_GT(early, start);
        EXPECT_LT(early, end);

        c.update(host);
        EXPECT_EQ(band->state(), QAbstractAnimation::Running);
        // The same position to the pixel: the update may neither finish the slide nor start it
        // over from the first row.
        EXPECT_EQ(bandTop(control, colour), early) << "the update must not snap the band to its end";
        // Moving further from the same running animation shows that it is still bound for the
        // second row after the update.
        band->setCurrentTime(180);
        const int later = bandTop(control, colour);
        EXPECT_GT(later, early);
        EXPECT_LT(later, end);
        band->setCurrentTime(band->duration());
        EXPECT_EQ(bandTop(control, colour), end);
        // Lets the connection check that the third case started come to its answer before the host
        // is destroyed.
        host.fakes.clock.advance(100ms);
        QCoreApplication::processEvents();
    }
}

// A pick turns the radios in the band's animation: the new dot fades in as the old
// one fades out; a change from elsewhere turns them at once.
TEST(GeneralPane, TheRadiosChangeWithTheBand)
{
    test::ReduceMotion motion(false);
    PaneHost host;
    QWidget *control = host.find("analysisModeControl");
    // How opaque the row's radio is at its centre, drawn without any background.
    const auto dot = [&](const char *row) {
        QWidget *widget = host.find(row);
        // Starts fully transparent and is drawn without the window background, so the alpha read
        // at the radio's centre comes from the row's own drawing: 0 for no dot, 255 for a full
        // one.
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(16 + 8, widget->height() / 2));
    };
    // Moves whatever is running anywhere under the control to the same time, so that the band and
    // the radios stay in step however many animations they use. Stopped animations are left alone,
    // as setting their time would change what they show.
    const auto driveTo = [&](int milliseconds) {
        for (auto *animation : control->findChildren<QVariantAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(milliseconds);
    };
    EXPECT_EQ(dot("analysisMode_hyperPrivate"), 255);
    EXPECT_EQ(dot("analysisMode_hyperAccurate"), 0);

    host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
    // A third of 300 ms is 100 ms, at which both dots must be partly there: neither 0 nor 255.
    driveTo(ScrylineMotion::selection(false).durationMilliseconds() / 3);
    const int fadingOut = dot("analysisMode_hyperPrivate");
    const int fadingIn = dot("analysisMode_hyperAccurate");
    EXPECT_GT(fadingOut, 0);
    EXPECT_LT(fadingOut, 255);
    EXPECT_GT(fadingIn, 0);
    EXPECT_LT(fadingIn, 255);
    driveTo(ScrylineMotion::selection(false).durationMilliseconds());
    EXPECT_EQ(dot("analysisMode_hyperPrivate"), 0);
    EXPECT_EQ(dot("analysisMode_hyperAccurate"), 255);

    AppSettings elsewhere = host.model->settings();
    elsewhere.analysisMode = AnalysisMode::hyperPrivate;
    // No animation is driven after this, so the values below hold only if the radios turned during
    // the update itself.
    host.model->updateSettings(elsewhere);
    EXPECT_EQ(dot("analysisMode_hyperPrivate"), 255);
    EXPECT_EQ(dot("analysisMode_hyperAccurate"), 0);
}

TEST(GeneralPane, ClosedPrivacyDetailsFadeOutAndAreThenRemoved)
{
    // Runs through the shared timings, which pair a motion setting with the length of fade
    // expected under it.
    for (const test::PanelFadeTiming &c : test::panelFadeTimings) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        PaneHost host;
        QWidget *details = host.find("privacyDisclosureBody");
        auto *toggle = host.find<QAbstractButton>("privacyDisclosureToggle");
        toggle->click();
        test::expectContentFade(details, c.milliseconds, 1.0);
        // The opening fade is brought to its end first, so that the closing fade below starts from
        // full opacity.
        test::finishContentFade(details);

        toggle->click();
        EXPECT_EQ(toggle->text(), QStringLiteral("What this means"));
        test::expectContentFade(details, c.milliseconds, 0.0);
        EXPECT_TRUE(host.visible("privacyDisclosureBody")) << "still there while it fades";
        // The body is hidden by the end of the fade, not by the press: it is visible just before
        // this call and gone just after.
        test::finishContentFade(details);
        EXPECT_FALSE(host.visible("privacyDisclosureBody"));
    }
}

// The privacy card grows and shrinks with its details on the disclosure curve: the
// footer under them moves through the heights between, never jumping, and the
// divider above the details fades with them.
TEST(GeneralPane, ThePrivacyCardGrowsAndShrinksWithItsDetails)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        test::ReduceMotion motion(reduced);
        PaneHost host;
        host.pane->resize(800, 1400); // room for the open details
        auto *body = host.pane->findChild<DisclosureBody *>();
        ASSERT_NE(body, nullptr);
        // Looked up inside the disclosure's content, since the pane may hold other dividers that
        // do not belong to the details.
        auto *divider = body->content()->findChild<CardDivider *>();
        ASSERT_NE(divider, nullptr);
        QWidget *footer = host.find("privacyServiceRow");
        // Gives the footer's top edge with the height animation at a chosen time. The layouts have
        // to settle in between, because a new height moves the footer only once the layout has
        // been worked out again.
        const auto footerTop = [&](int milliseconds) {
            body->heightAnimation()->setCurrentTime(milliseconds);
            test::settleLayouts();
            return footer->y();
        };
        test::settleLayouts();
        const int closed = footer->y();
        auto *toggle = host.find<QAbstractButton>("privacyDisclosureToggle");
        const ScrylineAnimation disclosure = ScrylineMotion::disclosure(reduced);
        // The fades have lengths of their own, checked separately from the duration and curve of
        // the height animation.
        const int fade = reduced ? 160 : 220;

        toggle->click();
        QVariantAnimation *height = body->heightAnimation();
        EXPECT_EQ(height->duration(), disclosure.durationMilliseconds());
        EXPECT_EQ(height->easingCurve(), disclosure.easingCurve());
        test::expectContentFade(divider, fade, 1.0);
        // At time 0 the footer must be exactly where it was, which rules out a jump at the start.
        EXPECT_EQ(footerTop(0), closed);
        int previous = closed;
        // Samples the slide at one, two and three quarters of its duration. Each position must lie
        // strictly below the one before, so a height that changes in a single leap fails.
        for (int step = 1; step < 4; ++step) {
            const int now = footerTop(height->duration() * step / 4);
            EXPECT_GT(now, previous) << "step " << step;
            previous = now;
        }
        // The fades are ended separately, as footerTop moves the height animation alone.
        test::finishContentFade(divider);
        test::finishContentFade(host.find("privacyDisclosureBody"));
        const int open = footerTop(height->duration());
        EXPECT_GT(open, previous);

        toggle->click();
        test::expectContentFade(divider, fade, 0.0);
        EXPECT_EQ(footerTop(0), open);
        previous = open;
        for (int step = 1; step < 4; ++step) {
            const int now = footerTop(height->duration() * step / 4);
            EXPECT_LT(now, previous) << "step " << step;
            // Still short of the closed position at three quarters of the way, so the card has not
            // collapsed ahead of its animation.
            EXPECT_GT(now, closed) << "step " << step;
            previous = now;
        }
        test::finishContentFade(divider);
        test::finishContentFade(host.find("privacyDisclosureBody"));
        // Back to the very pixel it started from, so opening and closing leaves no extra space
        // behind.
        EXPECT_EQ(footerTop(height->duration()), closed);
        EXPECT_FALSE(divider->isVisibleTo(host.pane.get()));
    }
}

// The preset overrides the mode without replacing it: the accessible value still names the stored
// mode and adds what overrides it, and a click still changes that mode. Of the dimming, only the
// presence of a graphics effect is checked, not its strength.
TEST(GeneralPane, LeetCodeDimsTheModesAndSaysItOverridesThem)
{
    PaneHost host([](AppSettings &s) { s.preset = Preset::leetCode; });
    QWidget *control = host.find("analysisModeControl");
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->graphicsEffect(), nullptr);
    EXPECT_EQ(test::accessibleText(control, QAccessible::Value), QStringLiteral("Hyper Private, overridden by LeetCode"));
    // Still clickable: the choice is kept for the other presets.
    host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
    EXPECT_EQ(host.model->settings().analysisMode, AnalysisMode::hyperAccurate);
}

TEST(GeneralPane, PrivacyTextsFollowTheModeAndThePreset)
{
    // The expected texts for one pairing of preset and mode. LeetCode decides the fact, the
    // summary and the notes warning whatever the mode, while the frame rule follows the mode
    // alone; the two LeetCode cases differ in nothing else.
    struct Case {
        Preset preset;
        AnalysisMode mode;
        QString fact;
        QString summary;
        bool frameRule;
        bool notesWarning;
    };
    const QString privateSummary =
        QStringLiteral("Each trigger sends this display's text; the frame goes only when too little text is readable.");
    const QString accurateSummary =
        QStringLiteral("Each trigger sends one frame of this display. No words are read from your screen.");
    const QString leetCodeSummary =
        QStringLiteral("LeetCode is for practice, not live tests, and saves its answers to the notes folder.");
    const Case cases[] = {
        {Preset::mcq, AnalysisMode::hyperPrivate, QStringLiteral("Hyper Private"), privateSummary, true, false},
        {Preset::summary, AnalysisMode::hyperAccurate, QStringLiteral("Hyper Accurate"), accurateSummary, false, false},
        {Preset::leetCode, AnalysisMode::hyperPrivate, QStringLiteral("Screenshot and text"), leetCodeSummary, true, true},
        {Preset::leetCode, AnalysisMode::hyperAccurate, QStringLiteral("Screenshot and text"), leetCodeSummary, false, true},
    };
    for (const Case &c : cases) {
        PaneHost host([&](AppSettings &s) {
            s.preset = c.preset;
            s.analysisMode = c.mode;
        });
        // The details start closed in every new pane, so the click that follows opens them.
        EXPECT_FALSE(host.visible("privacyDisclosureBody"));
        host.find<QAbstractButton>("privacyDisclosureToggle")->click();
        EXPECT_TRUE(host.visible("privacyDisclosureBody"));
        EXPECT_EQ(host.find<QAbstractButton>("privacyDisclosureToggle")->text(), QStringLiteral("Hide details"));
        EXPECT_EQ(host.text("privacyFactAnalysisMode"), c.fact);
        EXPECT_EQ(host.text("privacySummary"), c.summary);
        EXPECT_EQ(host.visible("leetCodeNotesPrivacy"), c.notesWarning) << int(c.preset);
        // The wording is checked in all four cases, as text() also reads a hidden label; whether
        // it is shown is the line above.
        EXPECT_EQ(host.text("leetCodeNotesPrivacy"),
                  QStringLiteral("The answer \u2014 never the screenshot \u2014 goes to the notes folder."));
        // The frame rule is true only in Hyper Private.
        bool frameRuleShown = false;
        // This paragraph is found by its words. If it is missing altogether, it counts as not
        // shown.
        for (KitText *text : host.pane->findChildren<KitText *>()) {
            if (text->text().contains(QStringLiteral("The frame itself is sent only when")))
                frameRuleShown = text->isVisibleTo(host.pane.get());
        }
        EXPECT_EQ(frameRuleShown, c.frameRule) << int(c.mode);
    }
}

TEST(GeneralPane, WrappedTextsStandTheirLineSpacingApart)
{
    PaneHost host([](AppSettings &s) { s.preset = Preset::leetCode; });
    host.find<QAbstractButton>("privacyDisclosureToggle")->click();
    auto spacingOf = [&host](const QString &startingWith) {
        for (KitText *text : host.pane->findChildren<KitText *>())
            if (text->text().startsWith(startingWith))
                return text->lineSpacing();
        // No real spacing is negative, so a helper whose wording has changed fails the comparison
        // instead of being skipped.
        return -1.0;
    };
    // The startup tiles' helpers.
    for (const QString &helper :
         {QStringLiteral("Mirrors Startup Applications"), QStringLiteral("Scryline keeps running when this is off")})
        EXPECT_DOUBLE_EQ(spacingOf(helper), 5.4) << helper.toStdString();
    // The analysis modes' summaries.
    for (const char *row : {"analysisMode_hyperPrivate", "analysisMode_hyperAccurate"}) {
        int summaries = 0;
        for (KitText *text : host.find(row)->findChildren<KitText *>()) {
            // A row holds other texts besides the summary; the summary is told apart by being the
            // one that wraps.
            if (text->lines() != KitText::Lines::wrap)
                continue;
            ++summaries;
            EXPECT_DOUBLE_EQ(text->lineSpacing(), 6.0) << row;
        }
        // Without this count, a row whose summary was gone or no longer wrapped would pass with
        // nothing checked.
        EXPECT_EQ(summaries, 1) << row;
    }
    // Every paragraph of the privacy details.
    const QList<KitText *> paragraphs = host.find("privacyDisclosureBody")->findChildren<KitText *>();
    // Makes sure that the loop below has paragraphs to go through, as it would pass on an empty
    // list.
    ASSERT_GE(paragraphs.size(), 6);
    for (KitText *paragraph : paragraphs)
        EXPECT_DOUBLE_EQ(paragraph->lineSpacing(), 7.2) << paragraph->text().toStdString();
}

TEST(GeneralPane, TheStartupSwitchesAndTheLeetCodeExceptionNameLinuxPlaces)
{
    PaneHost host;
    // Gathers the visible texts anew at each call, so the same question can be put before and
    // after the details are opened.
    const auto shown = [&] {
        QStringList texts;
        for (const KitText *text : host.pane->findChildren<KitText *>()) {
            if (text->isVisibleTo(host.pane.get()))
                texts << text->text();
        }
        return texts;
    };
    auto *tray = host.find<QAbstractButton>("menuBarVisibilityToggle");
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->accessibleName(), QStringLiteral("Show in the tray"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Show in the tray")));
    EXPECT_EQ(host.find<QAbstractButton>("launchAtLoginToggle")->accessibleDescription(),
              QStringLiteral("Mirrors Startup Applications"));

    host.find<QAbstractButton>("privacyDisclosureToggle")->click();
    EXPECT_TRUE(shown().contains(QStringLiteral(
        "LeetCode is the exception: it sends both the frame and the text on every trigger, whatever the mode above. "
        "Answers \u2014 never screenshots \u2014 are saved to the notes folder, Documents/Scryline LeetCode.")));
}

// The header centres its title on the row; the hint and the button keep to the
// row's top, whatever their own heights, with the details shown or hidden.
TEST(GeneralPane, ThePrivacyHeaderPinsItsHintAndButtonToTheRowTop)
{
    PaneHost host;
    QWidget *hint = host.find("privacyHint");
    ASSERT_TRUE(hint);
    QWidget *title = nullptr;
    for (KitText *text : host.pane->findChildren<KitText *>()) {
        // Compared without regard to case, so that the heading is found whether its text is stored
        // in capitals or not.
        if (text->text().compare(QStringLiteral("Privacy"), Qt::CaseInsensitive) == 0)
            title = text;
    }
    ASSERT_TRUE(title);
    // Positions are taken in the pane's coordinates, because y() alone is relative to each
    // widget's own parent and could not be compared between them.
    const auto top = [&](QWidget *widget) { return widget->mapTo(host.pane.get(), QPoint(0, 0)).y(); };
    const auto centre = [&](QWidget *widget) { return widget->mapTo(host.pane.get(), widget->rect().center()).y(); };
    // The closed state has to come first: the second pass clicks the toggle once, in the same
    // pane, to open the details.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        if (shown)
            host.find<QAbstractButton>("privacyDisclosureToggle")->click();
        test::settleLayouts();
        QWidget *toggle = host.find("privacyDisclosureToggle");
        // With equal heights, items pinned to the top and items centred on the row would stand in
        // the same place, and the test could not tell them apart.
        ASSERT_NE(toggle->height(), hint->height()) << "the case needs items of two heights";
        // The row's extent is worked out from the two items. With both tops at 40 and heights of
        // 30 and 20, the row starts at 40 and is max(70, 60) - 40 = 30 high, so the title's centre
        // belongs at 55.
        const int rowTop = std::min(top(toggle), top(hint));
        const int rowHeight = std::max(top(toggle) + toggle->height(), top(hint) + hint->height()) - rowTop;
        EXPECT_EQ(top(toggle), rowTop);
        EXPECT_EQ(top(hint), rowTop);
        // One pixel of leeway, since halving whole numbers may round the two centres differently.
        EXPECT_LE(std::abs(centre(title) - (rowTop + rowHeight / 2)), 1);
    }
}

TEST(GeneralPane, TheFreeSpaceInEachRowKeepsTheRowsSpacingOnBothItsSides)
{
    // Laid out as tight as they go, the items around each free space stand the
    // stack's spacing, the space's least length and the spacing again apart; with
    // nothing after the space, the item before it ends spacing + least length before
    // the row's end.
    PaneHost host;
    host.fakes.permissions->granted = false;
    host.model->refreshSystemState();
    // Finds a text by its words, for items that are not looked up by name. A miss is recorded as a
    // failure naming the words, and null is returned.
    const auto text = [&](const QString &words) -> QWidget * {
        for (KitText *candidate : host.pane->findChildren<KitText *>())
            if (candidate->text().compare(words, Qt::CaseInsensitive) == 0)
                return candidate;
        ADD_FAILURE() << words.toStdString();
        return nullptr;
    };
    // The column of a mode's title and summary.
    const auto texts = [&](const char *row) { return host.find(row)->layout()->itemAt(1)->layout(); };
    // Found by its type inside the Hyper Private row; the case below for the other row has no tag
    // and measures to the row's end.
    QWidget *defaultTag = host.find("analysisMode_hyperPrivate")->findChild<Tag *>();
    ASSERT_TRUE(defaultTag);
    // The last number is the gap expected at the tightest layout. Between two items it is spacing,
    // least length and spacing, 12 + 12 + 12 = 36. Where nothing follows, the second spacing falls
    // away: 12 + 12 = 24, and in the footer 16 + 0 = 16. A null `after` stands for the row's end.
    const test::StackGapCase cases[] = {
        {"Startup heading: eyebrow, at least 12, appearance button", text(QStringLiteral("Startup")),
         host.find("appearanceModeToggle"), 12 + 12 + 12},
        {"Launch at login tile: title, at least 12, switch", text(QStringLiteral("Launch at login")),
         host.find("launchAtLoginToggle"), 12 + 12 + 12},
        {"Show in the tray tile: title, at least 12, switch", text(QStringLiteral("Show in the tray")),
         host.find("menuBarVisibilityToggle"), 12 + 12 + 12},
        {"Hyper Private row: texts, at least 12, Default tag", texts("analysisMode_hyperPrivate"), defaultTag,
         12 + 12 + 12},
        {"Hyper Accurate row: texts, at least 12, the row's end", texts("analysisMode_hyperAccurate"), nullptr,
         12 + 12},
        {"Privacy header: eyebrow, at least 12, hint", text(QStringLiteral("Privacy")), host.find("privacyHint"),
         12 + 12 + 12},
        {"Privacy footer: Check connection, at least 0, the row's end",
         host.find("serviceConnectionAction"), nullptr, 16 + 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::leastGap(c.before, c.after), c.gap) << c.place;
}

TEST(GeneralPane, TheFooterFollowsThePermissionAndTheServiceCheck)
{
    PaneHost host([](AppSettings &) {});
    host.fakes.permissions->granted = false;
    // Changing the fake's flag is followed by a refresh of the model, which is how the pane comes
    // to show or hide the button.
    host.model->refreshSystemState();
    EXPECT_TRUE(host.visible("screenRecordingAction"));
    host.fakes.permissions->granted = true;
    host.model->refreshSystemState();
    EXPECT_FALSE(host.visible("screenRecordingAction"));

    auto *check = host.find<QAbstractButton>("serviceConnectionAction");
    check->click();
    EXPECT_EQ(check->text(), QStringLiteral("Checking\u2026"));
    // Disabled while a check is running, so a second press cannot start another one.
    EXPECT_FALSE(check->isEnabled());
    // The fakes answer the connection check within this time on the fake clock; the events
    // processed next let the pane take up the result.
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(check->text(), QStringLiteral("Check connection"));
    EXPECT_TRUE(check->isEnabled());
    host.find<QAbstractButton>("privacyDisclosureToggle")->click();
    // Compared with the model's own status instead of a fixed wording, so it checks that the pane
    // passes the text on, not what it says.
    EXPECT_EQ(host.text("privacyServiceStatus"), host.model->serviceStatus());
}

TEST(GeneralPane, OnlyTheTargetedFooterButtonBlinks)
{
    PaneHost host;
    // Without screen access both footer buttons are shown, so there is a second button that must
    // stay quiet.
    host.fakes.permissions->granted = false;
    host.model->refreshSystemState();
    auto ringOf = [&](const char *name) { return AttentionBlink::of(host.find(name)); };
    auto valueOf = [&](const char *name) { return test::accessibleText(host.find(name), QAccessible::Value); };
    host.attention->start(SettingsAttentionTarget::serviceConnection);
    // The highlight is on at 200 ms and off again at 450 ms, after the further 250 ms below. The
    // accessible value changes together with the ring.
    host.fakes.clock.advance(200ms);
    EXPECT_TRUE(ringOf("serviceConnectionAction")->isActive());
    EXPECT_FALSE(ringOf("screenRecordingAction")->isActive());
    // A screen reader on the button itself hears the highlight.
    EXPECT_EQ(valueOf("serviceConnectionAction"), QStringLiteral("Highlighted"));
    EXPECT_EQ(valueOf("screenRecordingAction"), QStringLiteral("Idle"));
    host.fakes.clock.advance(250ms);
    EXPECT_FALSE(ringOf("serviceConnectionAction")->isActive());
    EXPECT_EQ(valueOf("serviceConnectionAction"), QStringLiteral("Idle"));
}

TEST(GeneralPane, TheFooterButtonsKeepTheirNamesAndStandInTheFooterItself)
{
    PaneHost host;
    host.fakes.permissions->granted = false;
    host.model->refreshSystemState();
    for (const char *name : {"screenRecordingAction", "serviceConnectionAction"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(host.find(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), host.find<QAbstractButton>(name)->text());
        ASSERT_NE(button->parent(), nullptr);
        // The button's accessible parent is the footer row itself, with no unnamed element in
        // between for a screen reader to step through.
        EXPECT_EQ(button->parent()->object()->objectName(), QStringLiteral("privacyServiceRow"));
    }

    // "Checking…" is what a screen reader hears while a check runs.
    host.find<QAbstractButton>("serviceConnectionAction")->click();
    EXPECT_EQ(test::accessibleText(host.find("serviceConnectionAction"), QAccessible::Name),
              QStringLiteral("Checking\u2026"));
}

TEST(GeneralPane, TheScreenAccessButtonSpeaksOfAPermissionOnlyWhereThereIsOne)
{
    // `wayland` sets up the session the pane is to find itself in; the other two are the button's
    // wording and whether pressing it should ask for a permission there.
    struct Case {
        bool wayland;
        const char *title;
        bool asksForPermission;
    };
    for (const Case &c : {Case{false, "Check screen access", false}, Case{true, "Grant access", true}}) {
        SCOPED_TRACE(c.title);
        // Both variables are set for each case, so the session in which the tests happen to run
        // does not decide the result. This comes before the host is built, so the pane sees the
        // prepared environment from the start.
        test::ScopedEnv sessionType = test::ScopedEnv::unset("XDG_SESSION_TYPE");
        test::ScopedEnv waylandDisplay = c.wayland ? test::ScopedEnv("WAYLAND_DISPLAY", "wayland-0")
                                                   : test::ScopedEnv::unset("WAYLAND_DISPLAY");
        PaneHost host;
        host.fakes.permissions->granted = false;
        host.model->refreshSystemState();
        auto *button = host.find<QAbstractButton>("screenRecordingAction");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(c.title));
        EXPECT_EQ(test::accessibleText(button, QAccessible::Name), QLatin1String(c.title));

        // The screen became readable meanwhile: the press reads the access again and
        // the button goes; only a session with a permission is asked for it.
        host.fakes.permissions->granted = true;
        // Drops the calls recorded while the host was set up, so that what the journal holds
        // afterwards comes from the press.
        host.fakes.journal->calls.clear();
        button->click();
        EXPECT_FALSE(host.visible("screenRecordingAction"));
        // Checks both directions: the request must be there in the Wayland case and must be absent
        // in the other.
        EXPECT_EQ(host.fakes.journal->calls.contains(QStringLiteral("requestPermission")), c.asksForPermission);
        EXPECT_FALSE(host.fakes.journal->calls.contains(QStringLiteral("openPermissionSettings")));
    }
}

} // namespace
