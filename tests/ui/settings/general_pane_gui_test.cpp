// The General pane over a model of fakes: the appearance switch and its fade, the
// start-up switches, the analysis mode and the privacy texts.

#include "support/AppModelFakes.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ContentFade.h"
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

#include <cstdlib>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

struct PaneHost {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    ThemeFade fade;
    std::unique_ptr<SettingsAttention> attention;
    std::optional<QString> caption;
    int writes = 0;
    std::unique_ptr<GeneralPane> pane;

    explicit PaneHost(const std::function<void(AppSettings &)> &stored = {})
    {
        fakes.store->stored.configured = true;
        if (stored)
            stored(fakes.store->stored);
        model = fakes.makeModel();
        attention = std::make_unique<SettingsAttention>(fakes.clock);
        SettingsPaneContext context;
        context.model = model.get();
        AppModel *m = model.get();
        context.settings = Binding<AppSettings>(
                               [m] { return m->settings(); },
                               [this, m](const AppSettings &edited) {
                                   ++writes;
                                   try {
                                       m->updateSettings(edited);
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
        QCoreApplication::processEvents();
    }
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }
    bool visible(const char *name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisibleTo(pane.get());
    }
    QString text(const char *name) const { return find<KitText>(name) ? find<KitText>(name)->text() : QStringLiteral("<none>"); }
};

TEST(GeneralPane, TheAppearanceButtonFadesOutSwitchesAndFadesBackIn)
{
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
    host.fakes.clock.advance(500ms);
    EXPECT_EQ(host.fakes.store->saves, saves);
}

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
    ASSERT_EQ(host.model->settings().analysisMode, AnalysisMode::hyperPrivate);
    const AppSettings before = host.model->settings();
    host.find<QAbstractButton>("analysisMode_hyperPrivate")->click();
    EXPECT_EQ(host.writes, 0);

    host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
    EXPECT_EQ(host.writes, 1);
    AppSettings expected = before;
    expected.analysisMode = AnalysisMode::hyperAccurate;
    EXPECT_EQ(host.model->settings(), expected);
    EXPECT_EQ(test::accessibleText(host.find("analysisMode_hyperAccurate"), QAccessible::Value), QStringLiteral("Selected"));
    EXPECT_EQ(test::accessibleText(host.find("analysisMode_hyperPrivate"), QAccessible::Value), QStringLiteral("Not selected"));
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
        auto *band = control->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(band, nullptr);

        host.find<QAbstractButton>("analysisMode_hyperAccurate")->click();
        EXPECT_EQ(host.model->settings().analysisMode, AnalysisMode::hyperAccurate);
        EXPECT_EQ(band->state(), QAbstractAnimation::Running) << "the model's change notice must not settle it first";
        EXPECT_EQ(band->duration(), c.animation.durationMilliseconds());
        EXPECT_EQ(band->easingCurve(), c.animation.easingCurve());
        band->setCurrentTime(band->duration());
        EXPECT_EQ(band->state(), QAbstractAnimation::Stopped);

        // A change that comes another way moves the band at once.
        AppSettings elsewhere = host.model->settings();
        elsewhere.analysisMode = AnalysisMode::hyperPrivate;
        host.model->updateSettings(elsewhere);
        EXPECT_EQ(band->state(), QAbstractAnimation::Stopped);
    }
    EXPECT_EQ(ScrylineMotion::selection(false).durationMilliseconds(), 300);
    EXPECT_EQ(ScrylineMotion::selection(true).durationMilliseconds(), 140);
}

TEST(GeneralPane, ClosedPrivacyDetailsFadeOutAndAreThenRemoved)
{
    for (const test::PanelFadeTiming &c : test::panelFadeTimings) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        PaneHost host;
        QWidget *details = host.find("privacyDisclosureBody");
        auto *toggle = host.find<QAbstractButton>("privacyDisclosureToggle");
        toggle->click();
        test::expectContentFade(details, c.milliseconds, 1.0);
        test::finishContentFade(details);

        toggle->click();
        EXPECT_EQ(toggle->text(), QStringLiteral("What this means"));
        test::expectContentFade(details, c.milliseconds, 0.0);
        EXPECT_TRUE(host.visible("privacyDisclosureBody")) << "still there while it fades";
        test::finishContentFade(details);
        EXPECT_FALSE(host.visible("privacyDisclosureBody"));
    }
}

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
        EXPECT_FALSE(host.visible("privacyDisclosureBody"));
        host.find<QAbstractButton>("privacyDisclosureToggle")->click();
        EXPECT_TRUE(host.visible("privacyDisclosureBody"));
        EXPECT_EQ(host.find<QAbstractButton>("privacyDisclosureToggle")->text(), QStringLiteral("Hide details"));
        EXPECT_EQ(host.text("privacyFactAnalysisMode"), c.fact);
        EXPECT_EQ(host.text("privacySummary"), c.summary);
        EXPECT_EQ(host.visible("leetCodeNotesPrivacy"), c.notesWarning) << int(c.preset);
        EXPECT_EQ(host.text("leetCodeNotesPrivacy"),
                  QStringLiteral("The answer \u2014 never the screenshot \u2014 goes to the notes folder."));
        // The frame rule is true only in Hyper Private.
        bool frameRuleShown = false;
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
            if (text->lines() != KitText::Lines::wrap)
                continue;
            ++summaries;
            EXPECT_DOUBLE_EQ(text->lineSpacing(), 6.0) << row;
        }
        EXPECT_EQ(summaries, 1) << row;
    }
    // Every paragraph of the privacy details.
    const QList<KitText *> paragraphs = host.find("privacyDisclosureBody")->findChildren<KitText *>();
    ASSERT_GE(paragraphs.size(), 6);
    for (KitText *paragraph : paragraphs)
        EXPECT_DOUBLE_EQ(paragraph->lineSpacing(), 7.2) << paragraph->text().toStdString();
}

TEST(GeneralPane, TheStartupSwitchesAndTheLeetCodeExceptionNameLinuxPlaces)
{
    PaneHost host;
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
    EXPECT_EQ(tray->accessibleName(), QStringLiteral("Show in tray"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Show in tray")));
    EXPECT_EQ(host.find<QAbstractButton>("launchAtLoginToggle")->accessibleDescription(),
              QStringLiteral("Mirrors Startup Applications"));

    host.find<QAbstractButton>("privacyDisclosureToggle")->click();
    EXPECT_TRUE(shown().contains(QStringLiteral(
        "LeetCode is the exception: it sends both the frame and the text on every trigger, whatever the mode above. "
        "Answers \u2014 never screenshots \u2014 are saved to the notes folder, Documents/Scryline LeetCode.")));
}

TEST(GeneralPane, ThePrivacyHeaderCentresItsTitleHintAndButtonOnOneLine)
{
    PaneHost host;
    const auto centre = [&](QWidget *widget) {
        return widget->mapTo(host.pane.get(), widget->rect().center()).y();
    };
    QWidget *hint = host.find("privacyHint");
    ASSERT_TRUE(hint);
    for (const bool shown : {false, true}) {
        if (shown)
            host.find<QAbstractButton>("privacyDisclosureToggle")->click();
        QCoreApplication::processEvents();
        QWidget *toggle = host.find("privacyDisclosureToggle");
        EXPECT_LE(std::abs(centre(toggle) - centre(hint)), 1) << "details shown: " << shown;
    }
}

TEST(GeneralPane, TheFooterFollowsThePermissionAndTheServiceCheck)
{
    PaneHost host([](AppSettings &) {});
    host.fakes.permissions->granted = false;
    host.model->refreshSystemState();
    EXPECT_TRUE(host.visible("screenRecordingAction"));
    host.fakes.permissions->granted = true;
    host.model->refreshSystemState();
    EXPECT_FALSE(host.visible("screenRecordingAction"));

    auto *check = host.find<QAbstractButton>("serviceConnectionAction");
    check->click();
    EXPECT_EQ(check->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(check->isEnabled());
    host.fakes.clock.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(check->text(), QStringLiteral("Check connection"));
    EXPECT_TRUE(check->isEnabled());
    host.find<QAbstractButton>("privacyDisclosureToggle")->click();
    EXPECT_EQ(host.text("privacyServiceStatus"), host.model->serviceStatus());
}

TEST(GeneralPane, OnlyTheTargetedFooterButtonBlinks)
{
    PaneHost host;
    host.fakes.permissions->granted = false;
    host.model->refreshSystemState();
    auto ringOf = [&](const char *name) { return qobject_cast<AttentionBlink *>(host.find(name)->parentWidget()); };
    host.attention->start(SettingsAttentionTarget::serviceConnection);
    host.fakes.clock.advance(200ms);
    EXPECT_TRUE(ringOf("serviceConnectionAction")->isActive());
    EXPECT_FALSE(ringOf("screenRecordingAction")->isActive());
    host.fakes.clock.advance(250ms);
    EXPECT_FALSE(ringOf("serviceConnectionAction")->isActive());
}

} // namespace
