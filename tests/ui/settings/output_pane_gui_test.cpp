/*
 * Builds the output settings pane over a fake settings host, clicks and drags controls found by
 * their object names, and compares what the host stored, what the controls show and what a screen
 * reader is told. Data runs in a circle: a control writes through the settings binding, the host
 * accepts or refuses, and the pane shows the stored value again. Changes made on the host directly
 * take the second half of that path. The text and paint tests need no host and use the label
 * functions or a preview alone. Fades must be run to their end before a leaving widget counts as
 * hidden.
 */
#include "ui/settings/OutputPane.h"

#include "base/EnumRaw.h"
#include "support/Async.h"
#include "support/QtMessageRecorder.h"
#include "support/StackGaps.h"
#include "ui/kit/ContentFade.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/settings/SettingsBinding.h"
#include "ui/settings/SettingsTestSupport.h"
#include "../kit/KitTestSupport.h"

#include <qcoro/qcorosignal.h>

#include <QAccessible>
#include <QApplication>
#include <QMultiMap>
#include <QLayout>
#include <QPropertyAnimation>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace scryline {
namespace {

// Every element an assistive technology meets under `widget`, by what it reads as its
// name; elements kept from it (invisible) and what they hold are left out.
QMultiMap<QString, QAccessibleInterface *> spokenElements(QWidget *widget)
{
    // A multimap, because the same name may be met more than once and the tests count how often it
    // is read.
    QMultiMap<QString, QAccessibleInterface *> found;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *element) {
        // Stopping here skips the element and its whole subtree, so a label inside a hidden
        // container is not counted either. An element without a name is treated differently: it is
        // left out itself, but its children are still visited.
        if (!element || element->state().invisible)
            return;
        const QString name = element->text(QAccessible::Name);
        if (!name.isEmpty())
            found.insert(name, element);
        for (int i = 0; i < element->childCount(); ++i)
            walk(element->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(widget));
    return found;
}

// Looks among the spoken elements, so a widget that exists but is hidden from assistive
// technology, or has no name, gives null just like an unknown identifier. Elements without a
// QObject behind them are passed over.
QAccessibleInterface *elementWithIdentifier(QWidget *widget, const QString &identifier)
{
    for (QAccessibleInterface *element : spokenElements(widget))
        if (element->object() && element->object()->objectName() == identifier)
            return element;
    return nullptr;
}

// Runs every fade in the pane to its end, as the animation timer would.
void finishFades(QWidget *pane)
{
    // findChildren goes through all depths, so fades of nested cards and panels are included.
    // Setting the time to the full duration makes a running animation finish at once; idle ones
    // are left alone.
    for (QPropertyAnimation *fade : pane->findChildren<QPropertyAnimation *>())
        if (fade->state() == QAbstractAnimation::Running)
            fade->setCurrentTime(fade->duration());
}

// Whole numbers come from cutting, not rounding: 6.9 seconds reads 6s and 47.9 percent reads 47%.
// The opacity range normally begins at 20, but a stored 5 pulls the lower end down to 5, so that
// the slider can show it.
TEST(OutputPaneTexts, Labels)
{
    EXPECT_EQ(OutputPane::deliveryLabel(DeliveryMode::screen), QStringLiteral("On screen"));
    EXPECT_EQ(OutputPane::deliveryLabel(DeliveryMode::clipboard), QStringLiteral("Clipboard"));
    EXPECT_EQ(OutputPane::deliveryLabel(DeliveryMode::both), QStringLiteral("Both"));
    EXPECT_EQ(OutputPane::positionName(OverlayPosition::topCenter), QStringLiteral("Top centre"));
    EXPECT_EQ(OutputPane::positionName(OverlayPosition::middleCenter), QStringLiteral("Middle centre"));
    EXPECT_EQ(OutputPane::positionName(OverlayPosition::bottomRight), QStringLiteral("Bottom right"));
    EXPECT_EQ(OutputPane::appearanceSummary(AppSettings::defaults()), QStringLiteral("Graphite \u00B7 White \u00B7 Medium"));
    EXPECT_EQ(OutputPane::textSizeLabel(OverlayTextSize::large), QStringLiteral("L"));

    AppSettings settings;
    settings.resultSeconds = 6.9;
    EXPECT_EQ(OutputPane::resultSecondsValue(settings), QStringLiteral("6s"));
    settings.keepUntilDismissed = true;
    EXPECT_EQ(OutputPane::resultSecondsValue(settings), QStringLiteral("until dismissed"));

    EXPECT_EQ(OutputPane::opacityValue(90), QStringLiteral("90%"));
    EXPECT_EQ(OutputPane::opacityValue(47.9), QStringLiteral("47%"));
    EXPECT_EQ(OutputPane::opacityRange(90), (std::pair<double, double>{20, 100}));
    EXPECT_EQ(OutputPane::opacityRange(5), (std::pair<double, double>{5, 100}));
}

TEST(OutputPaneTexts, ListsAndRatios)
{
    EXPECT_EQ(OutputPane::list({}), QString());
    EXPECT_EQ(OutputPane::list({"White"}), QStringLiteral("White"));
    EXPECT_EQ(OutputPane::list({"White", "Mint"}), QStringLiteral("White and Mint"));
    EXPECT_EQ(OutputPane::list({"White", "Mint", "Amber"}), QStringLiteral("White, Mint and Amber"));
    // With German as the default locale, a decimal comma would show up if ratio formatted by it;
    // the point in 4.5 proves otherwise. The default is process-wide, so it is set to C before
    // other tests run.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(OutputPane::ratio(4.469), QStringLiteral("4.5"));
    EXPECT_EQ(OutputPane::ratio(1.0), QStringLiteral("1.0"));
    QLocale::setDefault(QLocale::c());
}

TEST(OutputPaneTexts, ContrastNotes)
{
    struct Case {
        OverlayBackgroundStyle background;
        OverlayTextColor text;
        double opacity;
        QString note; // empty: no note
    };
    // Whether a note appears depends on text colour, background and opacity together: white on
    // Graphite has none at 90 or 65 but gets one at 60. The ratio printed there, 4.5:1, can still
    // lie below the minimum, since a figure such as 4.469 is written as 4.5. With no background
    // there is no note, even at opacity 0.
    const Case cases[] = {
        {OverlayBackgroundStyle::graphite, OverlayTextColor::white, 90, {}},
        {OverlayBackgroundStyle::slate, OverlayTextColor::white, 90,
         "White on Slate can read as low as 2.4:1, under the 4.5:1 small text needs. Black clears it on Slate."},
        {OverlayBackgroundStyle::graphite, OverlayTextColor::white, 60,
         "White on Graphite can read as low as 4.5:1, under the 4.5:1 small text needs. White, Mint and Amber clears "
         "it on Graphite."},
        {OverlayBackgroundStyle::graphite, OverlayTextColor::white, 65, {}},
        {OverlayBackgroundStyle::blue, OverlayTextColor::white, 90,
         "White on Blue can read as low as 4.0:1, under the 4.5:1 small text needs. White clears it on Blue."},
        {OverlayBackgroundStyle::light, OverlayTextColor::black, 0,
         "Black on Paper can read as low as 1.0:1, under the 4.5:1 small text needs. Black clears it on Paper."},
        {OverlayBackgroundStyle::none, OverlayTextColor::mint, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.background).toStdString() + "/" + std::to_string(c.opacity));
        AppSettings settings;
        settings.overlayBackground = c.background;
        settings.overlayTextColor = c.text;
        settings.backgroundOpacity = c.opacity;
        const OverlayContrast::Reading reading = OverlayContrast::reading(c.background, c.text, c.opacity);
        EXPECT_EQ(reading.isBelowMinimum(), !c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(OutputPane::contrastMessage(reading, settings), c.note);
        }
    }
}

TEST(OutputPaneTexts, BehaviourSummaryCountsStoredValuesButNeverStreaming)
{
    AppSettings settings;
    EXPECT_EQ(OutputPane::behaviourSummary(settings), QStringLiteral("2 of 6 on"));
    // Two of the six are on by default, and the three set here make five. Streaming is switched on
    // as well, yet the count still says 5 while the total stays at 6.
    settings.notifyOnCopy = settings.soundWhenReady = settings.includePromptWhenCopying = true;
    settings.streamText = true;
    EXPECT_EQ(OutputPane::behaviourSummary(settings), QStringLiteral("5 of 6 on"));
    settings.deliveryMode = DeliveryMode::screen; // disabled rows still count
    EXPECT_EQ(OutputPane::behaviourSummary(settings), QStringLiteral("5 of 6 on"));
}

// Three settings shape the summary: the whole seconds (12.7 gives 12s), the Escape setting, which
// leaves just the click when off, and keeping until dismissed, which replaces time and keys
// together.
TEST(OutputPreviewTexts, SummaryAndSpokenState)
{
    AppSettings settings;
    settings.resultSeconds = 8;
    EXPECT_EQ(OutputPreview::previewSummary(settings), QStringLiteral("8s \u00B7 Esc or click"));
    settings.resultSeconds = 12.7;
    settings.dismissWithEscape = false;
    EXPECT_EQ(OutputPreview::previewSummary(settings), QStringLiteral("12s \u00B7 click"));
    settings.keepUntilDismissed = true;
    EXPECT_EQ(OutputPreview::previewSummary(settings), QStringLiteral("until dismissed"));

    AppSettings spoken;
    EXPECT_EQ(OutputPreview::previewSpokenState(spoken), QStringLiteral("Bottom right, Graphite background, White text"));
    spoken.overlayBackground = OverlayBackgroundStyle::none;
    spoken.overlayPosition = OverlayPosition::middleCenter;
    EXPECT_EQ(OutputPreview::previewSpokenState(spoken), QStringLiteral("Middle centre, No background, White text"));
    spoken.deliveryMode = DeliveryMode::clipboard;
    EXPECT_EQ(OutputPreview::previewSpokenState(spoken), QStringLiteral("Copied to clipboard, nothing shown on screen"));
}

// Answers the notification switch when the test says so.
struct PendingNotifications {
    // Pending coroutines wait on this signal, so one emission resumes them together, and they
    // share the one answer below.
    KitStateSignal answered;
    bool answer = false;
    int requests = 0;

    // Answers every waiting request and lets the continuations run.
    void reply(bool allowed)
    {
        // The answer has to be in place before the signal, because a coroutine reads it as soon as
        // it is resumed.
        answer = allowed;
        emit answered.changed();
        // Several rounds, since handling one event may queue the next before a coroutine has run
        // to its end.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// GoogleTest creates this fixture anew for each test, so host starts from its initial settings.
// Panes are locals of the test bodies and go before host does, which matters because they hold
// bindings taken from it.
class OutputPaneTest : public ::testing::Test {
protected:
    // Anything a test puts into host.stored before this call is what the pane shows first. Showing
    // the pane is part of the setup, because isVisible is false for a child of a hidden window and
    // many checks depend on it.
    std::unique_ptr<OutputPane> makePane(OutputPane::CopyNotificationsSwitch notifications = {})
    {
        auto pane = std::make_unique<OutputPane>(
            OutputPane::Inputs{host.settings(), host.errorMessage(), std::move(notifications)});
        pane->show();
        return pane;
    }

    // Searches all depths and matches type as well as name, so the same control can be fetched as
    // QWidget, QAbstractButton or QSlider, whichever the test needs. The result is null when
    // nothing matches.
    template <typename T>
    static T *find(QWidget *pane, const char *name)
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }

    // A switch that waits for the test's answer, then stores like the model does.
    OutputPane::CopyNotificationsSwitch pendingSwitch(std::shared_ptr<PendingNotifications> pending)
    {
        return [this, pending](bool enabled) -> QCoro::Task<bool> {
            // Counted before the wait, so a test sees the request right after the click, while the
            // answer is still open.
            ++pending->requests;
            co_await qCoro(&pending->answered, &KitStateSignal::changed);
            if (!pending->answer)
                co_return false;
            // Copies the settings after the answer came, not before the wait, so changes stored in
            // the meantime are kept and notifyOnCopy is the one value replaced.
            AppSettings next = host.stored;
            next.notifyOnCopy = enabled;
            host.changeElsewhere(next);
            co_return true;
        };
    }

    test::FakeSettingsHost host;
};

// A refused write must leave no trace in the controls. Each row changes one control once and
// expects one write attempt: moving the control back to the stored value must not count as another
// edit, or a second write would follow.
TEST_F(OutputPaneTest, RefusedWritesShowTheStoredValueAgainWithOneWriteEach)
{
    // A message returned from refuse rejects the write and becomes the caption; an empty optional,
    // as in the opacity drag test, lets the write through.
    host.refuse = [](const AppSettings &) { return std::optional<QString>(QStringLiteral("refused")); };
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "appearanceDisclosure")->click();
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    const AppSettings before = host.stored;
    struct Case {
        const char *name;
        std::function<void()> act;
        std::function<bool()> showsStored;
    };
    const Case cases[] = {
        {"delivery", [&] { find<QAbstractButton>(pane.get(), "deliveryMode_clipboard")->click(); },
         [&] { return find<QWidget>(pane.get(), "outputAppearanceCard")->isVisible(); }},
        {"keep switch", [&] { find<QAbstractButton>(pane.get(), "keepUntilDismissedToggle")->click(); },
         [&] { return !find<QAbstractButton>(pane.get(), "keepUntilDismissedToggle")->isChecked(); }},
        {"duration slider", [&] { find<QSlider>(pane.get(), "resultSecondsSlider")->setValue(12); },
         [&] { return find<QSlider>(pane.get(), "resultSecondsSlider")->value() == 6; }},
        {"opacity slider", [&] { find<QSlider>(pane.get(), "backgroundOpacitySlider")->setValue(40); },
         [&] {
             // Thumb and label are two displays of the same value, and both have to go back from
             // 40 to 90.
             return find<QSlider>(pane.get(), "backgroundOpacitySlider")->value() == 90
                 && find<KitText>(pane.get(), "backgroundOpacityValue")->text() == QStringLiteral("90%");
         }},
        {"background swatch", [&] { find<QAbstractButton>(pane.get(), "backgroundStyle_slate")->click(); },
         [&] { return !find<QWidget>(pane.get(), "overlayContrastNote")->isVisible(); }},
        {"sound switch", [&] { find<QAbstractButton>(pane.get(), "soundWhenReadyToggle")->click(); },
         [&] { return !find<QAbstractButton>(pane.get(), "soundWhenReadyToggle")->isChecked(); }},
        {"notes switch", [&] { find<QAbstractButton>(pane.get(), "saveLeetCodeNotesToggle")->click(); },
         [&] { return find<QAbstractButton>(pane.get(), "saveLeetCodeNotesToggle")->isChecked(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.writes = 0;
        c.act();
        EXPECT_EQ(host.writes, 1);
        EXPECT_EQ(host.stored, before);
        EXPECT_EQ(host.caption, QStringLiteral("refused"));
        EXPECT_TRUE(c.showsStored());
    }
}

// Delivery picks between two cards, the overlay's settings or a note that the overlay is off, and
// decides whether the copy rows can be used. Screen alone disables notify and include and explains
// why in the row's tip; clipboard and both enable them.
TEST_F(OutputPaneTest, DeliveryDecidesTheOverlayCardAndTheBehaviourRows)
{
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    struct Case {
        DeliveryMode mode;
        bool onScreen;
        bool copies;
        QString notifyTip;
        QString includeTip;
    };
    const Case cases[] = {
        {DeliveryMode::screen, true, false, "Delivery does not copy, so there is nothing to notify about.",
         "Delivery does not copy automatically. The Copy button on the result still uses this."},
        {DeliveryMode::clipboard, false, true, "Off copies silently.", ""},
        {DeliveryMode::both, true, true, "Off copies silently.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        // The button's object name ends in the raw value of the mode, which ties it to its enum
        // value.
        find<QAbstractButton>(pane.get(), ("deliveryMode_" + rawValue(c.mode).toStdString()).c_str())->click();
        // A card on its way out stays visible while it fades, so the visibility checks need the
        // fades finished.
        finishFades(pane.get());
        EXPECT_EQ(host.stored.deliveryMode, c.mode);
        EXPECT_EQ(find<QWidget>(pane.get(), "outputAppearanceCard")->isVisible(), c.onScreen);
        EXPECT_EQ(find<QWidget>(pane.get(), "overlayOffCard")->isVisible(), !c.onScreen);
        auto *notify = find<QAbstractButton>(pane.get(), "notifyOnCopyToggle");
        auto *include = find<QAbstractButton>(pane.get(), "includePromptToggle");
        EXPECT_EQ(notify->isEnabled(), c.copies);
        EXPECT_EQ(include->isEnabled(), c.copies);
        EXPECT_EQ(notify->parentWidget()->toolTip(), c.notifyTip);
        EXPECT_EQ(include->parentWidget()->toolTip(), c.includeTip);
        // These three do not depend on delivery: in each of the modes, Escape and the notes switch
        // are enabled and streaming is disabled.
        EXPECT_TRUE(find<QAbstractButton>(pane.get(), "dismissWithEscapeToggle")->isEnabled());
        EXPECT_FALSE(find<QAbstractButton>(pane.get(), "streamTextToggle")->isEnabled());
        EXPECT_TRUE(find<QWidget>(pane.get(), "saveLeetCodeNotesToggle")->isEnabled());
    }
    EXPECT_EQ(find<QWidget>(pane.get(), "saveLeetCodeNotesToggle")->toolTip(),
              QStringLiteral("Answers only. Screenshots are never written to the notes folder."));
}

TEST_F(OutputPaneTest, OutgoingCardsAndPanelsFadeOutOverThePanelFadeAndAreThenRemoved)
{
    for (const test::PanelFadeTiming &c : test::panelFadeTimings) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        // The round before ended with delivery set to both, so the settings start over before the
        // next pane is built.
        host.stored = AppSettings::defaults();
        auto pane = makePane();
        auto *overlayCard = find<QWidget>(pane.get(), "outputAppearanceCard");
        auto *offCard = find<QWidget>(pane.get(), "overlayOffCard");
        auto check = [&c](QWidget *widget, double endValue) { test::expectContentFade(widget, c.milliseconds, endValue); };
        EXPECT_EQ(test::contentFadeAround(overlayCard), nullptr) << "the first showing does not fade";

        // Delivery to the clipboard only: the overlay card gives way to the notice in
        // the same place.
        find<QAbstractButton>(pane.get(), "deliveryMode_clipboard")->click();
        // Read straight after the click, before the event loop can advance the animation: the
        // leaving card heads for 0 and the arriving one for 1, both over the expected time.
        check(overlayCard, 0.0);
        check(offCard, 1.0);
        // Applies the pending layout now, so the positions compared next are current while both
        // cards are present.
        pane->layout()->activate();
        EXPECT_TRUE(overlayCard->isVisible());
        EXPECT_EQ(overlayCard->geometry().top(), offCard->geometry().top());
        finishFades(pane.get());
        EXPECT_FALSE(overlayCard->isVisible());
        EXPECT_TRUE(offCard->isVisible());
        find<QAbstractButton>(pane.get(), "deliveryMode_both")->click();
        check(offCard, 0.0);
        finishFades(pane.get());
        EXPECT_FALSE(offCard->isVisible());

        // The appearance panel and the behaviour rows, closed after opening.
        struct Panel {
            const char *disclosure;
            const char *inside;
        };
        for (const Panel &panel : {Panel{"appearanceDisclosure", "backgroundOpacitySlider"},
                                   Panel{"behaviourDisclosure", "soundWhenReadyToggle"}}) {
            SCOPED_TRACE(panel.disclosure);
            auto *inside = find<QWidget>(pane.get(), panel.inside);
            // This click opens the panel and the next one closes it. Finishing the opening fade in
            // between makes the closing one start from a fully shown panel.
            find<QAbstractButton>(pane.get(), panel.disclosure)->click();
            check(inside, 1.0);
            finishFades(pane.get());
            find<QAbstractButton>(pane.get(), panel.disclosure)->click();
            check(inside, 0.0);
            EXPECT_TRUE(inside->isVisible());
            finishFades(pane.get());
            EXPECT_FALSE(inside->isVisible());
        }
    }
}

TEST_F(OutputPaneTest, TheAppearancePanelPaintsWhileTheOverlayCardFadesOutAroundIt)
{
    // Clipboard picked within the panel's fade: the panel still fading in lies in a
    // card that starts fading out. Every frame shows the panel's swatches.
    test::ReduceMotion motion(false);
    // Created before the pane, so messages from building and painting it are caught too.
    test::QtMessageRecorder messages;
    auto pane = makePane();
    ScrylineTheme::setAppearanceOverride(pane.get(), ScrylineAppearance::light);
    find<QAbstractButton>(pane.get(), "appearanceDisclosure")->click();
    auto *swatch = find<QWidget>(pane.get(), "backgroundStyle_graphite");
    QPropertyAnimation *panelFade = test::contentFadeAround(swatch);
    ASSERT_NE(panelFade, nullptr);
    // Stopped half-way, the panel's fade is still unfinished when the card starts its own, so the
    // two overlap.
    panelFade->setCurrentTime(panelFade->duration() / 2);
    find<QAbstractButton>(pane.get(), "deliveryMode_clipboard")->click();
    QPropertyAnimation *cardFade = contentFade(find<QWidget>(pane.get(), "outputAppearanceCard"));
    ASSERT_NE(cardFade, nullptr);
    pane->layout()->activate();

    const QColor card = ScrylineTheme::color(ScrylineTheme::Role::surfaceCard, ScrylineAppearance::light);
    // Two moments are enough: the start of the card's fade and a third of the way in, early enough
    // for the dark swatch still to differ from the card by more than 40 steps of lightness.
    for (const int at : {0, cardFade->duration() / 3}) {
        cardFade->setCurrentTime(at);
        const QImage frame = pane->grab().toImage();
        const QPoint centre = swatch->mapTo(pane.get(), swatch->rect().center());
        const QColor seen = frame.pixelColor(centre * frame.devicePixelRatio());
        // The dark swatch shows through both fades on the white card.
        EXPECT_LT(seen.lightness(), card.lightness() - 40) << "at " << at << " ms";
    }
    // Qt reports painter misuse, such as beginning a second painter on a device already being
    // painted, as warnings that name the class. The picture could look right while such a warning
    // is logged.
    for (const QString &message : messages.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("QPainter"))) << message.toStdString();
}

TEST_F(OutputPaneTest, DraggingTheOpacitySliderStoresOnlyItsStepsOfFive)
{
    QList<double> written;
    // The refusal hook serves as a recorder here: it notes the opacity of each attempted write and
    // returns no message, so the write is accepted.
    host.refuse = [&written](const AppSettings &edited) {
        written << edited.backgroundOpacity;
        return std::optional<QString>();
    };
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "appearanceDisclosure")->click();
    auto *slider = find<QSlider>(pane.get(), "backgroundOpacitySlider");
    ASSERT_EQ(slider->value(), 90);

    // A drag passes every whole percent on its way, down and back up.
    slider->setSliderDown(true);
    for (int position = 90; position >= 52; --position)
        slider->setSliderPosition(position);
    for (int position = 52; position <= 64; ++position)
        slider->setSliderPosition(position);
    slider->setSliderDown(false);

    // Positions are snapped before they are stored, and an unchanged step is not written again.
    // Going down, 89 and 88 still mean 90, 87 becomes 85, and 52 ends at 50; on the way up 53
    // gives 55 and 63 gives 65. The start value 90 is absent because it was already stored.
    EXPECT_EQ(written, (QList<double>{85, 80, 75, 70, 65, 60, 55, 50, 55, 60, 65}));
    EXPECT_DOUBLE_EQ(host.stored.backgroundOpacity, 65.0);
    EXPECT_EQ(slider->value(), 65) << "the thumb keeps to the steps";
    EXPECT_EQ(find<KitText>(pane.get(), "backgroundOpacityValue")->text(), QStringLiteral("65%"));
    EXPECT_EQ(test::accessibleText(slider, QAccessible::Value), QStringLiteral("65%"));

    struct Snap {
        double percent, low, expected;
    };
    // Steps are multiples of five counted from zero, not from the lower bound. With a bound of 3,
    // both 1 and 3 give 5, the first step inside the range.
    for (const Snap &c : {Snap{89, 20, 90}, Snap{87, 20, 85}, Snap{22, 20, 20}, Snap{100, 20, 100}, Snap{1, 3, 5},
                          Snap{3, 3, 5}})
        EXPECT_DOUBLE_EQ(OutputPane::snappedOpacity(c.percent, c.low, 100), c.expected) << c.percent;
}

TEST_F(OutputPaneTest, WhatAScreenReaderReadsOfTheSwitchesAndSliders)
{
    host.stored.saveLeetCodeNotes = true;
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "appearanceDisclosure")->click();
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    auto *notes = find<QWidget>(pane.get(), "saveLeetCodeNotesToggle");
    EXPECT_EQ(test::accessibleText(notes, QAccessible::Name), QStringLiteral("Save LeetCode answers"));
    EXPECT_EQ(test::accessibleText(notes, QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(test::accessibleText(notes, QAccessible::Description).startsWith(QStringLiteral("Answers only.")));
    // Both roles must give the same words, so a reader that asks for just one of them misses
    // nothing.
    EXPECT_EQ(test::accessibleText(notes, QAccessible::Help), test::accessibleText(notes, QAccessible::Description));

    struct Row {
        const char *identifier;
        const char *value;
    };
    for (const Row &row : {Row{"keepUntilDismissedToggle", "Off"}, Row{"dismissWithEscapeToggle", "On"},
                           Row{"soundWhenReadyToggle", "Off"}, Row{"streamTextToggle", "Off"},
                           Row{"extendOnHoverToggle", "On"}})
        EXPECT_EQ(test::accessibleText(find<QWidget>(pane.get(), row.identifier), QAccessible::Value),
                  QString::fromLatin1(row.value))
            << row.identifier;

    auto *duration = find<QSlider>(pane.get(), "resultSecondsSlider");
    EXPECT_EQ(test::accessibleText(duration, QAccessible::Value), QStringLiteral("6s"));
    // Clicking keep changes what the slider says without moving it: the spoken value follows the
    // label beside it, not the thumb's number.
    find<QAbstractButton>(pane.get(), "keepUntilDismissedToggle")->click();
    EXPECT_EQ(test::accessibleText(duration, QAccessible::Value), QStringLiteral("until dismissed"));
    EXPECT_EQ(test::accessibleText(find<QWidget>(pane.get(), "backgroundOpacitySlider"), QAccessible::Value),
              QStringLiteral("90%"));
}

// A title drawn as text next to a control that already has it as its name would be read twice. The
// check therefore counts the name over the whole pane and also makes sure that the element found
// is not a KitText. The ends of the time scale, 1s and 20s, are drawn but must not be read at all.
TEST_F(OutputPaneTest, TitlesTheControlsCarryAndTheScaleAreReadOnceOrNotAtAll)
{
    auto pane = makePane();
    pane->resize(800, 900);
    const QMultiMap<QString, QAccessibleInterface *> spoken = spokenElements(pane.get());
    const struct {
        QString name;
        int times; // what reads it: the control carrying the title
    } cases[] = {
        {QStringLiteral("Save LeetCode answers"), 1}, // the switch
        {QStringLiteral("Keep until I dismiss it"), 1}, // the switch
        {QStringLiteral("Position"), 1}, // the grid
        {QStringLiteral("1s"), 0},
        {QStringLiteral("20s"), 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(spoken.count(c.name), c.times) << c.name.toStdString();
        for (QAccessibleInterface *element : spoken.values(c.name))
            EXPECT_EQ(qobject_cast<KitText *>(element->object()), nullptr) << "read by the text, not the control: "
                                                                             << c.name.toStdString();
    }
    for (QAccessibleInterface *element : spoken.values(QStringLiteral("Save LeetCode answers")))
        EXPECT_EQ(element->object()->objectName(), QStringLiteral("saveLeetCodeNotesToggle"));
    for (QAccessibleInterface *element : spoken.values(QStringLiteral("Keep until I dismiss it")))
        EXPECT_EQ(element->object()->objectName(), QStringLiteral("keepUntilDismissedToggle"));
}

// The card's title and explanation are joined into a single name. Finding that name once, and the
// title alone not at all, shows that a reader meets one element instead of a card with separate
// texts.
TEST_F(OutputPaneTest, TheOverlayOffCardIsReadAsOneElementWithBothItsTexts)
{
    host.stored.deliveryMode = DeliveryMode::clipboard;
    auto pane = makePane();
    const QMultiMap<QString, QAccessibleInterface *> spoken = spokenElements(pane.get());
    EXPECT_EQ(spoken.count(QStringLiteral("The on-screen overlay is off. Placement, timing and appearance return when "
                                          "delivery includes the screen.")),
              1);
    EXPECT_EQ(spoken.count(QStringLiteral("The on-screen overlay is off")), 0) << "its title is not read again";
}

TEST_F(OutputPaneTest, ThePreviewReadsItsStateAsAValueAndItsSummaryAsAnElementOfItsOwn)
{
    host.stored.resultSeconds = 8;
    auto pane = makePane();
    QWidget *card = find<QWidget>(pane.get(), "outputPreviewCard");
    // The tree is walked again for each reading, so the second one reflects the changed settings.
    // EXPECT is used inside because an ASSERT needs a function returning void; value(0) yields
    // null for an empty list, which the caller then asserts on.
    auto readPreview = [&] {
        const QList<QAccessibleInterface *> previews = spokenElements(card).values(QStringLiteral("Preview"));
        EXPECT_EQ(previews.size(), 1);
        return previews.value(0);
    };
    QAccessibleInterface *preview = readPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(QAccessible::Value), QStringLiteral("Bottom right, Graphite background, White text"));
    EXPECT_TRUE(preview->text(QAccessible::Description).isEmpty()) << "the state is the value, not a description";
    EXPECT_EQ(preview->childCount(), 0) << "one element for the whole desktop";
    QAccessibleInterface *summary = elementWithIdentifier(card, QStringLiteral("previewResultSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(QAccessible::Name), QStringLiteral("8s \u00B7 Esc or click"));

    AppSettings changed = host.stored;
    changed.deliveryMode = DeliveryMode::clipboard;
    changed.keepUntilDismissed = true;
    // The change arrives from the host while the pane is open, so value and summary have to follow
    // without the pane being rebuilt.
    host.changeElsewhere(changed);
    preview = readPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(QAccessible::Value), QStringLiteral("Copied to clipboard, nothing shown on screen"));
    summary = elementWithIdentifier(card, QStringLiteral("previewResultSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(QAccessible::Name), QStringLiteral("until dismissed"));
}

// Three checks together rule out a clipped text: it is not elided, its height covers what the
// wrapped text needs at this width, and it is taller than a single line, so wrapping did take
// place.
TEST_F(OutputPaneTest, TheLeetCodeNotesHelpIsShownWhole)
{
    auto pane = makePane();
    pane->resize(800, 900);
    QApplication::processEvents();
    auto *help = find<KitText>(pane.get(), "leetCodeNotesHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isElided());
    EXPECT_TRUE(help->text().endsWith(QStringLiteral("or account deletion")));
    EXPECT_GE(help->height(), help->heightForWidth(help->width())) << "every line of it has room";
    EXPECT_GT(help->height(), QFontMetrics(help->font()).height()) << "too long for one line of the column";
}

TEST_F(OutputPaneTest, TheAppearanceHeaderLiesOnTheIdleSegmentColour)
{
    for (ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        auto pane = makePane();
        // Set on the pane and not on the header: the header has to pick up the appearance from its
        // parent.
        ScrylineTheme::setAppearanceOverride(pane.get(), appearance);
        auto *header = find<QWidget>(pane.get(), "appearanceDisclosure");
        const QImage image = header->grab().toImage();
        // Left of the title, clear of any text, and in the middle of a side edge.
        const QColor seen = image.pixelColor(QPoint(6, header->height() / 2) * image.devicePixelRatio());
        EXPECT_EQ(seen, ScrylineTheme::color(ScrylineTheme::Role::surfaceSegmentIdle, appearance))
            << (appearance == ScrylineAppearance::light ? "light" : "dark");
    }
}

TEST_F(OutputPaneTest, BehaviourRowsAreLighterThanSettingsRows)
{
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    finishFades(pane.get());
    auto *toggle = find<QWidget>(pane.get(), "dismissWithEscapeToggle");
    // The checks depend on the switch being a direct child of its row: the row's margins, height
    // and title are reached through it.
    QWidget *row = toggle->parentWidget();
    EXPECT_EQ(row->minimumHeight(), 42);
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins(16, 12, 16, 12));
    EXPECT_EQ(row->layout()->spacing(), 12);
    auto *title = row->findChild<KitText *>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Dismiss with Esc or a click"));
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), kitFont(13).pointSizeF());
    EXPECT_EQ(title->font().weight(), QFont::Medium);
    EXPECT_TRUE(test::accessibleText(title, QAccessible::Name).isEmpty()) << "the switch carries the title";
}

TEST_F(OutputPaneTest, WrappedNotesStandTheirLineSpacingApart)
{
    host.stored.deliveryMode = DeliveryMode::clipboard; // the overlay-off note
    host.stored.overlayBackground = OverlayBackgroundStyle::slate; // the contrast note
    auto pane = makePane();
    const struct {
        QString startingWith;
        double spacing;
    } cases[] = {
        {QStringLiteral("Placement, timing and appearance return"), 6},
        {QStringLiteral("White on Slate can read as low as"), 4.4},
    };
    for (const auto &c : cases) {
        // Counts the matches, so that a note whose wording changed fails the test instead of
        // skipping the loop body. Hidden texts are found as well, which the contrast note needs,
        // because this test does not open the appearance panel.
        int found = 0;
        for (KitText *text : pane->findChildren<KitText *>()) {
            if (!text->text().startsWith(c.startingWith))
                continue;
            ++found;
            EXPECT_DOUBLE_EQ(text->lineSpacing(), c.spacing) << c.startingWith.toStdString();
        }
        EXPECT_EQ(found, 1) << c.startingWith.toStdString();
    }
}

TEST_F(OutputPaneTest, AppearanceControlsAndTheContrastNote)
{
    auto pane = makePane();
    auto *header = pane->findChild<DisclosureHeader *>(QStringLiteral("appearanceDisclosure"));
    EXPECT_EQ(header->summary(), QStringLiteral("Graphite \u00B7 White \u00B7 Medium"));
    EXPECT_FALSE(find<QWidget>(pane.get(), "backgroundOpacitySlider")->isVisible()) << "starts closed";
    header->click();
    auto *note = find<KitText>(pane.get(), "overlayContrastNote");
    auto *opacity = find<QSlider>(pane.get(), "backgroundOpacitySlider");
    EXPECT_FALSE(note->isVisible());
    // 20 is the usual lower end; the last lines store 5 from outside and expect the slider's
    // minimum to follow.
    EXPECT_EQ(opacity->minimum(), 20);
    // The caption names the desktop setting the overlay's opacity really follows.
    QStringList captions;
    for (const KitText *text : pane->findChildren<KitText *>())
        captions << text->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Respects High Contrast"))) << captions.join(u'|').toStdString();

    // White on Slate raises the note and black text removes it, both straight after the click, so
    // the note follows the pair of choices and not the background alone.
    find<QAbstractButton>(pane.get(), "backgroundStyle_slate")->click();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("White on Slate can read as low as 2.4:1")));
    find<QAbstractButton>(pane.get(), "textColor_black")->click();
    EXPECT_FALSE(note->isVisible());

    find<QAbstractButton>(pane.get(), "backgroundStyle_none")->click();
    EXPECT_FALSE(opacity->isEnabled());
    EXPECT_DOUBLE_EQ(host.stored.backgroundOpacity, 90.0) << "choosing no background keeps the opacity";
    EXPECT_TRUE(header->summary().startsWith(QStringLiteral("No background")));

    AppSettings low = host.stored;
    low.backgroundOpacity = 5;
    host.changeElsewhere(low);
    EXPECT_EQ(opacity->minimum(), 5);
    EXPECT_EQ(opacity->value(), 5);
}

// Settings load as stored, so a hand-edited file can hold any number: the pane shows
// the bounded result time and opacity that the overlays use (1 to 20 s, 0 to 100 %),
// with its sliders in their ranges. The preview's own text conversion holds at an
// integer's bounds and keeps the number's sign whatever it is given.
TEST_F(OutputPaneTest, ValuesOutOfRangeShowAsBounded)
{
    auto pane = makePane();
    pane->findChild<DisclosureHeader *>(QStringLiteral("appearanceDisclosure"))->click();
    auto *duration = find<QSlider>(pane.get(), "resultSecondsSlider");
    auto *opacity = find<QSlider>(pane.get(), "backgroundOpacitySlider");
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *seconds;
        const char *percent;
        int opacityMinimum;
        const char *previewSeconds; // previewSummary() of the value as it stands
    };
    // The same number goes into both settings. For 0.5 the pane raises the time to 1s while the
    // preview's text cuts it to 0s, and opacity falls to 0%, taking the slider's minimum with it.
    // In that text 1e300 and infinity stop at the largest 64-bit integer, 3e9 passes unchanged
    // though it exceeds 32 bits, and NaN counts as 0.
    const Case cases[] = {
        {150, "20s", "100%", 20, "150s"},
        {0.5, "1s", "0%", 0, "0s"},
        {1e300, "20s", "100%", 20, "9223372036854775807s"},
        {-1e300, "1s", "0%", 0, "-9223372036854775808s"},
        {3e9, "20s", "100%", 20, "3000000000s"},
        {-3e9, "1s", "0%", 0, "-3000000000s"},
        {infinity, "20s", "100%", 20, "9223372036854775807s"},
        {std::numeric_limits<double>::quiet_NaN(), "1s", "0%", 0, "0s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        AppSettings extreme = AppSettings::defaults();
        extreme.resultSeconds = c.value;
        extreme.backgroundOpacity = c.value;
        host.changeElsewhere(extreme);
        EXPECT_EQ(find<KitText>(pane.get(), "resultSecondsValue")->text(), QString::fromLatin1(c.seconds));
        EXPECT_EQ(find<KitText>(pane.get(), "backgroundOpacityValue")->text(), QString::fromLatin1(c.percent));
        // Called on the raw settings instead of being read from the pane, whose labels above are
        // already bounded.
        EXPECT_EQ(OutputPreview::previewSummary(extreme),
            QString::fromLatin1(c.previewSeconds) + QStringLiteral(" \u00B7 Esc or click"));
        EXPECT_GE(duration->value(), 1);
        EXPECT_LE(duration->value(), 20);
        EXPECT_EQ(opacity->minimum(), c.opacityMinimum);
        EXPECT_EQ(opacity->maximum(), 100);
        // NaN is not equal to itself, so comparing the settings would fail even if nothing had
        // been written.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(host.stored, extreme) << "showing a value writes nothing";
        }
        pane->grab();
    }
}

TEST_F(OutputPaneTest, DurationSliderAndKeepSwitch)
{
    auto pane = makePane();
    auto *slider = find<QSlider>(pane.get(), "resultSecondsSlider");
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 20);
    slider->setValue(9);
    EXPECT_DOUBLE_EQ(host.stored.resultSeconds, 9.0);
    EXPECT_EQ(find<KitText>(pane.get(), "resultSecondsValue")->text(), QStringLiteral("9s"));
    find<QAbstractButton>(pane.get(), "keepUntilDismissedToggle")->click();
    EXPECT_TRUE(host.stored.keepUntilDismissed);
    // Keeping the result disables the slider without losing its number: 9 stays on the thumb while
    // the label switches to words.
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 9);
    EXPECT_EQ(find<KitText>(pane.get(), "resultSecondsValue")->text(), QStringLiteral("until dismissed"));
}

TEST_F(OutputPaneTest, NotificationSwitchAllowedRefusedAndStaleCaption)
{
    auto pending = std::make_shared<PendingNotifications>();
    auto pane = makePane(pendingSwitch(pending));
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    auto *toggle = find<QAbstractButton>(pane.get(), "notifyOnCopyToggle");

    // The click starts a request and nothing else yet. The switch shows the stored setting, so it
    // stays off until the answer has come and the value has been stored.
    toggle->click();
    EXPECT_EQ(pending->requests, 1);
    EXPECT_FALSE(toggle->isChecked()) << "the switch waits for the stored value";
    pending->reply(false);
    EXPECT_EQ(host.caption, QString::fromLatin1(OutputPane::notificationsRefused));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(host.stored.notifyOnCopy);
    EXPECT_EQ(host.writes, 0) << "the switch never writes the settings itself";

    toggle->click();
    EXPECT_EQ(pending->requests, 2);
    // An allowed request stores the value and also clears the caption left by the earlier refusal.
    pending->reply(true);
    EXPECT_TRUE(host.stored.notifyOnCopy);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(host.caption, std::nullopt) << "its own refusal no longer holds";

    // Someone else's caption stays.
    host.caption = QStringLiteral("That keyboard shortcut is already used by the desktop or another app.");
    // This time the switch is turned off. The request succeeds, and a caption with other words
    // must survive it: clearing is tied to the pane's own refusal text.
    toggle->click();
    pending->reply(true);
    EXPECT_FALSE(host.stored.notifyOnCopy);
    EXPECT_EQ(host.caption, QStringLiteral("That keyboard shortcut is already used by the desktop or another app."));
}

TEST_F(OutputPaneTest, ARefusalAfterThePaneWasReplacedStillReachesTheHostsCaption)
{
    // The switch's task holds the host's caption binding, not the pane: a refusal
    // that arrives after the pane went (another tab shown, the pane built anew) is
    // written to the caption all the same, and the pane gone is never touched.
    auto pending = std::make_shared<PendingNotifications>();
    auto pane = makePane(pendingSwitch(pending));
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    find<QAbstractButton>(pane.get(), "notifyOnCopyToggle")->click();
    ASSERT_EQ(pending->requests, 1);
    // The request is still waiting at this point, so its task outlives the pane that started it.
    // The replacement pane has started none.
    pane.reset();
    auto replacement = makePane(pendingSwitch(pending));
    pending->reply(false);
    EXPECT_EQ(host.caption, QString::fromLatin1(OutputPane::notificationsRefused));
    EXPECT_FALSE(host.stored.notifyOnCopy);
}

TEST_F(OutputPaneTest, TheFreeSpaceInEachRowKeepsTheRowsSpacingOnBothItsSides)
{
    // Laid out as tight as they go, the items around each free space stand the
    // stack's spacing, the space's least length and the spacing again apart.
    auto pane = makePane();
    find<QAbstractButton>(pane.get(), "appearanceDisclosure")->click();
    find<QAbstractButton>(pane.get(), "behaviourDisclosure")->click();
    QApplication::processEvents();
    // Searches below the parent of the given control, so equal words elsewhere in the pane are not
    // picked up. A missing text is reported with its words and returned as null.
    auto textBeside = [&](QWidget *neighbour, const QString &words) -> QWidget * {
        for (KitText *text : neighbour->parentWidget()->findChildren<KitText *>())
            if (text->text() == words)
                return text;
        ADD_FAILURE() << words.toStdString();
        return nullptr;
    };
    struct Case {
        const char *text;
        const char *after;
        int gap;
    };
    // Rows spaced by 8 come to 24 and rows spaced by 12 to 36; a free space that swallowed the
    // spacing on one side would leave 16 or 24.
    const Case cases[] = {
        {"Stay visible for", "resultSecondsValue", 8 + 8 + 8},
        {"Keep until I dismiss it", "keepUntilDismissedToggle", 12 + 12 + 12},
        {"Background opacity", "backgroundOpacityValue", 8 + 8 + 8},
        {"Notify me when copied", "notifyOnCopyToggle", 12 + 12 + 12},
        {"Extend while the pointer is over it", "extendOnHoverToggle", 12 + 12 + 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget *after = find<QWidget>(pane.get(), c.after);
        ASSERT_TRUE(after);
        QWidget *before = textBeside(after, QString::fromUtf8(c.text));
        ASSERT_TRUE(before);
        EXPECT_EQ(test::leastGap(before, after), c.gap);
    }
    // The range under the duration slider: "1s", at least 8, "20s", in the default
    // spacing (8).
    QWidget *slider = find<QWidget>(pane.get(), "resultSecondsSlider");
    ASSERT_TRUE(slider);
    EXPECT_EQ(test::leastGap(textBeside(slider, QStringLiteral("1s")), textBeside(slider, QStringLiteral("20s"))),
              8 + 8 + 8);
}

TEST(OutputPreview, ASqueezedFooterCutsTheSummarySpacingAndTheLeastSpaceAfterResult)
{
    // "Result", at least 8, the summary, spacing 8: a summary too long for its room
    // is cut 8 + 8 + 8 after "Result".
    OutputPreview preview;
    AppSettings settings;
    settings.resultSeconds = 20;
    preview.setSettings(settings);
    // Both widths are filled completely: Result starts at 0, the summary ends at the right edge,
    // and 24 lies between them, which leaves 248 for the two texts at 272 and 96 at 120. In the
    // narrower one the summary no longer fits and is elided.
    for (int width : {272, 120}) {
        SCOPED_TRACE(width);
        preview.resize(width, preview.sizeHint().height());
        preview.show();
        KitText *result = preview.resultText();
        KitText *summary = preview.summaryText();
        EXPECT_EQ(result->x(), 0);
        EXPECT_EQ(summary->x() - (result->x() + result->width()), 8 + 8 + 8);
        EXPECT_EQ(summary->x() + summary->width(), width);
        EXPECT_EQ(summary->isElided(), width == 120);
    }
}

TEST_F(OutputPaneTest, ThePreviewCardHoldsResultAsAnElementBesideTheSummary)
{
    auto pane = makePane();
    QWidget *card = find<QWidget>(pane.get(), "outputPreviewCard");
    QAccessibleInterface *cardElement = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(cardElement);
    const QList<QAccessibleInterface *> results = spokenElements(card).values(QStringLiteral("Result"));
    ASSERT_EQ(results.size(), 1) << "the footer's label is read, once";
    QAccessibleInterface *result = results.first();
    EXPECT_EQ(result->role(), QAccessible::StaticText);
    QAccessibleInterface *summary = elementWithIdentifier(card, QStringLiteral("previewResultSummary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(result->parent()->object(), summary->parent()->object()) << "beside the summary";
    bool insideCard = false;
    for (QAccessibleInterface *up = result->parent(); up && !insideCard; up = up->parent())
        insideCard = up->object() == card;
    EXPECT_TRUE(insideCard);
}

TEST(OutputPreviewPaint, BackgroundColourAndOpacityPerStyle)
{
    OutputPreview preview;
    ScrylineTheme::setAppearanceOverride(&preview, ScrylineAppearance::light);
    preview.resize(272, preview.sizeHint().height());
    // Replaces the settings as a whole and reads one pixel of a freshly painted picture, so no
    // earlier call influences the next.
    auto sample = [&preview](const AppSettings &settings) {
        preview.setSettings(settings);
        const QImage image = preview.grab().toImage();
        const QRectF card = preview.contentRect(preview.desktopRect());
        // In the card's left padding, level with its middle: fill only, no text.
        const QPoint point(int(card.left() + 5), int(card.center().y()));
        return image.pixelColor(point * image.devicePixelRatio());
    };
    AppSettings bare;
    bare.overlayBackground = OverlayBackgroundStyle::none;
    // With no background the pixel shows the desktop itself, which is the lower layer in each
    // blend computed below.
    const QColor desktop = sample(bare);

    for (OverlayBackgroundStyle style : allCases<OverlayBackgroundStyle>()) {
        for (double opacity : {20.0, 55.0, 90.0, 100.0}) {
            SCOPED_TRACE(rawValue(style).toStdString() + "/" + std::to_string(opacity));
            AppSettings settings;
            settings.overlayBackground = style;
            settings.backgroundOpacity = opacity;
            const QColor seen = sample(settings);
            const QColor fillColor = fill(style).value_or(desktop);
            const double alpha = fill(style) ? opacity / 100 : 0.0;
            // Ordinary mixing of the fill over the desktop. With a fill channel of 200, a desktop
            // channel of 100 and 55 percent opacity, the result is 110 + 45 = 155. A style without
            // a fill has alpha 0 and so yields the desktop colour. The tolerance of 2 leaves room
            // for rounding.
            auto expected = [&](int f, int d) { return f * alpha + d * (1 - alpha); };
            EXPECT_NEAR(seen.red(), expected(fillColor.red(), desktop.red()), 2);
            EXPECT_NEAR(seen.green(), expected(fillColor.green(), desktop.green()), 2);
            EXPECT_NEAR(seen.blue(), expected(fillColor.blue(), desktop.blue()), 2);
        }
    }
}

TEST(OutputPreviewPaint, TheClipboardPillsTextIsReadableOnTheChipInBothAppearances)
{
    for (ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        SCOPED_TRACE(appearance == ScrylineAppearance::light ? "light" : "dark");
        for (OverlayTextColor text : allCases<OverlayTextColor>()) {
            OutputPreview preview;
            ScrylineTheme::setAppearanceOverride(&preview, appearance);
            preview.resize(272, preview.sizeHint().height());
            AppSettings settings;
            settings.deliveryMode = DeliveryMode::clipboard;
            settings.overlayTextColor = text;
            preview.setSettings(settings);
            const QImage image = preview.grab().toImage();
            const QColor chip = ScrylineTheme::color(ScrylineTheme::Role::overlayStatusChip, appearance);
            // The text's full-strength pixels stand out most from the chip.
            const QRectF pill = preview.contentRect(preview.desktopRect());
            // 1 is the lowest contrast ratio there is, so a pill without visible text fails. The
            // scan keeps away from the pill's edges, and the strongest pixel is what counts,
            // because the rims of letters are blended with the chip.
            double strongest = 1;
            for (int y = int(pill.top()) + 3; y < int(pill.bottom()) - 3; ++y)
                for (int x = int(pill.left()) + 12 + 11 + 6; x < int(pill.right()) - 8; ++x)
                    strongest = std::max(strongest, contrastRatio(image.pixelColor(QPoint(x, y) * image.devicePixelRatio()), chip));
            EXPECT_GE(strongest, 4.5) << rawValue(text).toStdString();
        }
    }
}

// In a corner the card stands 10 from the desktop's edges; in the middle position the two centres
// agree to within half a pixel. Clipboard delivery follows the same placement, but with a pill
// narrower than the card's 196.
TEST(OutputPreviewPaint, PlacementFollowsThePosition)
{
    OutputPreview preview;
    preview.resize(272, preview.sizeHint().height());
    const QRectF desktop = preview.desktopRect();
    AppSettings settings;
    settings.overlayPosition = OverlayPosition::bottomRight;
    preview.setSettings(settings);
    QRectF card = preview.contentRect(desktop);
    EXPECT_DOUBLE_EQ(card.right(), desktop.right() - 10);
    EXPECT_DOUBLE_EQ(card.bottom(), desktop.bottom() - 10);
    EXPECT_DOUBLE_EQ(card.width(), 196);
    settings.overlayPosition = OverlayPosition::middleCenter;
    preview.setSettings(settings);
    card = preview.contentRect(desktop);
    EXPECT_NEAR(card.center().x(), desktop.center().x(), 0.5);
    EXPECT_NEAR(card.center().y(), desktop.center().y(), 0.5);
    settings.overlayPosition = OverlayPosition::topLeft;
    settings.deliveryMode = DeliveryMode::clipboard;
    preview.setSettings(settings);
    card = preview.contentRect(desktop);
    EXPECT_DOUBLE_EQ(card.left(), 10);
    EXPECT_DOUBLE_EQ(card.top(), 10);
    EXPECT_LT(card.width(), 196) << "the clipboard pill, not the card";
}

} // namespace
} // namespace scryline
