/*
 * Shows and edits the capture settings: the preset with its custom prompt, the trigger with its
 * corner or shortcut row, and an optional advanced group. Settings pass through one
 * SettingsBinding. The pane's own handlers copy its current value, change one field and write the
 * copy, while the corner grid, mode control and shortcut row are handed bindings to their fields.
 * The binding's synced signal leads back to sync(), which shows the stored values with editor,
 * slider and switch signals blocked, so that showing a value is not taken for an edit. The flags
 * m_selecting and m_built decide whether a preset change is animated.
 */
#include "ui/settings/CapturePane.h"

#include "ui/kit/ContentFade.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/DwellText.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/SlidingPickerGrid.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/StackSpacer.h"
#include "ui/settings/CapturePresetGrid.h"
#include "ui/settings/SettingsBinding.h"
#include "ui/settings/ShortcutRow.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace scryline {

// The prompt's text field. Text that arrives by paste, drop or the primary
// selection enters as plain text through the cursor, like typed text, so each new
// line takes the format of the line it splits (with its gap) instead of the plain
// default a pasted fragment carries.
class PromptTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        // Content without a text form, such as a bare image, is ignored and leaves the prompt as
        // it was.
        if (!source || !source->hasText())
            return;
        QString text = source->text();
        // A line break from another system is one break here, not two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Must follow the replacement of the pair. "a\r\nb\rc" becomes "a\nb\nc"; replacing the
        // lone "\r" first would turn the pair into two breaks.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QTextCursor cursor = textCursor();
        // Replaces the selection if there is one. textCursor() returned a copy, so the cursor is
        // set back below to leave the caret after the inserted text.
        cursor.insertText(text);
        setTextCursor(cursor);
        ensureCursorVisible();
    }
};

// The custom prompt editor: borderless plain text on the window surface inside a
// rounded outline, growing downwards with its text, never scrolling. Its lines stand
// 6.25 apart beyond the font's own spacing.
class PromptEditor : public QWidget {
public:
    // Smallest height of the whole widget, margins included, and not of the text alone.
    static constexpr int minimumHeight = 52;
    static constexpr double lineGap = 6.25;

    explicit PromptEditor(QWidget *parent = nullptr) : QWidget(parent), m_edit(new PromptTextEdit(this))
    {
        m_edit->setObjectName(QStringLiteral("customPrompt"));
        m_edit->setAccessibleName(QStringLiteral("Custom prompt"));
        m_edit->setAcceptRichText(false);
        m_edit->setFrameShape(QFrame::NoFrame);
        // The widget grows to fit its text, so a scroll bar would only take width and cause
        // needless wrapping.
        m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit->setPlaceholderText(QStringLiteral("Describe what Scryline should return"));
        m_edit->setFont(kitFont(12.5));
        // Tab moves on to the next control instead of typing a tab character, so keyboard users
        // can leave the field.
        m_edit->setTabChangesFocus(true);
        m_edit->viewport()->setAutoFillBackground(false);
        m_edit->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        // Leaves the layout's margins below as the only padding. sizeHint() counts on this when it
        // adds a fixed amount to the document's height.
        m_edit->document()->setDocumentMargin(0);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(m_edit);
        // Wrapping at a new width changes the document's height as much as typing does. Either way
        // the parent layout is told to ask for sizeHint() again.
        connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
        // With a fixed vertical policy the height is exactly what sizeHint() returns, which is how
        // the editor follows its text.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyColors();
        applyLineGap();
    }

    QTextEdit *edit() const { return m_edit; }

    // Replaces the text without a write; the new blocks keep the line gap.
    void showText(const QString &text)
    {
        // Raises textChanged like an edit would, so a caller that shows a stored value has to
        // block the editor's signals, as sync() does. The blocks it creates start without the line
        // gap, which is why the gap is applied again.
        m_edit->setPlainText(text);
        applyLineGap();
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_edit->font());
        // An empty or very short document still counts as one full line of the font.
        const double text = std::max(metrics.lineSpacing(), m_edit->document()->documentLayout()->documentSize().height());
        // The 20 is the layout's top and bottom margin of 10 each, with 2 to spare. A text 80.25
        // high gives 81 + 22 = 103; one 16 high gives 38 and is raised to 52. Growth therefore
        // starts once the text is higher than 30.
        return {200, std::max(minimumHeight, int(std::ceil(text)) + 20 + 2)};
    }
    // Only the width may shrink below the hint. A smaller minimum height would let a tight layout
    // cut off lines that cannot be scrolled to.
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so that a one-pixel line centred on the path falls on whole pixels
        // and is not clipped at the widget's edge.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        painter.fillPath(shape, kitColor(this, ScrylineTheme::Role::surfaceWindow));
        strokeCentred(painter, shape, kitColor(this, ScrylineTheme::Role::surfaceControlBorder));
    }
    void changeEvent(QEvent *event) override
    {
        // Follows a theme change while the pane is open. applyColors() sets the palette of the
        // inner editor and not of this widget, so it does not bring this event back here.
        if (event->type() == QEvent::PaletteChange)
            applyColors();
        QWidget::changeEvent(event);
    }

private:
    void applyColors()
    {
        // Starts from the editor's present palette, so roles not set here, such as the selection
        // colours, stay as they are.
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Text, kitColor(this, ScrylineTheme::Role::textSecondary));
        palette.setColor(QPalette::PlaceholderText, kitColor(this, ScrylineTheme::Role::textTertiary));
        palette.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(palette);
    }
    // Typed and pasted lines inherit the format of the block they split.
    void applyLineGap()
    {
        QTextBlockFormat format;
        // LineDistanceHeight adds the gap to the font's own line height; a fixed height would have
        // to be worked out again for another font size.
        format.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(m_edit->document());
        cursor.select(QTextCursor::Document);
        // Merging sets the line height alone and keeps other block properties. The selection
        // covers the whole document, so existing lines are changed as well as the one being typed
        // in.
        cursor.mergeBlockFormat(format);
        // Not an edit the user can undo.
        m_edit->document()->clearUndoRedoStacks();
    }

    QTextEdit *m_edit;
};

namespace {

// The LeetCode notice: a card of its own with an accent outline and a "!" badge.
class LeetCodeCallout : public QWidget, public KitAccessible {
public:
    // Used for both the visible text and the accessible name, so the two cannot drift apart. It is
    // read with fromLatin1(), so a character outside Latin-1, such as a curly apostrophe, would
    // come out garbled.
    static constexpr char notice[] =
        "For practice and mock interviews. Don't use it during a real test or assessment. Sends the screenshot and "
        "the text on every trigger, whatever Analysis Mode is set to.";

    explicit LeetCodeCallout(QWidget *parent = nullptr) : QWidget(parent)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("leetCodePrivacyDisclosure"));
        setAccessibleName(QString::fromLatin1(notice));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(15, CaptureLayout::rowVerticalPadding, 15, CaptureLayout::rowVerticalPadding);
        layout->setSpacing(9);
        auto *badge = new Badge;
        layout->addWidget(badge, 0, Qt::AlignTop);
        auto *text = new KitText(QString::fromLatin1(notice), kitFont(12), ScrylineTheme::Role::textSecondary,
                                 KitText::Lines::wrap);
        text->setLineSpacing(6);
        layout->addWidget(text, 1);
    }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleCombinesChildren() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                                                         CaptureLayout::tileCornerRadius);
        painter.fillPath(shape, kitColor(this, ScrylineTheme::Role::surfaceCard));
        strokeCentred(painter, shape, kitColor(this, ScrylineTheme::Role::accentStatusBorder));
    }

private:
    class Badge : public QWidget {
    public:
        // One pixel taller than the circle, which is drawn from y = 1. That sets the badge
        // slightly lower than the top of the text beside it.
        Badge() { setFixedSize(15, 16); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF circle(0, 1, 15, 15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kitColor(this, ScrylineTheme::Role::selectFill));
            painter.drawEllipse(circle);
            painter.setFont(kitFont(10, QFont::Bold, true));
            painter.setPen(kitColor(this, ScrylineTheme::Role::accentFill));
            painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
        }
    };
};

// The slider's position for a dwell, in tenths of its 0 … 2 s: a dwell past either
// end rests the knob there.
int dwellPosition(double seconds)
{
    // Clamps first, then rounds to the nearest tenth: 0.74 gives 7, 1.96 gives 20, 3.5 gives 20
    // and -1 gives 0. Rounding also keeps a product that falls just short of a whole number from
    // losing a step.
    return int(std::lround(std::clamp(seconds, 0.0, 2.0) * 10));
}

} // namespace

// The parameter is moved into m_inputs, and the binding then reads the member because the
// parameter has been emptied. This needs m_inputs to be declared before m_binding in the class.
// The group builders in the body use the binding, so it has to exist before them.
CapturePane::CapturePane(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_binding(new SettingsBinding(m_inputs.settings, m_inputs.errorMessage, this))
{
    setObjectName(QStringLiteral("capturePane"));
    auto *layout = verticalStack(this, CaptureLayout::sectionGap);
    layout->addWidget(makePresetGroup());
    layout->addWidget(makeTriggerGroup());
    // The group may be left out, so sync() tests m_processingSwitch before it touches the switch
    // or its label.
    if (m_inputs.showsAdvanced)
        layout->addWidget(makeAdvancedGroup());
    layout->addStretch(1);

    connect(m_binding, &SettingsBinding::synced, this, &CapturePane::sync);
    // Set without animation, so the pane opens with the highlight already on the stored preset.
    m_grid->setSelected(m_binding->value().preset, false);
    setHighlightCustomPrompt(m_inputs.highlightCustomPrompt);
    // Fills the texts and controls that the builders left blank. m_built is still false here, so a
    // panel that belongs to the stored preset appears at once; from the next line on, panels fade.
    sync();
    m_built = true;
}

CapturePane::~CapturePane() = default;

QString CapturePane::activationLabel(ActivationMode mode)
{
    return mode == ActivationMode::corner ? QStringLiteral("Hot corner") : QStringLiteral("Shortcut");
}

QString CapturePane::cornerCaption(ScreenCorner corner)
{
    // There is no default case, so a compiler can warn when a new corner is added without a
    // caption. The last corner leaves the switch to share the final return, which also gives the
    // function a result for an unexpected value.
    switch (corner) {
    case ScreenCorner::topLeft:
        return QStringLiteral("Top left");
    case ScreenCorner::topRight:
        return QStringLiteral("Top right");
    case ScreenCorner::bottomLeft:
        return QStringLiteral("Bottom left");
    case ScreenCorner::bottomRight:
        break;
    }
    return QStringLiteral("Bottom right");
}

QString CapturePane::footnote(const AppSettings &settings)
{
    return settings.hasValidCustomPrompt() ? QStringLiteral("Saved as you type \u00B7 used for every capture")
                                           : QStringLiteral("Enter a custom prompt before using Scryline.");
}

QString CapturePane::summary(Preset preset)
{
    switch (preset) {
    case Preset::mcq:
        return QStringLiteral("Answers the question on screen");
    case Preset::summary:
        return QStringLiteral("Short summary of what's visible");
    case Preset::custom:
        return QStringLiteral("Your own instruction, saved");
    case Preset::leetCode:
        break;
    }
    return QStringLiteral("Three Python approaches, mock interviews");
}

void CapturePane::setHighlightCustomPrompt(bool highlighted, std::optional<ScrylineAnimation> animation)
{
    // Kept even if there is no ring to switch on, so the inputs still hold the latest request.
    m_inputs.highlightCustomPrompt = highlighted;
    if (AttentionBlink *ring = customPromptAttention())
        ring->setActive(highlighted, animation);
}

// Null as long as the preset grid has not been made.
AttentionBlink *CapturePane::customPromptAttention() const { return m_grid ? m_grid->customPromptAttention() : nullptr; }

QWidget *CapturePane::makePresetGroup()
{
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("presetGroup"));
    group->setAccessibleName(QStringLiteral("Preset"));
    auto *layout = verticalStack(group, CaptureLayout::eyebrowGap);
    auto *eyebrow = new QWidget;
    verticalStack(eyebrow, 0, QMargins(3, 0, 0, 0))->addWidget(new SectionEyebrow(QStringLiteral("Preset")));
    layout->addWidget(eyebrow);

    auto *body = new QWidget;
    auto *bodyLayout = verticalStack(body, 0);
    // The grid only reports the chosen tile. select() writes it and then sets the highlight from
    // what was stored.
    m_grid = new CapturePresetGrid([this](Preset preset) { select(preset); });
    bodyLayout->addWidget(m_grid);

    m_promptPanel = makeCustomPromptPanel();
    m_leetCodePanel = makeLeetCodeCallout();
    // Going from one panel straight to the other fades them in one place.
    auto *panels = new ContentFadeStack;
    for (QWidget *panel : {m_promptPanel, m_leetCodePanel}) {
        // The holder carries the gap above its panel, so hiding the holder removes the gap too.
        // syncPanel() finds it as the panel's parentWidget(), so another widget put between the
        // two would break the showing and hiding.
        auto *holder = new QWidget;
        auto *holderLayout = verticalStack(holder, 0, QMargins(0, CaptureLayout::panelGap, 0, 0));
        holderLayout->addWidget(panel);
        panels->addPanel(holder);
    }
    bodyLayout->addWidget(panels);
    layout->addWidget(body);
    return group;
}

QWidget *CapturePane::makeCustomPromptPanel()
{
    auto *content = new QWidget;
    auto *layout = verticalStack(content, 0, QMargins(15, 14, 15, 14));
    layout->addWidget(new SectionEyebrow(QStringLiteral("Your instruction")));
    layout->addSpacing(9);
    m_promptEditor = new PromptEditor;
    layout->addWidget(m_promptEditor);
    layout->addSpacing(6);
    // Starts empty because its text and colour depend on whether the stored prompt is valid;
    // sync() sets both.
    m_footnote = new KitText(QString(), kitFont(11), ScrylineTheme::Role::textTertiary, KitText::Lines::wrap);
    m_footnote->setLineSpacing(4.4);
    m_footnote->setObjectName(QStringLiteral("customPromptFootnote"));
    layout->addWidget(m_footnote);

    connect(m_promptEditor->edit(), &QTextEdit::textChanged, this, [this] {
        // Written exactly as typed, on every edit.
        AppSettings edited = m_binding->value();
        edited.customPrompt = m_promptEditor->edit()->toPlainText();
        // QTextEdit also raises textChanged when only formatting changes, and then there is
        // nothing to store.
        if (edited.customPrompt != m_binding->value().customPrompt)
            m_binding->write(edited);
    });
    return new GroupedCard({content});
}

QWidget *CapturePane::makeLeetCodeCallout() { return new LeetCodeCallout; }

QWidget *CapturePane::makeTriggerGroup()
{
    auto *activation = new SlidingSegmentedControl(
        m_binding->field(&AppSettings::activationMode),
        std::function<QString(const ActivationMode &)>([](const ActivationMode &mode) { return activationLabel(mode); }),
        CaptureLayout::segmentOptionWidth, QStringLiteral("activationMode"), QStringLiteral("How Scryline fires"));
    auto *activationRow = new SettingsRow(QStringLiteral("How Scryline fires"),
                                          QStringLiteral("Hot corners are quicker; shortcuts avoid accidents"),
                                          QString(), activation);
    // This container stays in the group for good while syncTriggerDetail() swaps the row inside
    // it.
    m_triggerDetail = new QWidget;
    m_triggerDetailLayout = verticalStack(m_triggerDetail, 0);
    auto *group = new SettingsGroup(QStringLiteral("Trigger"), QStringLiteral("triggerGroup"),
                                    {activationRow, new CardDivider, m_triggerDetail});
    // Needs the container and its layout from above. It adds the row for the stored mode, whose
    // values the constructor's sync() then fills in.
    syncTriggerDetail();
    return group;
}

QWidget *CapturePane::makeCornerRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("cornerRow"));
    auto *layout = new QHBoxLayout(row);
    const int pad = CaptureLayout::triggerDetailPadding;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(CaptureLayout::triggerDetailGap);

    auto *picker = new QWidget;
    auto *pickerLayout = verticalStack(picker, CaptureLayout::cornerCaptionGap);
    // Laid out as on the screen, so a cell's place in the grid matches the corner it stands for.
    const QList<QList<ScreenCorner>> rows = {{ScreenCorner::topLeft, ScreenCorner::topRight},
                                             {ScreenCorner::bottomLeft, ScreenCorner::bottomRight}};
    auto *grid = new SlidingPickerGrid(
        rows, m_binding->field(&AppSettings::corner),
        QSizeF(CaptureLayout::cornerCellWidth, CaptureLayout::cornerCellHeight), QStringLiteral("corner"),
        QStringLiteral("Hot corner"),
        std::function<QString(const ScreenCorner &)>([](const ScreenCorner &corner) { return label(corner); }),
        CaptureLayout::cornerCellGap, 4);
    pickerLayout->addWidget(grid, 0, Qt::AlignHCenter);
    // Made blank, like the dwell value below. sync() sets both texts after it has made sure the
    // row exists.
    m_cornerCaption = new KitText(QString(), kitFont(11), ScrylineTheme::Role::textTertiary);
    m_cornerCaption->setObjectName(QStringLiteral("cornerCaption"));
    pickerLayout->addWidget(m_cornerCaption, 0, Qt::AlignHCenter);
    layout->addWidget(picker, 0, Qt::AlignTop);

    auto *dwell = new QWidget;
    auto *dwellLayout = verticalStack(dwell, 0);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new KitText(QStringLiteral("Dwell before firing"), kitFont(13, QFont::Medium),
                                   ScrylineTheme::Role::textPrimary));
    addStackSpacer(heading, 8);
    m_dwellValue = new ValueText(QString(), QStringLiteral("dwellValue"));
    heading->addWidget(m_dwellValue);
    dwellLayout->addLayout(heading);
    dwellLayout->addSpacing(11);

    // Tenths of a second: 0 … 20 is 0.0 … 2.0 s.
    m_dwellSlider = new KitSlider;
    m_dwellSlider->setObjectName(QStringLiteral("dwellSlider"));
    m_dwellSlider->setAccessibleName(QStringLiteral("Dwell before firing"));
    m_dwellSlider->setRange(0, 20);
    m_dwellSlider->setSingleStep(1);
    // The page step equals the single step, so paging also moves by a tenth of a second instead of
    // Qt's default of 10, which would be half the range.
    m_dwellSlider->setPageStep(1);
    connect(m_dwellSlider, &QSlider::valueChanged, this, [this](int tenths) {
        AppSettings edited = m_binding->value();
        edited.dwellSeconds = tenths / 10.0;
        // Compares knob positions and not seconds, so a finer stored value survives until the knob
        // really moves. With 0.74 stored the knob stands at 7: a report of 7 writes nothing, while
        // 8 writes 0.8.
        if (dwellPosition(m_binding->value().usableDwellSeconds()) != tenths)
            m_binding->write(edited);
    });
    dwellLayout->addWidget(m_dwellSlider);
    dwellLayout->addSpacing(4);
    dwellLayout->addLayout(rangeLegend(QStringLiteral("instant"), QStringLiteral("2s")));
    layout->addWidget(dwell, 1, Qt::AlignTop);
    return row;
}

QWidget *CapturePane::makeAdvancedGroup()
{
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("advancedGroup"));
    group->setAccessibleName(QStringLiteral("Advanced"));
    auto *layout = verticalStack(group, 9);

    // The header keeps these closures, so they hold a guarded pointer. Once the pane is gone the
    // getter answers false and the setter does nothing.
    QPointer<CapturePane> self(this);
    Binding<bool> expanded([self] { return self && self->m_advancedExpanded; },
                           [self](const bool &value) {
                               if (self)
                                   self->setAdvancedExpanded(value);
                           });
    auto *header = new DisclosureHeader(QStringLiteral("Advanced"), QStringLiteral("Processing indicator, capture scope"),
                                        expanded, QStringLiteral("advancedDisclosure"));
    layout->addWidget(new GroupedCard({header}));

    auto *control = new QWidget;
    auto *controlLayout = new QHBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(10);
    m_processingValue = new ValueText(QString());
    m_processingSwitch = scrylineToggleStyle();
    m_processingSwitch->setCheckable(true);
    m_processingSwitch->setObjectName(QStringLiteral("processingOverlayToggle"));
    m_processingSwitch->setAccessibleName(QStringLiteral("Show the analysing indicator"));
    controlLayout->addWidget(m_processingValue);
    controlLayout->addWidget(m_processingSwitch);
    connect(m_processingSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        AppSettings edited = m_binding->value();
        // A toggle that matches the stored value needs no write.
        if (edited.showProcessingOverlay == on)
            return;
        edited.showProcessingOverlay = on;
        m_binding->write(edited);
    });
    auto *indicatorRow = new SettingsRow(QStringLiteral("Show the analysing indicator"),
                                         QStringLiteral("A small badge while a request is in progress"), QString(),
                                         control);
    auto *scopeRow = new SettingsRow(QStringLiteral("Capture scope"),
                                     QStringLiteral("Only the display under the pointer is ever read"),
                                     QStringLiteral("captureScopeRow"),
                                     new ValueText(QStringLiteral("one display"), QStringLiteral("captureScopeValue")));
    m_advancedCard = new GroupedCard({indicatorRow, new CardDivider, scopeRow});
    // Starts folded. setAdvancedExpanded() acts only on a change, so this has to agree with the
    // initial value of m_advancedExpanded.
    m_advancedCard->setVisible(false);
    layout->addWidget(m_advancedCard);
    return group;
}

void CapturePane::setAdvancedExpanded(bool expanded)
{
    if (expanded == m_advancedExpanded)
        return;
    // Kept in the pane and never written to the settings, so the open or closed state lasts only
    // as long as the pane.
    m_advancedExpanded = expanded;
    setContentShown(m_advancedCard, expanded, CaptureLayout::panelFadeDuration);
}

void CapturePane::select(Preset preset)
{
    if (m_binding->value().preset == preset)
        return; // nothing to write, nothing to animate
    AppSettings edited = m_binding->value();
    edited.preset = preset;
    // A sync() that runs during the write must leave the highlight and panel alone, or it would
    // move the highlight at once and leave nothing to animate below.
    m_selecting = true;
    m_binding->write(edited);
    m_selecting = false;
    // The highlight travels only when the host took the change.
    const Preset stored = m_binding->value().preset;
    // Reads back what was stored instead of trusting the click. Going from mcq to custom, an
    // accepted write animates the highlight to custom. If the value is still mcq, the highlight is
    // set to mcq without animation and syncPanel() finds nothing to change.
    m_grid->setSelected(stored, stored == preset);
    syncPanel(true);
}

void CapturePane::syncPanel(bool animated)
{
    const Preset preset = m_binding->value().preset;
    // Presets without a panel become nullopt, so going from mcq to summary counts as no change and
    // starts no fade.
    const std::optional<Preset> shown =
        (preset == Preset::custom || preset == Preset::leetCode) ? std::optional<Preset>(preset) : std::nullopt;
    if (shown == m_shownPanelPreset)
        return;
    m_shownPanelPreset = shown;
    QWidget *promptHolder = m_promptPanel->parentWidget();
    QWidget *leetCodeHolder = m_leetCodePanel->parentWidget();
    // Both holders are updated on a change. With nullopt neither comparison holds, so both are
    // hidden; going from custom to leetCode fades one out as the other fades in.
    setContentShown(promptHolder, shown == Preset::custom, CaptureLayout::panelFadeDuration, animated);
    setContentShown(leetCodeHolder, shown == Preset::leetCode, CaptureLayout::panelFadeDuration, animated);
}

void CapturePane::syncTriggerDetail()
{
    const ActivationMode mode = m_binding->value().activationMode;
    // sync() calls this on every pass, including those caused by moving the dwell slider. Without
    // this check the row would be rebuilt and the slider destroyed in the middle of a drag.
    if (m_detailMode == mode)
        return;
    m_detailMode = mode;
    // Exactly one of the two rows exists; removing the shortcut row ends a recording.
    delete m_cornerRow.data();
    delete m_shortcutRow.data();
    // These three lived inside the deleted corner row. They are cleared so that sync() skips them
    // in shortcut mode; makeCornerRow() sets them again.
    m_cornerCaption = nullptr;
    m_dwellValue = nullptr;
    m_dwellSlider = nullptr;
    if (mode == ActivationMode::corner) {
        m_cornerRow = makeCornerRow();
        m_triggerDetailLayout->addWidget(m_cornerRow);
    } else {
        m_shortcutRow = new ShortcutRow(m_binding->field(&AppSettings::hotKey), m_binding->errorMessage(),
                                        m_inputs.recorder);
        m_triggerDetailLayout->addWidget(m_shortcutRow);
    }
}

void CapturePane::sync()
{
    // One copy serves the whole pass, so the controls show the same set of values.
    const AppSettings stored = m_binding->value();
    // A tile's own write moves the highlight and the panel with their animations.
    // A preset changed elsewhere (the popover's list) moves the highlight at once,
    // but its panel fades all the same; only the pane's first showing is still.
    if (!m_selecting) {
        if (m_grid->selected() != stored.preset)
            m_grid->setSelected(stored.preset, false);
        syncPanel(m_built);
    }

    // While the user types, the editor already holds the stored text and is left alone. Setting it
    // again would send the caret to the start and clear the undo history.
    if (m_promptEditor->edit()->toPlainText() != stored.customPrompt) {
        // Without the blocker, text that comes from the settings would reach the handler that
        // writes edits.
        const QSignalBlocker blocker(m_promptEditor->edit());
        m_promptEditor->showText(stored.customPrompt);
    }
    m_footnote->setText(footnote(stored));
    m_footnote->setColorRole(stored.hasValidCustomPrompt() ? ScrylineTheme::Role::textTertiary
                                                           : ScrylineTheme::Role::destructiveText);

    // Comes before the lines that fill the detail row, so a row built in this pass gets its values
    // in the same pass.
    syncTriggerDetail();
    if (m_cornerCaption)
        m_cornerCaption->setText(cornerCaption(stored.corner));
    // A hand-edited file can hold a dwell out of the slider's range: the pane shows
    // the time the hot corner waits, with the knob at that end.
    const double dwellSeconds = stored.usableDwellSeconds();
    if (m_dwellValue)
        m_dwellValue->setText(dwellText(dwellSeconds));
    if (m_dwellSlider) {
        // Moving the knob to a stored value is not an edit, so valueChanged is held back while it
        // is set.
        const QSignalBlocker blocker(m_dwellSlider);
        m_dwellSlider->setValue(dwellPosition(dwellSeconds));
        m_dwellSlider->setValueText(dwellText(dwellSeconds));
    }
    if (m_shortcutRow)
        m_shortcutRow->sync();

    if (m_processingSwitch) {
        // Blocks toggled while the stored state is shown. The label is set from the stored value
        // too, so the word and the switch agree.
        const QSignalBlocker blocker(m_processingSwitch);
        m_processingSwitch->setChecked(stored.showProcessingOverlay);
        m_processingValue->setText(stored.showProcessingOverlay ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
    }
}

} // namespace scryline
