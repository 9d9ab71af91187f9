/*
 * Drives a real CapturePane through clicks, typed text, key events and outside changes, and checks
 * what reaches the settings, what the widgets show and what a screen reader is told. A test
 * arranges host.stored, builds the pane on it and then acts in one of two directions: through a
 * control, which ends in a write counted by the host, or through host.changeElsewhere, which must
 * alter the view without writing back. Fades and animations are examined as objects and moved to
 * their end by hand, so timing is checked without waiting for it. Initial settings have to be in
 * place before the pane is built, because its first showing is part of what is tested.
 */
#include "ui/settings/CapturePane.h"

#include "ui/kit/ContentFade.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/DwellText.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/kit/SlidingPickerGrid.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/SlidingSupport.h"
#include "ui/settings/CapturePresetGrid.h"
#include "ui/settings/SettingsAttention.h"
#include "ui/settings/SettingsBinding.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsTestSupport.h"
#include "ui/settings/ShortcutRow.h"
#include "../kit/KitTestSupport.h"
#include "support/ManualClock.h"
#include "support/StackGaps.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QBoxLayout>
#include <QPropertyAnimation>
#include <QTextBlock>
#include <QTextEdit>
#include <QSlider>
#include <QVariantAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace scryline {
namespace {

// Serves as both the host's answer to a refused write and the caption expected afterwards, so the
// tests show that the host's own words come through unchanged.
const QString refusal = QStringLiteral("That keyboard shortcut is already used by the desktop or another app.");

// GoogleTest builds a new fixture for each test, so writes, captions and recorded suspensions
// start fresh. Within one test they carry over, which is why loops below reset what they depend
// on.
class CapturePaneTest : public ::testing::Test {
protected:
    // Builds the pane on whatever host.stored holds at this moment and shows it, since isVisible()
    // is false for children of a window that was not shown. The caller owns the result and must
    // let it go before the fixture ends: a pane held in a local of the test body does.
    std::unique_ptr<CapturePane> makePane(bool showsAdvanced = true)
    {
        // The callback captures the fixture and appends to suspensions, so a test can compare the
        // whole sequence of calls and not just the last state.
        CapturePane::Inputs inputs{host.settings(), host.errorMessage(), false, showsAdvanced,
                                   {layout, bell, [this](bool on) { suspensions.push_back(on); }}};
        auto pane = std::make_unique<CapturePane>(std::move(inputs));
        // A fixed size comes before show(), so the first layout already has the geometry that the
        // pixel and position checks read.
        pane->resize(640, 900);
        pane->show();
        return pane;
    }

    // A pane opened on the Custom Prompt preset, with the two panels that take turns
    // below the preset grid.
    struct PromptPanels {
        // Owns the pane; the two raw pointers below are its descendants and are valid only while
        // it lives.
        std::unique_ptr<CapturePane> pane;
        QWidget *prompt;
        QWidget *notice;
    };
    // Starts from the default settings on each call, because the loops that use it leave the
    // shared host on another preset at the end of a round.
    PromptPanels openOnCustomPrompt()
    {
        host.stored = AppSettings::defaults();
        host.stored.preset = Preset::custom;
        // The lookups need a finished pane, so the panels start as null and are filled in
        // afterwards.
        PromptPanels panels{makePane(), nullptr, nullptr};
        panels.prompt = find<QWidget>(panels.pane.get(), "customPrompt");
        panels.notice = find<QWidget>(panels.pane.get(), "leetCodePrivacyDisclosure");
        return panels;
    }

    // Searches the whole tree below the pane by object name and type, and gives null when nothing
    // matches. That null is itself the expected result where a row or group must not exist; other
    // callers use the pointer at once and rely on the name being present.
    template <typename T>
    static T *find(QWidget *pane, const char *name)
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }

    // Stands in for the settings store: tests set stored, count writes, read caption, and may
    // install refuse to turn a write down.
    test::FakeSettingsHost host;
    std::shared_ptr<test::FakeKeyboardLayout> layout = std::make_shared<test::FakeKeyboardLayout>();
    std::shared_ptr<test::FakeEventSound> bell = std::make_shared<test::FakeEventSound>();
    // One entry per call of the suspension callback, in the order of the calls.
    std::vector<bool> suspensions;
};

// Summary is the preset chosen by default, so the first click repeats the current choice and the
// second makes a real change.
TEST_F(CapturePaneTest, TilesWriteThePresetOnceAndOnlyOnChange)
{
    auto pane = makePane();
    CapturePresetGrid *grid = pane->presetGrid();
    // Equal rectangles mean that the highlight already stands where it belongs, with no slide from
    // an empty starting position.
    EXPECT_EQ(grid->highlightRect(), grid->highlightTarget()) << "the first layout places the highlight at once";
    EXPECT_TRUE(grid->tile(Preset::summary)->isSelectedTile());

    QTest::mouseClick(grid->tile(Preset::summary), Qt::LeftButton);
    // Clicking the chosen tile must neither write nor start the slide; a write here would save
    // settings that did not change.
    EXPECT_EQ(host.writes, 0);
    EXPECT_EQ(grid->highlightAnimation()->state(), QAbstractAnimation::Stopped);

    QTest::mouseClick(grid->tile(Preset::mcq), Qt::LeftButton);
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(host.stored.preset, Preset::mcq);
    // Read right after the click, while the slide is still under way; the duration is in
    // milliseconds.
    EXPECT_EQ(grid->highlightAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(grid->highlightAnimation()->duration(), 320);
}

// The highlight is the upper layer of the grid: the chosen tile's title is seen
// through its fill, the other tiles' titles as they are, in both looks.
TEST_F(CapturePaneTest, TheHighlightLiesOverTheChosenTilesTitle)
{
    using Role = ScrylineTheme::Role;
    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        SCOPED_TRACE(appearance == ScrylineAppearance::dark ? "dark" : "light");
        auto pane = makePane();
        // The override is set on the pane, so the colours asked for below with the same appearance
        // are the ones the grid is drawn in.
        ScrylineTheme::setAppearanceOverride(pane.get(), appearance);
        CapturePresetGrid *grid = pane->presetGrid();
        // The samples below take summary as the covered tile and mcq as an uncovered one, which
        // holds only while summary is selected.
        ASSERT_EQ(grid->selected(), Preset::summary);
        const QImage image = grid->grab().toImage();
        const QColor card = ScrylineTheme::color(Role::surfaceCard, appearance);
        const QColor fill = ScrylineTheme::color(Role::selectFill, appearance);
        const QColor text = ScrylineTheme::color(Role::textPrimary, appearance);
        // The pixel of a tile's title farthest from the card: the colour of the glyphs' cores.
        const auto titleInk = [&](Preset preset) {
            const CapturePresetTile *tile = grid->tile(preset);
            // The image is a grab of the grid, so the tile's origin has to be expressed in the
            // grid's coordinates.
            const QPoint origin = tile->mapTo(grid, QPoint(0, 0));
            // Skips the padding, the radio mark and the gap after it; otherwise the mark's own
            // colour could win the search for the farthest pixel.
            const int left = CaptureLayout::tileHorizontalPadding + CaptureLayout::radioSize + CaptureLayout::radioTitleGap;
            const QRect title(origin + QPoint(left, CaptureLayout::tileVerticalPadding),
                              QSize(tile->width() - left - CaptureLayout::tileHorizontalPadding, CaptureLayout::radioSize));
            QColor farthest = card;
            // Starting below zero lets the first pixel replace the initial value even when it
            // equals the card and has distance 0.
            int distance = -1;
            for (int y = title.top(); y <= title.bottom(); ++y) {
                for (int x = title.left(); x <= title.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The sum of the three channel differences, from 0 to 765: a black pixel on a
                    // white card would score 765, one equal to the card 0.
                    const int d = std::abs(c.red() - card.red()) + std::abs(c.green() - card.green())
                        + std::abs(c.blue() - card.blue());
                    if (d > distance) {
                        distance = d;
                        farthest = c;
                    }
                }
            }
            return farthest;
        };
        // Allows two steps per channel for rounding when colours are blended: 100 matches 102 but
        // not 103.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                && std::abs(a.blue() - b.blue()) <= 2;
        };
        const QColor chosen = titleInk(Preset::summary);
        const QColor other = titleInk(Preset::mcq);
        // With the fill on top, even the core of a glyph takes on the fill's tint. Were the title
        // drawn over the highlight, its ink would be the plain text colour, as on the other tile.
        EXPECT_TRUE(near(chosen, composited(fill, text))) << qPrintable(chosen.name());
        EXPECT_TRUE(near(other, text)) << qPrintable(other.name());
    }
}

// Runs one refused edit per kind of control. Putting the old value back moves the control again,
// and that movement must not be taken for another edit: the count of exactly one write catches
// such an echo.
TEST_F(CapturePaneTest, RefusedWritesShowTheStoredValueAgainWithoutASecondWrite)
{
    // Corner mode is set before the pane is built because the corner cell case needs the corner
    // row.
    host.stored.activationMode = ActivationMode::corner;
    // Returning a text refuses the write; this one refuses whatever is asked.
    host.refuse = [](const AppSettings &) { return std::optional<QString>(refusal); };
    auto pane = makePane();
    // The processing switch sits in the Advanced card, which starts closed.
    pane->findChild<DisclosureHeader *>(QStringLiteral("advancedDisclosure"))->click();

    // A case performs one edit in act and verifies in check that the control is back at the stored
    // value. Both functions refer to the pane of this test, so they must run while it exists.
    struct Case {
        const char *name;
        std::function<void()> act;
        std::function<void()> check;
    };
    // A full copy, so that the comparison after a case also notices a change to some setting the
    // case was not about.
    const AppSettings before = host.stored;
    const Case cases[] = {
        {"preset tile", [&] { QTest::mouseClick(pane->presetGrid()->tile(Preset::leetCode), Qt::LeftButton); },
         [&] {
             // The refused tile must leave no trace: the old tile is still selected, no slide runs
             // and the LeetCode notice has not come up. isVisibleTo() asks whether the notice
             // would show inside the pane, independent of the window's own state.
             EXPECT_TRUE(pane->presetGrid()->tile(Preset::summary)->isSelectedTile());
             EXPECT_EQ(pane->presetGrid()->highlightAnimation()->state(), QAbstractAnimation::Stopped);
             EXPECT_FALSE(find<QWidget>(pane.get(), "leetCodePrivacyDisclosure")->isVisibleTo(pane.get()));
         }},
        {"dwell slider", [&] { find<QSlider>(pane.get(), "dwellSlider")->setValue(15); },
         [&] {
             // The knob was set to 15, that is 1.5 seconds. After the refusal it is back at 4, the
             // stored 0.4 seconds, and the label agrees with it.
             EXPECT_EQ(find<QSlider>(pane.get(), "dwellSlider")->value(), 4);
             EXPECT_EQ(find<KitText>(pane.get(), "dwellValue")->text(), QStringLiteral("0.4s"));
         }},
        {"processing switch", [&] { find<KitSwitch>(pane.get(), "processingOverlayToggle")->click(); },
         [&] { EXPECT_TRUE(find<KitSwitch>(pane.get(), "processingOverlayToggle")->isChecked()); }},
        {"corner cell", [&] { find<QAbstractButton>(pane.get(), "corner_topLeft")->click(); },
         [&] {
             // The caption and the highlighted cell are separate views of the corner, so both are
             // checked to have stayed at the bottom right.
             EXPECT_EQ(find<KitText>(pane.get(), "cornerCaption")->text(), QStringLiteral("Bottom right"));
             EXPECT_EQ(pane->findChild<SlidingPickerGrid *>()->selectedCell(), (std::pair<int, int>{1, 1}));
         }},
        {"activation mode", [&] { find<QAbstractButton>(pane.get(), "activationMode_hotkey")->click(); },
         [&] {
             // Had the mode changed, the shortcut row would exist and the corner row would be
             // gone; the segmented control also has to return to its first segment.
             EXPECT_EQ(pane->shortcutRow(), nullptr);
             EXPECT_NE(find<QWidget>(pane.get(), "cornerRow"), nullptr);
             EXPECT_EQ(pane->findChild<SlidingSegmentedControl *>()->selectedIndex(), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the count and the caption for each case keeps an earlier refusal from
        // satisfying the checks of a later one.
        host.writes = 0;
        host.caption.reset();
        c.act();
        EXPECT_EQ(host.writes, 1);
        EXPECT_EQ(host.caption, refusal);
        EXPECT_EQ(host.stored, before);
        c.check();
    }
}

TEST_F(CapturePaneTest, PanelsFollowThePresetAndThePromptIsWrittenAsTyped)
{
    host.stored.preset = Preset::custom;
    auto pane = makePane();
    auto *editor = find<QTextEdit>(pane.get(), "customPrompt");
    auto *footnote = find<KitText>(pane.get(), "customPromptFootnote");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), AppSettings::defaults().customPrompt);
    EXPECT_EQ(footnote->text(), QStringLiteral("Saved as you type \u00B7 used for every capture"));

    // Blank text is stored exactly as typed, without trimming. The footnote alone tells the user
    // that such a prompt cannot be used.
    editor->setPlainText(QStringLiteral("  \n "));
    EXPECT_EQ(host.stored.customPrompt, QStringLiteral("  \n "));
    EXPECT_EQ(footnote->text(), QStringLiteral("Enter a custom prompt before using Scryline."));
    EXPECT_EQ(footnote->colorRole(), ScrylineTheme::Role::destructiveText);
    // The count is taken here so that the next check measures a single insertion, whatever the
    // replacement above cost.
    const int writes = host.writes;
    // The insertion has to follow the blanks for the stored text to become the two spaces, line
    // break, space and x expected below.
    editor->moveCursor(QTextCursor::End);
    // Two characters inserted in one go are one edit and so one write. The x makes the prompt
    // usable, and the footnote leaves its warning colour.
    editor->insertPlainText(QStringLiteral("x "));
    EXPECT_EQ(host.writes, writes + 1);
    EXPECT_EQ(host.stored.customPrompt, QStringLiteral("  \n x "));
    EXPECT_EQ(footnote->colorRole(), ScrylineTheme::Role::textTertiary);

    // A change from elsewhere shows (after its fade) and writes nothing back.
    AppSettings elsewhere = host.stored;
    elsewhere.preset = Preset::leetCode;
    host.changeElsewhere(elsewhere);
    // The outgoing panel stays visible until its fade has ended, so the fades are completed before
    // visibility is checked.
    test::finishContentFade(editor);
    test::finishContentFade(find<QWidget>(pane.get(), "leetCodePrivacyDisclosure"));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(find<QWidget>(pane.get(), "leetCodePrivacyDisclosure")->isVisible());
    EXPECT_TRUE(pane->presetGrid()->tile(Preset::leetCode)->isSelectedTile());
    // Still the count from the typed edit: showing an outside change must not save it a second
    // time.
    EXPECT_EQ(host.writes, writes + 1);

    // This preset has no panel of its own, so the notice goes and nothing takes its place.
    elsewhere.preset = Preset::mcq;
    host.changeElsewhere(elsewhere);
    test::finishContentFade(find<QWidget>(pane.get(), "leetCodePrivacyDisclosure"));
    EXPECT_FALSE(find<QWidget>(pane.get(), "leetCodePrivacyDisclosure")->isVisible());
}

// Both texts exist in the pane whatever the preset, so they can be measured without first choosing
// the preset that shows them.
TEST_F(CapturePaneTest, TheFootnoteAndTheLeetCodeNoticeStandTheirLineSpacingApart)
{
    auto pane = makePane();
    EXPECT_DOUBLE_EQ(find<KitText>(pane.get(), "customPromptFootnote")->lineSpacing(), 4.4);
    const QList<KitText *> notice = find<QWidget>(pane.get(), "leetCodePrivacyDisclosure")->findChildren<KitText *>();
    // Stops the test unless there is exactly one text, since first() on an empty list is not
    // allowed and a second text would make the choice ambiguous.
    ASSERT_EQ(notice.size(), 1);
    EXPECT_TRUE(notice.first()->text().startsWith(QStringLiteral("For practice and mock interviews.")));
    EXPECT_DOUBLE_EQ(notice.first()->lineSpacing(), 6.0);
}

TEST_F(CapturePaneTest, OutgoingPanelsFadeOutOverThePanelFadeAndAreThenRemoved)
{
    // Each entry pairs a reduced motion setting with the fade time expected under it, so the same
    // steps run for each.
    for (const test::PanelFadeTiming &c : test::panelFadeTimings) {
        SCOPED_TRACE(c.reduceMotion);
        // Declared before the pane, so the setting is in force while the pane is built and
        // outlasts it at the end of the round.
        test::ReduceMotion motion(c.reduceMotion);
        auto [pane, prompt, notice] = openOnCustomPrompt();
        // An end value of 0 means the content is on its way out, 1 that it is coming in.
        auto check = [&c](QWidget *widget, double endValue) { test::expectContentFade(widget, c.milliseconds, endValue); };
        auto finish = test::finishContentFade;

        // Custom Prompt to LeetCode: the editor fades out as the notice fades in.
        QTest::mouseClick(pane->presetGrid()->tile(Preset::leetCode), Qt::LeftButton);
        // Both fades are checked before either is finished, which shows that they run side by side
        // and not one after the other.
        check(prompt, 0.0);
        check(notice, 1.0);
        EXPECT_TRUE(prompt->isVisible()) << "still there while it fades";
        finish(prompt);
        finish(notice);
        EXPECT_FALSE(prompt->isVisible());
        EXPECT_TRUE(notice->isVisible());

        // To a preset without a panel: the notice fades out and leaves nothing.
        QTest::mouseClick(pane->presetGrid()->tile(Preset::mcq), Qt::LeftButton);
        check(notice, 0.0);
        finish(notice);
        EXPECT_FALSE(notice->isVisible());

        // The Advanced card, opened and closed.
        auto *indicator = find<QWidget>(pane.get(), "processingOverlayToggle");
        // The switch inside the Advanced card is the handle by which the card's fade is found.
        pane->findChild<DisclosureHeader *>(QStringLiteral("advancedDisclosure"))->click();
        check(indicator, 1.0);
        finish(indicator);
        pane->findChild<DisclosureHeader *>(QStringLiteral("advancedDisclosure"))->click();
        check(indicator, 0.0);
        // A closing card keeps its content until the fade is over; hiding it at once would leave
        // nothing to fade.
        EXPECT_TRUE(indicator->isVisible());
        finish(indicator);
        EXPECT_FALSE(indicator->isVisible());
    }
}

TEST_F(CapturePaneTest, TheIndicatorSwitchReadsOnOrOff)
{
    auto pane = makePane();
    pane->findChild<DisclosureHeader *>(QStringLiteral("advancedDisclosure"))->click();
    auto *toggle = find<KitSwitch>(pane.get(), "processingOverlayToggle");
    // The click below has to turn the switch off, so a changed default must stop the test here and
    // not make the words look wrong.
    ASSERT_TRUE(host.stored.showProcessingOverlay);
    EXPECT_EQ(test::accessibleText(toggle, QAccessible::Value), QStringLiteral("On"));
    EXPECT_EQ(test::accessibleText(toggle, QAccessible::Name), QStringLiteral("Show the analysing indicator"));
    toggle->click();
    EXPECT_FALSE(host.stored.showProcessingOverlay);
    EXPECT_EQ(test::accessibleText(toggle, QAccessible::Value), QStringLiteral("Off"));
}

// The line gap is a format kept on each text block, so a block that arrives by another route could
// lack it. The test reads the formats back after loading, inserting and an outside change.
TEST_F(CapturePaneTest, PromptLinesStandApartByTheLineGapAsTypedOrPasted)
{
    host.stored.preset = Preset::custom;
    host.stored.customPrompt = QStringLiteral("First line\nSecond line");
    auto pane = makePane();
    auto *editor = find<QTextEdit>(pane.get(), "customPrompt");
    // Collects one pair of type and height per block. Plain text with n line breaks gives n + 1
    // blocks, so the length of the list is checked along with the gap.
    auto gaps = [editor] {
        QList<std::pair<int, double>> found;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
            found << std::pair<int, double>{block.blockFormat().lineHeightType(), block.blockFormat().lineHeight()};
        return found;
    };
    const std::pair<int, double> gap{QTextBlockFormat::LineDistanceHeight, 6.25};
    EXPECT_EQ(gaps(), (QList<std::pair<int, double>>{gap, gap}));

    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(QStringLiteral("\nThird\nFourth"));
    // The two inserted line breaks turn two blocks into four, and the stored text still has plain
    // line breaks with no trace of the formatting.
    EXPECT_EQ(host.stored.customPrompt, QStringLiteral("First line\nSecond line\nThird\nFourth"));
    EXPECT_EQ(gaps(), (QList<std::pair<int, double>>{gap, gap, gap, gap}));

    // Shown from elsewhere: the new text keeps the gap as well.
    AppSettings elsewhere = host.stored;
    elsewhere.customPrompt = QStringLiteral("One\nTwo");
    host.changeElsewhere(elsewhere);
    EXPECT_EQ(gaps(), (QList<std::pair<int, double>>{gap, gap}));
}

// Covers the two routes by which text arrives from outside the editor, the clipboard and a drop,
// including foreign line endings. In the second case both the \r\n and the lone \r become \n.
TEST_F(CapturePaneTest, PastedOrDroppedLinesKeepTheLineGap)
{
    const std::pair<int, double> gap{QTextBlockFormat::LineDistanceHeight, 6.25};
    const struct {
        const char *how;
        QString arriving;
        QString stored;
    } cases[] = {
        {"paste", QStringLiteral("Third\nFourth"), QStringLiteral("First\nThird\nFourth")},
        {"paste", QStringLiteral("Third\r\nFourth\r"), QStringLiteral("First\nThird\nFourth\n")},
        {"drop", QStringLiteral("Third\nFourth"), QStringLiteral("First\nThird\nFourth")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // The host lives through the whole loop, so the text stored by the previous case has to be
        // replaced before a new pane is built.
        host.stored = AppSettings::defaults();
        host.stored.preset = Preset::custom;
        host.stored.customPrompt = QStringLiteral("First\n");
        auto pane = makePane();
        auto *editor = find<QTextEdit>(pane.get(), "customPrompt");
        // The paste is sent as a key press and depends on focus, so the window is made active
        // first.
        test::showActive(*pane);
        editor->setFocus();
        // The stored text ends in a line break, so the cursor stands on an empty second line and
        // the arriving text begins there.
        editor->moveCursor(QTextCursor::End);

        // Compared as a string_view, since == on two const char pointers would compare addresses
        // and not letters.
        if (std::string_view(c.how) == "paste") {
            QGuiApplication::clipboard()->setText(c.arriving);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Dropped at the end of the text, as a drag from another program would.
            auto *data = new QMimeData;
            // The events below merely point to this data. The test keeps ownership and deletes it
            // once both have been delivered.
            data->setText(c.arriving);
            // cursorRect() is given in the viewport's coordinates, which is why the events go to
            // the viewport and not to the editor.
            const QPointF end = editor->cursorRect().center();
            // A drop is preceded by the drag entering, as in a real drag.
            QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &enter);
            QDropEvent drop(end, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &drop);
            delete data;
        }

        EXPECT_EQ(host.stored.customPrompt, c.stored);
        int blocks = 0;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next(), ++blocks)
            EXPECT_EQ((std::pair<int, double>{block.blockFormat().lineHeightType(), block.blockFormat().lineHeight()}),
                      gap)
                << "line " << blocks;
        // Ties the number of checked blocks to the text: First\nThird\nFourth\n has three line
        // breaks and so four blocks, the last one empty. An end of line stored without a new block
        // would show here.
        EXPECT_EQ(blocks, c.stored.count(QLatin1Char('\n')) + 1);
    }
    // The clipboard belongs to the application and not to the fixture, so pasted text would
    // otherwise remain for later tests.
    QGuiApplication::clipboard()->clear();
}

TEST_F(CapturePaneTest, APresetChangedElsewhereFadesThePanelsButTheFirstShowingIsStill)
{
    for (const test::PanelFadeTiming &c : test::panelFadeTimings) {
        SCOPED_TRACE(c.reduceMotion);
        test::ReduceMotion motion(c.reduceMotion);
        auto [pane, prompt, notice] = openOnCustomPrompt();
        // Read before any change: a fade around the editor at this point would mean that opening
        // the pane animates its first content.
        EXPECT_EQ(test::contentFadeAround(prompt), nullptr) << "shown at once when the pane is built";
        EXPECT_TRUE(prompt->isVisible());

        // The popover's preset list, while the pane is open: the change carries no
        // animation, the panels fade all the same.
        AppSettings elsewhere = host.stored;
        elsewhere.preset = Preset::leetCode;
        host.changeElsewhere(elsewhere);
        // Same duration and directions as after a click on a tile, although this change came from
        // the host.
        test::expectContentFade(prompt, c.milliseconds, 0.0);
        test::expectContentFade(notice, c.milliseconds, 1.0);
        test::finishContentFade(prompt);
        test::finishContentFade(notice);
        EXPECT_FALSE(prompt->isVisible());
        EXPECT_TRUE(notice->isVisible());

        // Leads from a preset with a panel to one without, so there is a fade out and no fade in.
        elsewhere.preset = Preset::summary;
        host.changeElsewhere(elsewhere);
        test::expectContentFade(notice, c.milliseconds, 0.0);
        test::finishContentFade(notice);
        EXPECT_FALSE(notice->isVisible());
    }
}

// The two scale labels are decoration around the slider. They must be marked invisible and have no
// name, or a screen reader would stop at words that mean nothing alone.
TEST_F(CapturePaneTest, TheDwellScaleIsKeptFromAssistiveTechnologies)
{
    auto pane = makePane();
    int found = 0;
    for (KitText *text : pane->findChildren<KitText *>()) {
        if (text->text() != QStringLiteral("instant") && text->text() != QStringLiteral("2s"))
            continue;
        ++found;
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().invisible) << text->text().toStdString();
        EXPECT_TRUE(element->text(QAccessible::Name).isEmpty()) << text->text().toStdString();
    }
    // Without the count, a reworded label would slip past the filter and the loop would pass with
    // nothing checked.
    EXPECT_EQ(found, 2);
    // The slider reads the value the scale frames.
    EXPECT_EQ(test::accessibleText(find<QWidget>(pane.get(), "dwellSlider"), QAccessible::Name),
              QStringLiteral("Dwell before firing"));
}

TEST_F(CapturePaneTest, DwellSliderMapsTenthsAndReadsItsDwellText)
{
    auto pane = makePane();
    auto *slider = find<QSlider>(pane.get(), "dwellSlider");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 20);
    // The slider counts in tenths of a second: 20 is stored as 2.0 and 0 as 0.0.
    slider->setValue(20);
    EXPECT_DOUBLE_EQ(host.stored.dwellSeconds, 2.0);
    slider->setValue(0);
    EXPECT_DOUBLE_EQ(host.stored.dwellSeconds, 0.0);
    EXPECT_EQ(find<KitText>(pane.get(), "dwellValue")->text(), QStringLiteral("0.0s"));
    // Two moves, two writes; the label and the stored value follow without further saving.
    EXPECT_EQ(host.writes, 2);

    // A screen reader hears the time, not the slider's position in tenths.
    AppSettings elsewhere = host.stored;
    elsewhere.dwellSeconds = 0.4;
    host.changeElsewhere(elsewhere);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(test::accessibleText(slider, QAccessible::Value), QStringLiteral("0.4s"));
    EXPECT_EQ(test::accessibleText(slider, QAccessible::Name), QStringLiteral("Dwell before firing"));
    // This dwell lies between two slider positions, so the label has to come from the stored time
    // and not from the knob. The expectation uses dwellText itself, as the rounding of 0.15 to one
    // decimal is decided there.
    elsewhere.dwellSeconds = 0.15;
    host.changeElsewhere(elsewhere);
    EXPECT_EQ(find<KitText>(pane.get(), "dwellValue")->text(), dwellText(0.15));
}

// Settings load as stored, so a hand-edited file can hold any dwell: the pane shows
// the time the hot corner waits, the stored one unless it means no time, with the
// knob at the slider's end, and showing it writes nothing.
TEST_F(CapturePaneTest, ADwellOutOfTheSlidersRangeShowsAsWaited)
{
    auto pane = makePane();
    auto *slider = find<QSlider>(pane.get(), "dwellSlider");
    // Position and text are listed apart because they may disagree on purpose: the knob stops at
    // its end while the text goes on telling the real wait.
    struct Case {
        double stored;
        int position;
        QString text;
    };
    const Case cases[] = {
        {5, 20, QStringLiteral("5.0s")},
        {1e300, 20, QStringLiteral("9223372036.9s")}, // the longest wait the clock can time
        {-1, 0, QStringLiteral("0.0s")},
        {-1e300, 0, QStringLiteral("0.0s")},
        {std::nan(""), 4, QStringLiteral("0.4s")}, // the default
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case starts from the defaults, so nothing but the dwell differs from one case to
        // the next.
        AppSettings elsewhere = AppSettings::defaults();
        elsewhere.dwellSeconds = c.stored;
        host.changeElsewhere(elsewhere);
        EXPECT_EQ(slider->value(), c.position);
        EXPECT_EQ(find<KitText>(pane.get(), "dwellValue")->text(), c.text);
        EXPECT_EQ(test::accessibleText(slider, QAccessible::Value), c.text);
        // Holding the knob at its end must not be saved. Otherwise merely opening the pane on a
        // stored 5 would turn it into 2.0.
        EXPECT_EQ(host.writes, 0);
        // NaN never equals itself: the stored value is compared as its bytes.
        EXPECT_EQ(std::memcmp(&host.stored.dwellSeconds, &c.stored, sizeof(double)), 0);
    }
    // Moving the knob from that end writes the new time.
    AppSettings elsewhere = AppSettings::defaults();
    elsewhere.dwellSeconds = 5;
    host.changeElsewhere(elsewhere);
    // The knob stands at 20 for the stored 5, and setting a slider to the value it has signals
    // nothing. The move therefore goes to 19, which is stored as 1.9.
    slider->setValue(19);
    EXPECT_EQ(host.writes, 1);
    EXPECT_DOUBLE_EQ(host.stored.dwellSeconds, 1.9);
}

// Recording suspends something through the callback from makePane. The case worth guarding is
// leaving shortcut mode in the middle of a recording, when the row that would end it is taken
// away.
TEST_F(CapturePaneTest, ShortcutRowExistsOnlyInShortcutModeAndLeavingItEndsARecording)
{
    auto pane = makePane();
    EXPECT_EQ(pane->shortcutRow(), nullptr);
    find<QAbstractButton>(pane.get(), "activationMode_hotkey")->click();
    ASSERT_NE(pane->shortcutRow(), nullptr);
    // The two rows replace each other: with the shortcut row present, the corner row is not merely
    // hidden but absent.
    EXPECT_EQ(find<QWidget>(pane.get(), "cornerRow"), nullptr);
    EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), (QStringList{"Alt", "Super", "E"}));

    QWidget *record = pane->shortcutRow()->recordButton();
    EXPECT_EQ(test::accessibleText(record, QAccessible::Name), QStringLiteral("Record"));
    pane->shortcutRow()->recordButton()->click();
    EXPECT_TRUE(pane->shortcutRow()->recorder()->isRecording());
    EXPECT_EQ(pane->shortcutRow()->recordButton()->text(), QStringLiteral("Press keys\u2026"));
    EXPECT_EQ(test::accessibleText(record, QAccessible::Name), QStringLiteral("Press keys\u2026"))
        << "a screen reader hears what the button shows";
    EXPECT_EQ(pane->shortcutRow()->row()->helperText()->text(),
              QStringLiteral("Press the combination, or Esc to cancel"));

    // The mode changes from outside while the recorder is still running, with neither a key nor
    // Esc to end it.
    AppSettings elsewhere = host.stored;
    elsewhere.activationMode = ActivationMode::corner;
    host.changeElsewhere(elsewhere);
    // From here on the row is gone, so the recorder can no longer be asked; what happened to the
    // recording is read from the callback's record.
    EXPECT_EQ(pane->shortcutRow(), nullptr);
    // One call at the start and one at the end. A missing false would leave the suspension on
    // after the row had gone.
    EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));
}

TEST_F(CapturePaneTest, KeyCapsShowAndSpeakTheModifiersInReadingOrder)
{
    // Lists the stored shortcut, the caps drawn for it and the text spoken for it. The spoken text
    // is the caps joined by single spaces.
    struct CapsCase {
        HotKey hotKey;
        QStringList caps;
        QString spoken;
    };
    const QList<CapsCase> cases = {
        {AppSettings::defaults().hotKey, {"Alt", "Super", "E"}, "Alt Super E"},
        {{true, true, true, true, QStringLiteral("k")}, {"Ctrl", "Alt", "Shift", "Super", "K"}, "Ctrl Alt Shift Super K"},
        {{false, false, false, true, QStringLiteral("7")}, {"Shift", "7"}, "Shift 7"},
        // A stored shortcut without its key still ends in the key's cap, empty.
        {{true, false, true, false, QString()}, {"Ctrl", "Super", ""}, "Ctrl Super "},
    };
    // The key caps belong to the shortcut row, which exists in this mode alone.
    host.stored.activationMode = ActivationMode::hotkey;
    auto pane = makePane();
    for (const CapsCase &c : cases) {
        SCOPED_TRACE(c.spoken.toStdString());
        AppSettings elsewhere = host.stored;
        elsewhere.hotKey = c.hotKey;
        host.changeElsewhere(elsewhere);
        // Asked for again after each change, so the checks look at the strip the pane shows now.
        KeyCapStrip *strip = pane->shortcutRow()->keyCaps();
        EXPECT_EQ(strip->caps(), c.caps);
        // One element: what a screen reader reads is the name and the spoken keys.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(strip);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), "Current shortcut");
        EXPECT_EQ(element->text(QAccessible::Value), c.spoken);
        // The caps must not appear as elements of their own, or the keys would be read twice.
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(strip->objectName(), "shortcutKeyCaps");
    }
}

TEST_F(CapturePaneTest, RecordedShortcutRefusedByTheHostKeepsTheCaption)
{
    host.stored.activationMode = ActivationMode::hotkey;
    // Maps key code 31 to i; the key press below carries the same number as its scan code.
    layout->keys = {{31, 'i'}};
    host.refuse = [](const AppSettings &edited) {
        return edited.hotKey.key == QStringLiteral("I") ? std::optional<QString>(refusal) : std::nullopt;
    };
    auto pane = makePane();
    QApplication::setActiveWindow(pane.get());
    pane->shortcutRow()->recordButton()->click();
    // The event has to carry the scan code as well as the Qt key, as the fake layout is keyed by
    // that number.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier, 31, 0, 0x04);
    QApplication::sendEvent(pane.get(), &press);

    // The attempt reaches the host once. The old shortcut stays stored and shown, the refusal is
    // kept as the caption, and the recording ends although nothing was saved.
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(host.caption, refusal);
    EXPECT_EQ(host.stored.hotKey, AppSettings::defaults().hotKey);
    EXPECT_EQ(pane->shortcutRow()->keyCaps()->caps(), (QStringList{"Alt", "Super", "E"}));
    EXPECT_FALSE(pane->shortcutRow()->recorder()->isRecording());
}

TEST_F(CapturePaneTest, WizardHasNoAdvancedGroupAndTheAdvancedGroupStartsClosed)
{
    auto wizard = makePane(false);
    // In the wizard the group is not built at all, whereas in the settings pane it exists and is
    // closed.
    EXPECT_EQ(find<QWidget>(wizard.get(), "advancedGroup"), nullptr);

    auto pane = makePane();
    auto *header = pane->findChild<DisclosureHeader *>(QStringLiteral("advancedDisclosure"));
    auto *toggle = find<KitSwitch>(pane.get(), "processingOverlayToggle");
    // The switch can be found while hidden, so the pane builds the card's content before it is
    // first opened.
    EXPECT_FALSE(toggle->isVisible());
    header->click();
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(host.stored.showProcessingOverlay);
    EXPECT_EQ(find<KitText>(pane.get(), "captureScopeValue")->text(), QStringLiteral("one display"));
}

// Checks the ring by the opacity of single pixels, which tells a ring on the edge from one drawn
// inside or around the card.
TEST_F(CapturePaneTest, CustomPromptAttentionRingRunsOnTheTilesOwnEdge)
{
    auto pane = makePane();
    AttentionBlink *attention = pane->customPromptAttention();
    CapturePresetTile *tile = pane->presetGrid()->tile(Preset::custom);
    EXPECT_FALSE(attention->isActive());
    pane->setHighlightCustomPrompt(true);
    EXPECT_TRUE(attention->isActive());
    // Lets pending layout and events run, so the ring has its place and size before it is grabbed.
    QCoreApplication::processEvents();

    // The ring is stroked on the card's edge itself, with the card's corners: solid
    // on the edge, only the fading glow a few pixels outside it, nothing inside.
    auto *ring = pane->findChild<QWidget *>(QStringLiteral("attentionRing"));
    ASSERT_NE(ring, nullptr);
    const QImage image = ring->grab().toImage();
    // Converts a point of the tile to the ring's parent, then to the ring, then to image pixels.
    // With the tile at (10, 20) and the ring at (0, 10) in that parent, tile point (3, 3) is (13,
    // 23) there and (13, 13) in the ring.
    const auto alphaAt = [&](QPoint inTile) {
        const QPoint point = tile->mapTo(ring->parentWidget(), inTile) - ring->pos();
        return qAlpha(image.pixel(point * image.devicePixelRatio()));
    };
    // The middle of a side is far from the rounded corners, so these samples meet the straight
    // part of the ring.
    const int middle = tile->width() / 2;
    EXPECT_GT(alphaAt({middle, 0}), 200) << "top edge";
    EXPECT_GT(alphaAt({0, tile->height() / 2}), 200) << "left edge";
    EXPECT_LT(alphaAt({middle, -3}), 100) << "three pixels above the edge";
    // Along the corner's diagonal the ring of radius 11 passes 3 pixels in; a tighter
    // corner would pass nearer the card's corner point.
    EXPECT_LT(alphaAt({1, 1}), 60) << "between the corner point and the ring";
    // On the diagonal a corner of radius 11 lies 11 - 11/√2, about 3.2, in from both edges, so (3,
    // 3) falls on the stroke.
    EXPECT_GT(alphaAt({3, 3}), 200) << "on the ring at the corner";
    EXPECT_EQ(alphaAt({6, 6}), 0) << "inside the card";

    // The tile stays the one element a screen reader meets: the ring says nothing.
    EXPECT_EQ(test::accessibleText(tile, QAccessible::Value),
              tile->isSelectedTile() ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    EXPECT_EQ(test::accessibleText(tile, QAccessible::Name), QStringLiteral("Custom Prompt"));
    pane->setHighlightCustomPrompt(false);
    EXPECT_FALSE(attention->isActive());
}

TEST_F(CapturePaneTest, TheCustomPromptRingCrossFadesWithTheWindowsPulseLikeEveryTarget)
{
    // The pane as the settings window builds it, following the window's pulse: the
    // ring comes and goes within the pulse's cross-fade, not at once.
    namespace A = SettingsAttentionAnimation;
    // Moves only when advance() is called, which makes the phases of the pulse exact. The clock
    // and the attention are declared before the pane because it refers to them and has to be
    // destroyed first.
    test::ManualClock clock;
    SettingsAttention attention(clock, [] { return false; });
    SettingsPaneContext context;
    context.settings = host.settings();
    context.errorMessage = host.errorMessage();
    context.attention = &attention;
    context.clock = &clock;
    std::unique_ptr<QWidget> built(
        SettingsPanes::standard({layout, bell, {}}).make(SettingsDestination::capture, context, nullptr));
    // The factory returns a plain QWidget. The cast gives null if another kind of pane was built,
    // and built remains the owner.
    auto *pane = qobject_cast<CapturePane *>(built.get());
    ASSERT_TRUE(pane);
    pane->show();
    AttentionBlink *ring = pane->customPromptAttention();
    ASSERT_TRUE(ring);
    // Converts seconds to whole milliseconds by rounding; a bare int() would lose one when the
    // product falls just short of a whole number.
    const int crossFade = int(std::lround(A::crossFadeDuration * 1000));
    // Moves in steps of 10 ms and so rounds up to the next ten: 25 would advance 30.
    auto advance = [&](int milliseconds) {
        for (int done = 0; done < milliseconds; done += 10)
            clock.advance(std::chrono::milliseconds(10));
    };

    attention.start(SettingsAttentionTarget::customPrompt);
    // The pulse does not light up at once; its first on phase begins after the lead-in.
    advance(A::leadInMilliseconds);
    ASSERT_TRUE(attention.highlights(SettingsAttentionTarget::customPrompt));
    // The first round checks the ring coming on, the second the ring going off after the on phase
    // has passed.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        EXPECT_EQ(ring->isActive(), on);
        ASSERT_EQ(ring->animation()->state(), QAbstractAnimation::Running);
        EXPECT_EQ(ring->animation()->duration(), crossFade);
        // The animation is set to its middle by hand, independent of the manual clock. An
        // intensity strictly between 0 and 1 there shows a real fade and not a switch.
        ring->animation()->setCurrentTime(crossFade / 2);
        EXPECT_GT(ring->intensity(), 0.0);
        EXPECT_LT(ring->intensity(), 1.0);
        ring->animation()->setCurrentTime(crossFade);
        EXPECT_EQ(ring->intensity(), on ? 1.0 : 0.0);
        advance(A::onMilliseconds);
    }
    attention.cancel();
}

TEST_F(CapturePaneTest, TheDwellHeadingAndScaleKeepTheirSpacingOnBothSidesOfTheFreeSpace)
{
    // "Dwell before firing", at least 8, the value, spacing 8; under the slider
    // "instant", at least 8, "2s", in the default spacing (8).
    auto pane = makePane();
    QWidget *value = find<QWidget>(pane.get(), "dwellValue");
    ASSERT_TRUE(value);
    // Looks up a label by its words among the texts under the value's parent. When none matches it
    // records a failure naming the words, so the null it returns is explained in the output.
    const auto text = [&](const QString &words) -> QWidget * {
        for (KitText *candidate : value->parentWidget()->findChildren<KitText *>())
            if (candidate != value && candidate->text() == words)
                return candidate;
        ADD_FAILURE() << words.toStdString();
        return nullptr;
    };
    // The least gap counts the spacing before the free space, its minimum of 8 and the spacing
    // after it: 24 in all.
    EXPECT_EQ(test::leastGap(text(QStringLiteral("Dwell before firing")), value), 8 + 8 + 8);
    EXPECT_EQ(test::leastGap(text(QStringLiteral("instant")), text(QStringLiteral("2s"))), 8 + 8 + 8);
}

TEST_F(CapturePaneTest, EveryGroupSpansTheColumnAsInTheOtherPanes)
{
    // The panes share one column: the Capture pane's cards must not stand in from
    // its edges (switching tabs would shift them), the attention ring's glow being
    // drawn above the pane rather than in room kept at the tiles' sides.
    QWidget column;
    // This local layout hides the fixture's keyboard layout of the same name inside the test;
    // makePane still uses the member.
    auto *layout = new QVBoxLayout(&column);
    // Leaves 720 - 40 - 40 = 640 for the pane, so the column's edges and the window's differ.
    layout->setContentsMargins(40, 0, 40, 0);
    auto pane = makePane();
    // Adding the pane makes it a child of column while the unique_ptr still owns it. That works
    // because the pane is declared after column and is destroyed first, taking itself out of its
    // parent.
    layout->addWidget(pane.get());
    column.resize(720, 1000);
    column.show();
    layout->activate();
    QCoreApplication::processEvents();

    // Gives the left edge and the left edge plus the width in the pane's coordinates, so a widget
    // filling the pane yields 0 and the pane's width.
    const auto span = [&](const QWidget *widget) {
        const QPoint left = widget->mapTo(pane.get(), QPoint(0, 0));
        return std::pair(left.x(), left.x() + widget->width());
    };
    const std::pair full(0, pane->width());
    CapturePresetGrid *grid = pane->presetGrid();
    // The grid is judged by its outermost tiles, mcq at the left and summary at the right, since
    // the grid itself could be full width and still keep room at its sides.
    EXPECT_EQ(span(grid->tile(Preset::mcq)).first, 0);
    EXPECT_EQ(span(grid->tile(Preset::summary)).second, pane->width());
    EXPECT_EQ(span(find<QWidget>(pane.get(), "triggerGroup")), full);
    EXPECT_EQ(span(find<QWidget>(pane.get(), "advancedGroup")), full);

    pane->setHighlightCustomPrompt(true);
    QCoreApplication::processEvents();
    // Searched from the column because the ring may hang on a widget above the pane, where a
    // search from the pane would miss it.
    QWidget *ring = column.findChild<QWidget *>(QStringLiteral("attentionRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_NE(ring->parentWidget(), grid) << "the grid's edge would cut the glow";
    const QRect tile(grid->tile(Preset::custom)->mapTo(ring->parentWidget(), QPoint(0, 0)),
                     grid->tile(Preset::custom)->size());
    // The ring has to reach at least three pixels beyond the tile on each side to have room for
    // its glow.
    EXPECT_TRUE(ring->geometry().contains(tile.adjusted(-3, -3, 3, 3)));
    EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry())) << "the whole glow shows";
}

// These captions come from static functions, so they are checked without a fixture, a host or a
// pane.
TEST(CapturePaneTexts, Captions)
{
    EXPECT_EQ(CapturePane::activationLabel(ActivationMode::corner), QStringLiteral("Hot corner"));
    EXPECT_EQ(CapturePane::activationLabel(ActivationMode::hotkey), QStringLiteral("Shortcut"));
    EXPECT_EQ(CapturePane::cornerCaption(ScreenCorner::topLeft), QStringLiteral("Top left"));
    EXPECT_EQ(CapturePane::cornerCaption(ScreenCorner::bottomRight), QStringLiteral("Bottom right"));
}

} // namespace
} // namespace scryline
