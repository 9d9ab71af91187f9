/*
 * Builds the popover's widgets once and from then on refreshes them in render(), which the model's
 * signals, a settings edit, each showing and a repeating clock task lead to. An edit made in a
 * dropdown goes through apply() into the model, and a refusal comes back as the error caption. The
 * dropdown list lies over the layout instead of in it, so events that may move a trigger end in
 * followTrigger(), which hangs the list from its trigger again. The buttons go through run(),
 * which closes the popover before the command starts.
 */
#include "menubar/MenuBarPopoverView.h"

#include "menubar/MenuBarPopoverWindow.h"
#include "menubar/PopoverComponents.h"
#include "menubar/PopoverDropdownViews.h"
#include "model/Options.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>
#include <QTextLayout>

#include <cmath>
#include <exception>

namespace scryline {

using Role = ScrylineTheme::Role;

// Commands

MenuBarPopoverCommands MenuBarPopoverCommands::forModel(AppModel &model)
{
    // The commands are copied about and may be called late, so each holds the model by a guarded
    // pointer and does nothing once the model is gone.
    QPointer<AppModel> m(&model);
    return {
        [m] {
            if (m)
                m->analyzeCurrentDisplay();
        },
        [m] {
            if (m)
                m->copyLastResult();
        },
        [m] {
            if (m)
                m->showLastResultAgain();
        },
        [m] {
            if (m)
                m->presentSettings(SettingsDestination::general);
        },
        [m] {
            if (m)
                m->togglePaused();
        },
        [m] {
            if (m)
                m->terminate();
        },
    };
}

// PopoverAnswerText

namespace {

QFont answerFont()
{
    return kitFont(12);
}

} // namespace

PopoverAnswerText::PopoverAnswerText(QWidget *parent) : QWidget(parent)
{
    ensureKitAccessibility();
    setFont(answerFont());
    setAccessibleName(QStringLiteral("Last answer"));
    setObjectName(QStringLiteral("menuBarLastResultText"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PopoverAnswerText::setText(const QString &text)
{
    // render() passes the text on every clock tick; an unchanged one keeps its cached lines and
    // causes no new layout.
    if (text == m_text)
        return;
    m_text = text;
    // The cache is keyed by width alone, so a new text has to void it; no laid-out widget is -1
    // wide.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

// Breaks the answer into at most maximumLines lines for `width` and ends the last one in an
// ellipsis when more follows. Measuring and painting both take their lines from here, so the
// height asked for matches what is drawn. The result for the last width is kept.
PopoverAnswerText::Lines PopoverAnswerText::layOut(int width) const
{
    if (width == m_cachedWidth)
        return m_cached;
    Lines result;
    QString text = m_text;
    // The pair goes first: were single carriage returns replaced before it, each Windows line end
    // would become two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // QTextLayout starts a new line at a line separator, not at a newline character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font());
    // A widget not laid out yet may be 0 wide; lines are then broken for one pixel.
    const double lineWidth = std::max(1, width);

    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    // Runs to one line more than maximumLines: that extra line is never shown, it only tells that
    // the answer did not fit.
    while (spans.size() <= maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    // A line's span takes in the break or the space it ended at, which is cut off here.
    const auto lineText = [&text](int start, int length) {
        QString piece = text.mid(start, length);
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        return piece;
    };
    const int shown = std::min<int>(int(spans.size()), maximumLines);
    for (int i = 0; i < shown; ++i)
        result.shown << lineText(spans[i].first, spans[i].second);
    if (spans.size() > maximumLines) {
        // The fourth line carries on into the rest of the answer and is cut there.
        QString rest = text.mid(spans[maximumLines - 1].first).simplified();
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // The text returns unchanged if it fits, and then has no ellipsis. With a fourth line
        // "Yes." and a fifth "No.", the joined "Yes. No." fits the width although a line is
        // missing, so the fourth line is taken alone with the ellipsis put on: "Yes.…".
        QString cut = metrics.elidedText(rest, Qt::ElideRight, lineWidth);
        if (!cut.endsWith(QChar(0x2026))) // the fourth line ends exactly where a break was
            cut = metrics.elidedText(result.shown.last() + QChar(0x2026), Qt::ElideRight, lineWidth);
        // No space left hanging before the ellipsis ("of them. …").
        if (cut.endsWith(QChar(0x2026))) {
            // The ellipsis comes off so that the spaces before it can be reached, and is put back
            // after them.
            cut.chop(1);
            while (!cut.isEmpty() && cut.back().isSpace())
                cut.chop(1);
            cut += QChar(0x2026);
        }
        result.shown.last() = cut;
        result.elided = true;
    }
    m_cachedWidth = width;
    m_cached = result;
    return result;
}

QStringList PopoverAnswerText::shownLines(int width) const
{
    return layOut(width).shown;
}

bool PopoverAnswerText::isElided() const
{
    // Holds for the present width only: a wider widget may show the same answer whole.
    return layOut(width()).elided;
}

int PopoverAnswerText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // Counting at least one line keeps the number of gaps from going negative. Three lines take
    // three line heights and two gaps, the same steps paintEvent() makes.
    const int lines = std::max<int>(1, int(layOut(width).shown.size()));
    return int(std::ceil(lines * metrics.height() + (lines - 1) * lineSpacing));
}

QSize PopoverAnswerText::sizeHint() const
{
    // The width left for the answer inside the popover: the section's inset and the card row's
    // inset go off on both sides.
    const int width = PopoverLayout::width - 2 * PopoverLayout::horizontalInset - 2 * PopoverLayout::rowHorizontalInset;
    return {width, heightForWidth(width)};
}

QSize PopoverAnswerText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // No least width, since the text can break anywhere, and room for a single line.
    return {0, int(std::ceil(metrics.height()))};
}

void PopoverAnswerText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(kitColor(this, Role::textSecondary));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    double y = 0;
    for (const QString &line : layOut(width()).shown) {
        painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.height() + lineSpacing;
    }
}

// Blocks of the popover

namespace {

// A section of the popover with a rule along its top or bottom edge, optionally on
// a fill of its own.
class PopoverBlock : public QWidget {
public:
    enum class Rule { none, top, bottom };

    PopoverBlock(Rule rule, std::optional<Role> fill, QWidget *parent = nullptr)
        : QWidget(parent), m_rule(rule), m_fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The fill goes first, as the rule is drawn inside the block's own rectangle and would be
        // covered by it.
        QPainter painter(this);
        if (m_fill)
            painter.fillRect(rect(), kitColor(this, *m_fill));
        const QColor rule = kitColor(this, Role::surfaceCardBorder);
        if (m_rule == Rule::top)
            painter.fillRect(QRect(0, 0, width(), 1), rule);
        else if (m_rule == Rule::bottom)
            painter.fillRect(QRect(0, height() - 1, width(), 1), rule);
    }

private:
    Rule m_rule;
    std::optional<Role> m_fill;
};

// The analysis mode as the Mode row shows it: read as "Analysis mode" with the mode's
// name as value.
class ModeValueText : public KitText {
public:
    explicit ModeValueText(QWidget *parent = nullptr)
        : KitText(QString(), kitFont(12, QFont::Normal, true), Role::accentFill, Lines::one, parent)
    {
        setObjectName(QStringLiteral("menuBarModeValue"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Hides QWidget::show() for this type, so callers need a ModeValueText pointer to reach it.
    // The accessible name stays the same for every mode; what changes is the value, read from the
    // text.
    void show(const QString &mode)
    {
        setText(mode);
        setAccessibleName(QStringLiteral("Analysis mode"));
    }
    QString kitAccessibleValue() const override { return text(); }
};

// A block read as one container whose children stay readable on their own, like the
// popover itself and its rows.
class PopoverGroup : public QWidget, public KitAccessible {
public:
    explicit PopoverGroup(QWidget *parent = nullptr) : QWidget(parent) { ensureKitAccessibility(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
};

// Text buttons stand on a 20-pixel line; taller ones overhang it evenly, taken
// from the insets around the line.
int overhang(const QList<QWidget *> &buttons)
{
    // Half of what the tallest button has beyond 20 pixels, rounded up: 28 gives 4, 27 gives 4 as
    // well, and 20 or less gives 0. Callers take the result off the insets around the button line.
    int tallest = 0;
    for (QWidget *button : buttons)
        tallest = std::max(tallest, button->sizeHint().height());
    return std::max(0, (tallest - 20 + 1) / 2);
}

} // namespace

// MenuBarPopoverView

MenuBarPopoverView::MenuBarPopoverView(AppModel &model, PopoverDropdownController &dropdowns, Clock &clock, QWidget *parent)
    : QWidget(parent), m_model(&model), m_dropdowns(&dropdowns), m_clock(clock),
      m_commands(MenuBarPopoverCommands::forModel(model)), m_now(clock.currentDateTime())
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("menuBarPopover"));
    setAccessibleName(QStringLiteral("Scryline"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes before the connections, because the slots reach for the widgets made here without
    // checking them.
    build();

    connect(&model, &AppModel::settingsChanged, this, &MenuBarPopoverView::render);
    connect(&model, &AppModel::lastAnalysisChanged, this, &MenuBarPopoverView::render);
    connect(&model, &AppModel::readinessChanged, this, &MenuBarPopoverView::render);
    connect(&dropdowns, &PopoverDropdownController::openChanged, this, &MenuBarPopoverView::dropdownOpenChanged);
    connect(&DesktopPreferences::shared(), &DesktopPreferences::reduceMotionChanged, this, [this](bool reduce) {
        if (m_dropdowns)
            m_dropdowns->reduceMotion = reduce;
    });
    // The starting point for dropdownOpenChanged(), which tells an opening from a switch by what
    // was open before.
    m_lastOpen = dropdowns.open();
    render();
}

MenuBarPopoverView::~MenuBarPopoverView()
{
    // A clock task still asleep finds its token cancelled when it wakes and ends without touching
    // the view.
    stopClock();
}

void MenuBarPopoverView::build()
{
    PopoverDropdownController &dropdowns = *m_dropdowns;
    auto *root = new QVBoxLayout(this);
    // One pixel all round for the popover's outline, which keeps its edge apart from
    // a desktop of the same colour.
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    constexpr int inset = PopoverLayout::horizontalInset;

    // Header
    auto *header = new PopoverBlock(PopoverBlock::Rule::bottom, std::nullopt, this);
    auto *headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(inset, PopoverLayout::headerVerticalInset, inset, PopoverLayout::headerVerticalInset);
    headerLine->setSpacing(8);
    auto *title = new KitText(QStringLiteral("Scryline"), kitFont(13.5, QFont::DemiBold), Role::textPrimary,
        KitText::Lines::one, header);
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerLine->addWidget(title, 0, Qt::AlignVCenter);
    addStackSpacer(headerLine, 8);
    m_pill = new CompactReadinessPill(ReadinessState::checking, false, header);
    m_pill->setObjectName(QStringLiteral("menuBarReadinessPill"));
    headerLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    root->addWidget(header);

    // Primary action
    auto *action = new QWidget(this);
    auto *actionLine = new QVBoxLayout(action);
    actionLine->setContentsMargins(inset, PopoverLayout::actionVerticalInset, inset, PopoverLayout::actionVerticalInset);
    // Of the popover's commands, this is the one run with the focus restored on closing; the
    // others pass false.
    m_analyze = new PopoverPrimaryButton(QStringLiteral("Analyse this screen"), std::nullopt, std::nullopt, true,
        QStringLiteral("menuBarAnalyzeButton"), [this] { run(true, m_commands.analyze); }, action);
    actionLine->addWidget(m_analyze);
    root->addWidget(action);

    // Quick settings
    auto *quick = new QWidget(this);
    auto *quickLine = new QVBoxLayout(quick);
    quickLine->setContentsMargins(inset, 0, inset, PopoverLayout::blockBottomInset);
    // Usable this early because state() needs only the model and m_now, both set before the
    // constructor's body. The values are first contents; render() replaces them at the end of
    // construction.
    const MenuBarPopoverState current = state();
    m_presetTrigger = new PopoverDropdownTrigger(presetSpec(), current.presetName, current.presetName,
        QStringLiteral("menuBarPresetMenu"), dropdowns);
    m_triggerTrigger = new PopoverDropdownTrigger(triggerSpec(), current.triggerSummary, current.triggerSummary,
        QStringLiteral("menuBarTriggerMenu"), dropdowns);
    // A trigger sits deep inside a row and a card, so its moves are not events of this view; the
    // filter reports them for the open list's sake.
    m_presetTrigger->installEventFilter(this);
    m_triggerTrigger->installEventFilter(this);
    m_modeValue = new ModeValueText;
    auto *presetRow = new PopoverRow(QStringLiteral("Preset"), QStringLiteral("menuBarPresetRow"), m_presetTrigger);
    auto *triggerRow = new PopoverRow(QStringLiteral("Trigger"), QStringLiteral("menuBarTriggerRow"), m_triggerTrigger);
    // The trigger brings ring room of its own, which is taken off the row's insets at the top, the
    // right and the bottom. The left inset stays whole.
    for (PopoverRow *row : {presetRow, triggerRow})
        row->layout()->setContentsMargins(PopoverLayout::rowHorizontalInset,
            PopoverLayout::rowVerticalInset - PopoverDropdownTrigger::ringRoomV,
            PopoverLayout::rowHorizontalInset - PopoverDropdownTrigger::ringRoomH,
            PopoverLayout::rowVerticalInset - PopoverDropdownTrigger::ringRoomV);
    auto *card = new PopoverCard({presetRow, new CardDivider, triggerRow, new CardDivider,
                                     new PopoverRow(QStringLiteral("Mode"), QStringLiteral("menuBarModeRow"), m_modeValue)},
        quick);
    quickLine->addWidget(card);
    root->addWidget(quick);

    // Last result
    m_lastResultSection = new PopoverGroup(this);
    m_lastResultSection->setObjectName(QStringLiteral("menuBarLastResultSection"));
    auto *section = new QVBoxLayout(m_lastResultSection);
    section->setContentsMargins(inset, 0, inset, PopoverLayout::blockBottomInset);
    section->setSpacing(PopoverLayout::eyebrowGap);
    m_eyebrow = new KitText(QString(), kitFont(10, QFont::Medium, true, 1.3), Role::textTertiary, KitText::Lines::one,
        m_lastResultSection);
    m_eyebrow->setObjectName(QStringLiteral("menuBarLastResultEyebrow"));
    section->addWidget(m_eyebrow);
    auto *resultContent = new QWidget;
    auto *resultLine = new QVBoxLayout(resultContent);
    m_answer = new PopoverAnswerText(resultContent);
    resultLine->addWidget(m_answer);
    auto *copy = new TextButton(QStringLiteral("Copy"), QStringLiteral("menuBarCopyButton"), true, false,
        [this] { run(false, m_commands.copyLastResult); });
    auto *showAgain = new TextButton(QStringLiteral("Show again"), QStringLiteral("menuBarShowAgainButton"), true, false,
        [this] { run(false, m_commands.showLastResultAgain); });
    // Measured once both buttons exist, then taken from the gap above them and the inset below.
    // For a button 28 pixels tall it is 4: the gap becomes 6, and 6 + 28 - 4 makes the same 30
    // pixels as a gap of 10 and a 20-pixel line.
    const int resultOverhang = overhang({copy, showAgain});
    resultLine->setContentsMargins(PopoverLayout::rowHorizontalInset, PopoverLayout::rowVerticalInset,
        PopoverLayout::rowHorizontalInset, PopoverLayout::rowVerticalInset - resultOverhang);
    resultLine->setSpacing(10 - resultOverhang);
    auto *resultButtons = new QHBoxLayout;
    resultButtons->setContentsMargins(0, 0, 0, 0);
    resultButtons->setSpacing(PopoverLayout::resultActionGap);
    resultLine->addLayout(resultButtons);
    resultButtons->addWidget(copy);
    resultButtons->addWidget(showAgain);
    addStackSpacer(resultButtons, 0);
    section->addWidget(new PopoverCard({resultContent}));
    root->addWidget(m_lastResultSection);

    // Error caption
    m_errorBlock = new QWidget(this);
    auto *errorLine = new QVBoxLayout(m_errorBlock);
    errorLine->setContentsMargins(inset, 0, inset, PopoverLayout::blockBottomInset);
    m_errorCaption = new KitText(QString(), kitFont(11), Role::destructiveText, KitText::Lines::wrap, m_errorBlock);
    m_errorCaption->setObjectName(QStringLiteral("menuBarPopoverError"));
    errorLine->addWidget(m_errorCaption);
    root->addWidget(m_errorBlock);

    // Footer
    auto *footer = new PopoverBlock(PopoverBlock::Rule::top, Role::surfaceTitlebar, this);
    auto *footerLine = new QHBoxLayout(footer);
    auto *settings = new TextButton(QStringLiteral("Settings"), QStringLiteral("menuBarSettingsButton"), true, true,
        [this] { run(false, m_commands.presentSettings); });
    m_pauseButton = new TextButton(current.pauseTitle, QStringLiteral("menuBarPauseButton"), true, true,
        [this] { run(false, m_commands.togglePaused); });
    auto *quit = new PopoverTertiaryButton(QStringLiteral("Quit"), QStringLiteral("menuBarQuitButton"),
        [this] { run(false, m_commands.terminate); });
    // Here the overhang goes off the top and the bottom alike, so the footer is as tall as it
    // would be with 20-pixel buttons: for 28 pixels, 4 less on either side.
    const int footerOverhang = overhang({settings, m_pauseButton, quit});
    footerLine->setContentsMargins(inset, PopoverLayout::footerVerticalInset - footerOverhang, inset,
        PopoverLayout::footerVerticalInset - footerOverhang);
    footerLine->setSpacing(PopoverLayout::resultActionGap);
    footerLine->addWidget(settings, 0, Qt::AlignVCenter);
    footerLine->addWidget(m_pauseButton, 0, Qt::AlignVCenter);
    addStackSpacer(footerLine, 8);
    footerLine->addWidget(quit, 0, Qt::AlignVCenter);
    root->addWidget(footer);

    // A child of the view but in no layout: placeDropdown() sets its frame by hand, and it adds
    // nothing to the popover's size.
    m_list = new PopoverDropdownList(dropdowns, this);
}

PopoverDropdownSpec MenuBarPopoverView::presetSpec()
{
    // Without a model the defaults stand in, so a spec can still be built. It is made anew for
    // each use, because it carries the settings of that moment.
    return presetDropdownSpec(m_model ? m_model->settings() : AppSettings::defaults(), settingsEdit());
}

PopoverDropdownSpec MenuBarPopoverView::triggerSpec()
{
    return triggerDropdownSpec(m_model ? m_model->settings() : AppSettings::defaults(), settingsEdit());
}

PopoverDropdownSpec MenuBarPopoverView::spec(PopoverDropdownID id)
{
    return id == PopoverDropdownID::trigger ? triggerSpec() : presetSpec();
}

PopoverSettingsEdit MenuBarPopoverView::settingsEdit()
{
    // The callback travels inside a spec and may be kept by others longer than the view lives; it
    // then does nothing.
    QPointer<MenuBarPopoverView> self(this);
    return [self](const std::function<void(AppSettings &)> &edit) {
        if (self)
            self->apply(edit);
    };
}

void MenuBarPopoverView::apply(const std::function<void(AppSettings &)> &edit)
{
    if (!m_model)
        return;
    // The edit works on a copy, so a choice that updateSettings() refuses by throwing has not
    // touched the stored settings from here.
    AppSettings edited = m_model->settings();
    edit(edited);
    try {
        m_model->updateSettings(edited);
        // Cleared only after the update went through. A render set off during the call may still
        // show the earlier caption; the one at the end shows the current state.
        m_errorMessage.reset();
    } catch (const std::exception &error) {
        m_errorMessage = QString::fromUtf8(error.what());
    }
    // A refused choice publishes nothing: the dropdowns are brought back to the
    // stored settings here, and the caption shown or cleared.
    render();
}

MenuBarPopoverState MenuBarPopoverView::state() const
{
    if (!m_model)
        return MenuBarPopoverState(AppSettings::defaults(), std::nullopt, m_now);
    return MenuBarPopoverState(m_model->settings(), m_model->lastAnalysis(), m_now);
}

// Brings every changing part in line with the model, m_now and m_errorMessage. It can be called at
// any time and repeatedly, since it sets states and never toggles them; without a model the last
// contents stay.
void MenuBarPopoverView::render()
{
    if (!m_model)
        return;
    const AppSettings &settings = m_model->settings();
    const MenuBarPopoverState s = state();
    const QString spokenHotKey = MenuBarPopoverState::spokenShortcut(settings.hotKey);

    m_pill->setState(m_model->readiness(), settings.paused);
    // Both texts are there or neither is: in corner mode shortcutSymbols is empty, and the button
    // shows no shortcut.
    m_analyze->setShortcutText(s.shortcutSymbols, s.shortcutSymbols ? std::optional<QString>(spokenHotKey) : std::nullopt);
    m_analyze->setEnabled(s.analyzeEnabled);
    m_presetTrigger->setContent(presetSpec(), s.presetName, s.presetName);
    // The trigger row is read out with the spoken form of a shortcut, while a corner and its dwell
    // are read as written.
    m_triggerTrigger->setContent(triggerSpec(), s.triggerSummary,
        settings.activationMode == ActivationMode::hotkey ? spokenHotKey : s.triggerSummary);
    // The class is local to this source file, so the member has a more general type. The cast
    // holds because build() puts nothing else there.
    static_cast<ModeValueText *>(m_modeValue)->show(s.modeName);

    // The section as a whole is hidden, which takes its insets out of the layout too. Its old
    // texts may stay, as nobody sees them until a new result overwrites them.
    m_lastResultSection->setVisible(s.lastResult.has_value());
    if (s.lastResult) {
        m_eyebrow->setText(s.lastResult->eyebrow);
        m_eyebrow->setAccessibleName(QStringLiteral("Last result, ") + s.lastResult->age);
        m_answer->setText(s.lastResult->text);
    }
    // The block around the caption is hidden, not the caption alone, or its bottom inset would
    // leave a gap.
    m_errorBlock->setVisible(m_errorMessage.has_value());
    m_errorCaption->setText(m_errorMessage.value_or(QString()));
    if (m_pauseButton->text() != s.pauseTitle)
        m_pauseButton->setText(s.pauseTitle);
    // An open list has to show the new settings as well. This comes before followTrigger(), which
    // places the list by the height of its spec.
    if (m_dropdowns && m_dropdowns->open())
        m_list->setSpec(spec(*m_dropdowns->open()));
    updateGeometry();
    followTrigger();
}

std::optional<PopoverDropdownID> MenuBarPopoverView::focusedDropdown() const
{
    // The window's focus child: the one that has the keyboard while the popover is
    // the active window.
    const QWidget *focus = window()->focusWidget();
    if (focus == m_presetTrigger)
        return PopoverDropdownID::preset;
    if (focus == m_triggerTrigger)
        return PopoverDropdownID::trigger;
    return std::nullopt;
}

PopoverDropdownTrigger *MenuBarPopoverView::trigger(PopoverDropdownID id) const
{
    return id == PopoverDropdownID::trigger ? m_triggerTrigger : m_presetTrigger;
}

// Runs when a list opens, closes or gives way to the other one. The earlier state decides where
// the focus goes on closing and whether the list fades in.
void MenuBarPopoverView::dropdownOpenChanged()
{
    if (!m_dropdowns)
        return;
    const std::optional<PopoverDropdownID> open = m_dropdowns->open();
    const std::optional<PopoverDropdownID> old = m_lastOpen;
    m_lastOpen = open;
    // The focus goes to the trigger of a list that opens and stays on it when the
    // list closes.
    if (const std::optional<PopoverDropdownID> focus = open ? open : old)
        trigger(*focus)->setFocus(Qt::OtherFocusReason);
    if (!open) {
        m_list->setShown(false, m_dropdowns->animatesChange());
        return;
    }
    // The spec is set before placing, because the list's height, and with it the position, comes
    // from the spec.
    m_list->setSpec(spec(*open));
    // A switch from one list straight to the other moves the list without a fade.
    const bool animated = m_dropdowns->animatesChange() && !old;
    // Where the trigger has no place yet, the list stays hidden, and followTrigger() shows it once
    // the trigger is laid out.
    if (placeDropdown())
        m_list->setShown(true, animated);
}

// Puts the open list at its trigger and returns whether it has a place there. It does not show the
// list, but hides one whose trigger cannot be seen.
bool MenuBarPopoverView::placeDropdown()
{
    if (!m_dropdowns)
        return false;
    const std::optional<PopoverDropdownID> open = m_dropdowns->open();
    if (!open)
        return false;
    PopoverDropdownTrigger *anchor = trigger(*open);
    // No list without a laid-out trigger to hang it from.
    if (!anchor->isVisibleTo(this) || anchor->size().isEmpty()) {
        m_list->setShown(false, false);
        return false;
    }
    // The trigger's own position is relative to its row; the list is a direct child of the view
    // and needs view coordinates.
    const QRect triggerRect(anchor->mapTo(this, QPoint(0, 0)), anchor->size());
    const int height = m_list->spec().listHeight();
    const QPoint origin = PopoverDropdownMetrics::placement(triggerRect, height, size());
    m_list->setFrame(QRect(origin, QSize(PopoverDropdownMetrics::width, height)));
    // The list overlaps the popover's other children and must lie above them.
    m_list->raise();
    return true;
}

void MenuBarPopoverView::followTrigger()
{
    // Shown without a fade: the list was meant to be open already and only lacked a place. With no
    // list open, placeDropdown() returns false and nothing happens.
    if (placeDropdown() && !m_list->isShown())
        m_list->setShown(true, false);
}

QSize MenuBarPopoverView::sizeHint() const
{
    QLayout *root = layout();
    if (!root)
        return {PopoverLayout::width, 0};
    // The answer and the error caption wrap, so the height has to be asked for at the popover's
    // fixed width; the plain size hint would measure them at another.
    const int height = root->hasHeightForWidth() ? root->heightForWidth(PopoverLayout::width) : root->sizeHint().height();
    return {PopoverLayout::width, height};
}

void MenuBarPopoverView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for a window the program itself did not
    // show. The caption and the running clock are then left alone.
    if (event->spontaneous())
        return;
    // Each showing starts clean: the current age, no caption from last time.
    m_now = m_clock.currentDateTime();
    m_errorMessage.reset();
    if (m_dropdowns)
        m_dropdowns->reduceMotion = DesktopPreferences::shared().reduceMotion();
    if (m_model)
        m_model->refreshSystemState();
    render();
    // Ends an earlier loop first, so that two never refresh the view side by side.
    stopClock();
    const CancelToken token;
    // The view keeps one copy of the token and the loop the other; cancelling the first is what
    // stops the second.
    m_clockTask = token;
    // A QCoro task starts at once, runs to its first wait and goes on after the Task object is
    // destroyed, so the object need not be kept.
    QCoro::Task<void> ticking = runClock(token);
    Q_UNUSED(ticking);
}

void MenuBarPopoverView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    stopClock();
}

void MenuBarPopoverView::stopClock()
{
    // May be called with no loop running, as the first showing and the destructor after a hide do.
    if (m_clockTask)
        m_clockTask->cancel();
    m_clockTask.reset();
}

// Sleeps, takes the new time and renders, over and over, so that the age of the last result moves
// on while the popover is shown.
QCoro::Task<void> MenuBarPopoverView::runClock(CancelToken token)
{
    // The view may be deleted during the sleep. After waking, only locals are used until `self`
    // has been checked, which is why the clock is held by a reference of its own.
    QPointer<MenuBarPopoverView> self(this);
    Clock &clock = m_clock;
    while (!token.isCancelled()) {
        try {
            QCoro::Task<void> sleeping = clock.sleep(PopoverLayout::ageRefreshSeconds, token);
            co_await std::move(sleeping);
        } catch (const CancellationError &) {
            // The checks below end the loop.
        }
        // Both are checked: the view can be gone, or still there but hidden, with its loop
        // cancelled. Setting m_now is the first use of the view after the wait.
        if (!self || token.isCancelled())
            co_return;
        m_now = clock.currentDateTime();
        render();
    }
}

void MenuBarPopoverView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kitColor(this, Role::surfaceWindow));
    painter.setPen(kitColor(this, Role::surfaceControlBorder));
    // The half pixel puts the one-pixel pen on pixel centres: at a width of 300 the lines run at
    // 0.5 and 299.5 and fill the first and last columns, the margin build() leaves free.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void MenuBarPopoverView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list's placement depends on the view's size as well as on its trigger.
    followTrigger();
}

bool MenuBarPopoverView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A new layout can move the rows while the view keeps its size, and then no resize event
    // comes.
    if (event->type() == QEvent::LayoutRequest)
        followTrigger();
    return handled;
}

bool MenuBarPopoverView::eventFilter(QObject *watched, QEvent *event)
{
    // Only watched, never swallowed: the event goes on to the trigger as the base class decides.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && (watched == m_presetTrigger || watched == m_triggerTrigger))
        followTrigger();
    return QWidget::eventFilter(watched, event);
}

// Closes the popover by the hook that fits, then runs the command. After the dismissal nothing of
// the view is used any more, so the command still runs if closing takes the view away.
void MenuBarPopoverView::run(bool restoringFocus, const std::function<void()> &command)
{
    // Copies: closing the popover clears the hooks while one of them runs.
    const std::function<void()> dismiss =
        restoringFocus ? MenuBarPopoverActions::dismissRestoringFocus : MenuBarPopoverActions::dismiss;
    const std::function<void()> todo = command;
    // Either hook may be unset; the command then runs with the popover left as it is.
    if (dismiss)
        dismiss();
    if (todo)
        todo();
}

} // namespace scryline
