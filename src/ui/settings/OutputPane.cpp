/*
 * Builds the settings pane that decides how an answer is delivered and how the on-screen overlay
 * looks and behaves. The constructor assembles two columns of controls and then calls sync(),
 * which copies the stored settings into the labels, sliders, switches and preview. User input
 * travels the other way: a control writes one field through m_binding, and the synced signal
 * brings the pane back to sync(). Because sync() sets the sliders and switches with their signals
 * blocked, showing a value does not write it again. Copy notifications take a longer path, through
 * a coroutine that awaits the host's answer and can outlive the pane.
 */
#include "ui/settings/OutputPane.h"

#include "base/EnumRaw.h"
#include "base/Log.h"
#include "base/SaturatingCast.h"
#include "overlay/OverlaySurfaceStyle.h"
#include "ui/kit/ContentFade.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/SlidingPickerGrid.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/SlidingSwatchRow.h"
#include "ui/kit/StackSpacer.h"
#include "ui/settings/SettingsBinding.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace scryline {

namespace {

// Wraps a widget in a plain holder so that it gets margins of its own inside a layout or card that
// has none for it. The holder is created without a parent, so the caller has to place it in a
// layout or card that takes it over.
QWidget *padded(QWidget *content, QMargins margins)
{
    auto *holder = new QWidget;
    verticalStack(holder, 0, margins)->addWidget(content);
    return holder;
}

// A switch that writes one Boolean field; the title of its row is read out through
// the switch, which carries it as its name.
KitSwitch *makeSwitch(const QString &label, const QString &identifier)
{
    // The switch comes back unconnected and unchecked. The caller connects toggled, and sync()
    // later sets the state through showChecked().
    KitSwitch *toggle = scrylineToggleStyle();
    toggle->setCheckable(true);
    toggle->setObjectName(identifier);
    toggle->setAccessibleName(label);
    return toggle;
}

// Shows a stored value without emitting toggled. With the signal let through, each refresh would
// run the write handler again, and for the behaviour rows that handler calls sync(), which would
// re-enter the refresh under way.
void showChecked(KitSwitch *toggle, bool on)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
}

// The notice in place of the overlay card while answers only go to the clipboard:
// no fill, a dashed outline. Read as one element with both its texts.
class OverlayOffCard : public QWidget, public KitAccessible {
public:
    OverlayOffCard()
    {
        // The two text children are merged into this element by kitAccessibleCombinesChildren(),
        // so the accessible name set below has to repeat both sentences; change the visible texts
        // and the name together.
        ensureKitAccessibility();
        setObjectName(QStringLiteral("overlayOffCard"));
        auto *layout = verticalStack(this, 6, QMargins(16, 18, 16, 18));
        layout->addWidget(new KitText(QStringLiteral("The on-screen overlay is off"), kitFont(13, QFont::Medium),
                                      ScrylineTheme::Role::textSecondary));
        auto *text = new KitText(QStringLiteral("Placement, timing and appearance return when delivery includes the screen."),
                                 kitFont(12), ScrylineTheme::Role::textTertiary, KitText::Lines::wrap);
        text->setLineSpacing(6);
        text->setMaximumWidth(400);
        layout->addWidget(text);
        setAccessibleName(QStringLiteral("The on-screen overlay is off. Placement, timing and appearance return when "
                                         "delivery includes the screen."));
    }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleCombinesChildren() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(kitColor(this, ScrylineTheme::Role::surfaceControlBorder), 1.0);
        // Dash lengths are in units of the pen width, so with the pen at 1.0 this draws 4 pixels
        // of line and 4 of gap.
        pen.setDashPattern({4, 4});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path. Moving the path in by half the pen width keeps the
        // whole line inside the widget; on the bare rect the outer half would be clipped.
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11));
    }
};

// One behaviour switch with its title: a lighter, tighter row than the kit's
// settings row. The title is read out through the switch, which carries it.
class BehaviourToggleRow final : public QWidget {
public:
    static constexpr int minimumHeight = 42;

    // Takes over the switch, which arrives without a parent, and keeps the title reachable through
    // title() so that sync() can recolour it when the row is disabled.
    BehaviourToggleRow(const QString &label, KitSwitch *toggle)
    {
        setMinimumHeight(minimumHeight);
        auto *row = new QHBoxLayout(this);
        const int horizontal = OutputLayout::rowHorizontalPadding;
        row->setContentsMargins(horizontal, 12, horizontal, 12);
        row->setSpacing(12);
        m_title = new KitText(label, kitFont(13, QFont::Medium), ScrylineTheme::Role::textPrimary, KitText::Lines::wrap);
        // The switch already has this text as its accessible name, so a visible title left exposed
        // would be read twice.
        m_title->setAccessibleHidden(true);
        // The stretch factor gives the title the spare width, which keeps the switch at the right
        // edge and leaves a long title room before it wraps.
        row->addWidget(m_title, 1, Qt::AlignVCenter);
        addStackSpacer(row, 12, 0);
        toggle->setParent(this);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
    }

    KitText *title() const { return m_title; }

private:
    KitText *m_title;
};

// A swatch of a background style: its fill, or the slashed "no background" sign.
QWidget *backgroundSwatch(const OverlayBackgroundStyle &style)
{
    // A style without a fill colour gets the sign widget. For the others fill() is dereferenced
    // unchecked below, so it must hold a value whenever fillHex() does.
    if (!fillHex(style))
        return new NoBackgroundSwatch;
    auto *swatch = new QWidget;
    // A plain QWidget paints its Window colour only with this flag on; without it the palette set
    // below would not show.
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, *fill(style));
    swatch->setPalette(palette);
    return swatch;
}

// Works like backgroundSwatch(), but needs no empty case because color() returns a colour directly
// and not an optional.
QWidget *textColorSwatch(const OverlayTextColor &textColor)
{
    auto *swatch = new QWidget;
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, color(textColor));
    swatch->setPalette(palette);
    return swatch;
}

} // namespace

// One behaviour switch with its title; the tooltip explains a disabled row.
struct OutputPane::BehaviourRow {
    // The widget pointers are borrowed: the widgets belong to the Qt parent tree, and deleting a
    // BehaviourRow leaves them alone. The three functions are evaluated against the current
    // settings on each sync(), so a row's state can depend on other fields, such as the delivery
    // mode.
    QWidget *row;
    KitText *title;
    KitSwitch *toggle;
    std::function<bool(const AppSettings &)> value;
    std::function<bool(const AppSettings &)> enabled;
    std::function<std::optional<QString>(const AppSettings &)> help;
};

// m_binding is built from m_inputs and not from the parameter, which has been moved from by then.
// Members are initialised in declaration order, so m_inputs has to be declared before m_binding in
// the class.
OutputPane::OutputPane(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_binding(new SettingsBinding(m_inputs.settings, m_inputs.errorMessage, this))
{
    setObjectName(QStringLiteral("outputPane"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(OutputLayout::columnGap);
    layout->addWidget(makeLeftColumn(), 0, Qt::AlignTop);
    layout->addWidget(makeRightColumn(), 0, Qt::AlignTop);
    layout->addStretch(1);
    connect(m_binding, &SettingsBinding::synced, this, &OutputPane::sync);
    // Both columns must exist before this call, since sync() dereferences widgets made in each of
    // them. It also supplies the first texts, ranges and switch states, which the make functions
    // leave empty or at their defaults.
    sync();
}

// Frees only the row records; QWidget's destructor deletes the widgets afterwards. The body has to
// stay below the definition of BehaviourRow, because deleting an incomplete type would skip its
// destructor and leak the functions it holds.
OutputPane::~OutputPane() { qDeleteAll(m_rows); }

// --- Texts ---------------------------------------------------------------------

QString OutputPane::deliveryLabel(DeliveryMode mode)
{
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added mode. The last case breaks to the final return, which gives the function a result on
    // every path.
    switch (mode) {
    case DeliveryMode::screen:
        return QStringLiteral("On screen");
    case DeliveryMode::clipboard:
        return QStringLiteral("Clipboard");
    case DeliveryMode::both:
        break;
    }
    return QStringLiteral("Both");
}

QString OutputPane::positionName(OverlayPosition position)
{
    static const QString rows[] = {QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")};
    static const QString columns[] = {QStringLiteral("left"), QStringLiteral("centre"), QStringLiteral("right")};
    // Both indices must lie in 0 to 2, as neither array is bounds-checked. A vertical index of 0
    // with a horizontal index of 1 gives "Top centre".
    return rows[verticalIndex(position)] + QLatin1Char(' ') + columns[horizontalIndex(position)];
}

QString OutputPane::resultSecondsValue(const AppSettings &settings)
{
    // Keeping the result open overrides the timer, so the seconds are left out of the text
    // although they stay stored. Otherwise a stored 8.0 reads "8s".
    if (settings.keepUntilDismissed)
        return QStringLiteral("until dismissed");
    return QString::number(saturatingCast<qint64>(settings.resultSeconds)) + QLatin1Char('s');
}

QString OutputPane::appearanceSummary(const AppSettings &settings)
{
    return QStringList{label(settings.overlayBackground), label(settings.overlayTextColor),
                       label(settings.overlayTextSize)}
        .join(QStringLiteral(" \u00B7 "));
}

QString OutputPane::opacityValue(double percent)
{
    return QString::number(saturatingCast<qint64>(percent)) + QLatin1Char('%');
}

std::pair<double, double> OutputPane::opacityRange(double percent)
{
    // The lower end gives way to a stored value under the usual minimum, so that the slider can
    // still show it. If the minimum were 40, a stored 25 would give 25 to 100, and a stored 60
    // would give 40 to 100.
    return {std::min(OutputLayout::minimumOpacity, percent), 100.0};
}

double OutputPane::snappedOpacity(double percent, double low, double high)
{
    const double step = OutputLayout::opacityStep;
    // The lower bound is rounded up to a whole step, so that clamping cannot return a value off
    // the grid at the low end. With a step of 5 and a low of 42, the lowest step is 45: a percent
    // of 42 first rounds to 40 and is then clamped to 45.
    const double lowestStep = std::ceil(low / step) * step;
    return std::clamp(std::round(percent / step) * step, lowestStep, high);
}

QString OutputPane::textSizeLabel(OverlayTextSize size)
{
    switch (size) {
    case OverlayTextSize::small:
        return QStringLiteral("S");
    case OverlayTextSize::medium:
        return QStringLiteral("M");
    case OverlayTextSize::large:
        break;
    }
    return QStringLiteral("L");
}

QString OutputPane::ratio(double value)
{
    // One decimal is kept, so 3.26 becomes "3.3".
    return QString::asprintf("%.1f", value);
}

QString OutputPane::list(const QStringList &items)
{
    // value(0) returns an empty string for an empty list, where first() would not be allowed. One
    // item comes back unchanged, and three items A, B and C become "A, B and C".
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// Composes the warning under the appearance controls. sync() calls it only while the reading is
// below the minimum. The colours it suggests depend on the background alone, not on the chosen
// opacity.
QString OutputPane::contrastMessage(const OverlayContrast::Reading &reading, const AppSettings &settings)
{
    const QString background = label(settings.overlayBackground);
    const QString text = label(settings.overlayTextColor);
    // Infinity stands in for a reading that has no lowest ratio, so that there is a number to
    // format.
    const double lowest = reading.lowest().value_or(std::numeric_limits<double>::infinity());
    QStringList names;
    for (OverlayTextColor passing : OverlayContrast::passingTextColors(settings.overlayBackground))
        names << label(passing);
    const QString suggestion = names.isEmpty()
        ? QStringLiteral("No text colour clears 4.5:1 on ") + background + QLatin1Char('.')
        : list(names) + QStringLiteral(" clears it on ") + background + QLatin1Char('.');
    return text + QStringLiteral(" on ") + background + QStringLiteral(" can read as low as ") + ratio(lowest)
        + QStringLiteral(":1, under the 4.5:1 small text needs. ") + suggestion;
}

QString OutputPane::behaviourSummary(const AppSettings &settings)
{
    // The stream switch is not offered and always counts as off.
    const bool values[] = {settings.notifyOnCopy, settings.dismissWithEscape, settings.soundWhenReady, false,
                           settings.includePromptWhenCopying, settings.extendOnHover};
    // Counts the true entries, so three switches on gives "3 of 6 on". The 6 in the text is
    // written by hand: adding or removing a row in makeBehaviourGroup() means changing this array
    // and that number as well.
    const int on = int(std::count(std::begin(values), std::end(values), true));
    return QString::number(on) + QStringLiteral(" of 6 on");
}

// --- Layout ----------------------------------------------------------------------

QWidget *OutputPane::makeLeftColumn()
{
    auto *column = new QWidget;
    column->setFixedWidth(OutputLayout::leftColumnWidth);
    auto *layout = verticalStack(column, OutputLayout::sectionGap);
    layout->addWidget(makeDeliveryGroup());
    layout->addWidget(makeOverlayGroup());
    layout->addStretch(1);
    return column;
}

QWidget *OutputPane::makeRightColumn()
{
    auto *column = new QWidget;
    column->setFixedWidth(OutputLayout::rightColumnWidth);
    auto *layout = verticalStack(column, 0);
    layout->addWidget(padded(new SectionEyebrow(QStringLiteral("Preview")), QMargins(3, 0, 0, 0)));
    layout->addSpacing(OutputLayout::eyebrowGap);
    // Kept as a member because sync() passes it the settings each time; it has no binding of its
    // own.
    m_preview = new OutputPreview;
    auto *card = new GroupedCard({padded(m_preview, QMargins(OutputLayout::previewCardPadding,
                                                             OutputLayout::previewCardPadding,
                                                             OutputLayout::previewCardPadding,
                                                             OutputLayout::previewCardPadding))});
    card->setObjectName(QStringLiteral("outputPreviewCard"));
    layout->addWidget(card);
    layout->addSpacing(OutputLayout::previewToBehaviourGap);
    layout->addWidget(makeBehaviourGroup());
    layout->addStretch(1);
    return column;
}

QWidget *OutputPane::makeDeliveryGroup()
{
    // The segmented control reads and writes the delivery mode through the binding it is given,
    // which is why it has no handler here and sync() does not touch it. The same goes for the
    // position grid, the swatch rows and the text size control.
    auto *delivery = new SlidingSegmentedControl(
        m_binding->field(&AppSettings::deliveryMode),
        std::function<QString(const DeliveryMode &)>([](const DeliveryMode &mode) { return deliveryLabel(mode); }),
        OutputLayout::deliveryOptionWidth, QStringLiteral("deliveryMode"), QStringLiteral("When an answer arrives"));
    auto *deliveryRow = new SettingsRow(QStringLiteral("When an answer arrives"), std::nullopt, QString(), delivery);

    m_leetCodeSwitch = makeSwitch(QStringLiteral("Save LeetCode answers"), QStringLiteral("saveLeetCodeNotesToggle"));
    const QString notesHint = QStringLiteral("Answers only. Screenshots are never written to the notes folder.");
    m_leetCodeSwitch->setAccessibleDescription(notesHint);
    m_leetCodeSwitch->setToolTip(notesHint);
    // This handler only writes. The switch is brought into line with the stored value when
    // m_binding emits synced and sync() runs.
    connect(m_leetCodeSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { m_binding->field(&AppSettings::saveLeetCodeNotes).set(on); });
    auto *notesRow = new SettingsRow(
        QStringLiteral("Save LeetCode answers"),
        QStringLiteral("To Documents/Scryline LeetCode \u00B7 never screenshots \u00B7 saved notes remain after sign out "
                       "or account deletion"),
        QStringLiteral("leetCodeNotesRow"), m_leetCodeSwitch);
    // The switch carries the title for assistive technologies; read once.
    notesRow->labelText()->setAccessibleHidden(true);
    // The helper label is optional in a SettingsRow, so the pointer is checked even though this
    // row passes a helper text.
    if (KitText *help = notesRow->helperText()) {
        help->setObjectName(QStringLiteral("leetCodeNotesHelp"));
        // The whole help line, on a second line where the column is too narrow for it.
        help->setLines(KitText::Lines::wrap);
    }
    return new SettingsGroup(QStringLiteral("Delivery"), QString(), {deliveryRow, new CardDivider, notesRow});
}

QWidget *OutputPane::makeOverlayGroup()
{
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("overlayGroup"));
    group->setAccessibleName(QStringLiteral("On-screen overlay"));
    auto *layout = verticalStack(group, OutputLayout::eyebrowGap);
    layout->addWidget(padded(new SectionEyebrow(QStringLiteral("On-screen overlay")), QMargins(3, 0, 0, 0)));

    // The binding's functions are stored inside the header and are not tied to the pane's lifetime
    // as a connection with a context object is. The QPointer turns to null once the pane is gone;
    // reading then yields false and writing does nothing.
    QPointer<OutputPane> self(this);
    Binding<bool> expanded([self] { return self && self->m_appearanceExpanded; },
                           [self](const bool &value) {
                               if (self)
                                   self->setAppearanceExpanded(value);
                           });
    m_appearanceHeader = new DisclosureHeader(QStringLiteral("Appearance"), QString(), expanded,
                                              QStringLiteral("appearanceDisclosure"));
    m_appearanceHeader->setFill(ScrylineTheme::Role::surfaceSegmentIdle);
    m_appearanceDivider = new CardDivider;
    m_appearancePanel = makeAppearancePanel();
    // The hidden start has to agree with the initial m_appearanceExpanded: setAppearanceExpanded()
    // returns early when the flag does not change, so a mismatch would leave the panel in the
    // wrong state until it was toggled twice.
    m_appearanceDivider->setVisible(false);
    m_appearancePanel->setVisible(false);
    auto *card = new GroupedCard({makePlacementSection(), new CardDivider, m_appearanceHeader, m_appearanceDivider,
                                  m_appearancePanel});
    card->setObjectName(QStringLiteral("outputAppearanceCard"));
    m_overlayCard = card;
    m_overlayOffCard = new OverlayOffCard;
    // Changing the delivery cross-fades the two cards in one place.
    auto *cards = new ContentFadeStack;
    // Both cards are built once and stay in the stack. sync() chooses between them from the
    // delivery mode, so the controls in the overlay card remain valid to update while the notice
    // is showing.
    cards->addPanel(m_overlayCard);
    cards->addPanel(m_overlayOffCard);
    layout->addWidget(cards);
    return group;
}

QWidget *OutputPane::makePlacementSection()
{
    auto *section = new QWidget;
    auto *layout = new QHBoxLayout(section);
    const int pad = OutputLayout::panelPadding;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(OutputLayout::placementGap);

    auto *position = new QWidget;
    auto *positionLayout = verticalStack(position, 0);
    // The grid itself is named "Position" for assistive technologies.
    auto *positionTitle =
        new KitText(QStringLiteral("Position"), kitFont(13.5, QFont::Medium), ScrylineTheme::Role::textPrimary);
    positionTitle->setAccessibleHidden(true);
    positionLayout->addWidget(positionTitle);
    positionLayout->addSpacing(OutputLayout::positionLabelGap);
    // The outer list runs from top to bottom and each inner list from left to right, so the grid
    // has the same arrangement as the screen.
    const QList<QList<OverlayPosition>> rows = {
        {OverlayPosition::topLeft, OverlayPosition::topCenter, OverlayPosition::topRight},
        {OverlayPosition::middleLeft, OverlayPosition::middleCenter, OverlayPosition::middleRight},
        {OverlayPosition::bottomLeft, OverlayPosition::bottomCenter, OverlayPosition::bottomRight}};
    positionLayout->addWidget(new SlidingPickerGrid(
        rows, m_binding->field(&AppSettings::overlayPosition),
        QSizeF(OutputLayout::positionCellWidth, OutputLayout::positionCellHeight), QStringLiteral("position"),
        QStringLiteral("Position"),
        std::function<QString(const OverlayPosition &)>(
            [](const OverlayPosition &value) { return positionNameForSpeech(value); }),
        OutputLayout::positionCellGap, OutputLayout::positionCellCornerRadius));
    positionLayout->addSpacing(OutputLayout::positionCaptionGap);
    auto *caption = new KitText(QStringLiteral("On the display you captured"), kitFont(11),
                                ScrylineTheme::Role::textTertiary);
    caption->setObjectName(QStringLiteral("positionCaption"));
    positionLayout->addWidget(caption);
    layout->addWidget(position, 0, Qt::AlignTop);

    auto *timing = new QWidget;
    auto *timingLayout = verticalStack(timing, 0);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(
        new KitText(QStringLiteral("Stay visible for"), kitFont(13, QFont::Medium), ScrylineTheme::Role::textPrimary));
    addStackSpacer(heading, 8);
    m_resultSecondsValue = new ValueText(QString(), QStringLiteral("resultSecondsValue"));
    heading->addWidget(m_resultSecondsValue);
    timingLayout->addLayout(heading);
    timingLayout->addSpacing(11);
    m_resultSecondsSlider = new KitSlider;
    m_resultSecondsSlider->setObjectName(QStringLiteral("resultSecondsSlider"));
    m_resultSecondsSlider->setAccessibleName(QStringLiteral("Stay visible for"));
    // The range is set before valueChanged is connected. A new slider holds 0, which this call
    // moves up to 1; with the handler already attached, merely building the pane would store a
    // result time of one second.
    m_resultSecondsSlider->setRange(1, 20);
    // Qt's default page step is 10, half of this range, so Page Up and Page Down are brought down
    // to one second.
    m_resultSecondsSlider->setPageStep(1);
    // The slider counts whole seconds while the setting is a double, so a fractional stored time
    // stays as it is until the user moves the slider.
    connect(m_resultSecondsSlider, &QSlider::valueChanged, this,
            [this](int seconds) { m_binding->field(&AppSettings::resultSeconds).set(double(seconds)); });
    timingLayout->addWidget(m_resultSecondsSlider);
    timingLayout->addSpacing(4);
    // The legend is plain text and must be changed together with the slider's range above.
    timingLayout->addLayout(rangeLegend(QStringLiteral("1s"), QStringLiteral("20s")));
    timingLayout->addSpacing(16);
    auto *keep = new QHBoxLayout;
    keep->setSpacing(12);
    auto *keepTitle =
        new KitText(QStringLiteral("Keep until I dismiss it"), kitFont(13, QFont::Medium), ScrylineTheme::Role::textPrimary);
    keepTitle->setAccessibleHidden(true); // the switch carries it
    keep->addWidget(keepTitle);
    addStackSpacer(keep, 12);
    m_keepSwitch = makeSwitch(QStringLiteral("Keep until I dismiss it"), QStringLiteral("keepUntilDismissedToggle"));
    connect(m_keepSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { m_binding->field(&AppSettings::keepUntilDismissed).set(on); });
    keep->addWidget(m_keepSwitch);
    timingLayout->addLayout(keep);
    layout->addWidget(timing, 1, Qt::AlignTop);
    return section;
}

QWidget *OutputPane::makeAppearancePanel()
{
    auto *panel = new QWidget;
    const int pad = OutputLayout::panelPadding;
    auto *layout = verticalStack(panel, 14, QMargins(pad, pad, pad, pad));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(OutputLayout::appearanceColumnGap);

    auto *swatches = new QWidget;
    auto *swatchLayout = verticalStack(swatches, 14);
    swatchLayout->addWidget(new SlidingSwatchRow(
        QStringLiteral("Background"), kitAllCases<OverlayBackgroundStyle>(),
        m_binding->field(&AppSettings::overlayBackground),
        std::function<QString(const OverlayBackgroundStyle &)>(
            [](const OverlayBackgroundStyle &style) { return label(style); }),
        QStringLiteral("backgroundStyle"), SlidingSwatchRow::SwatchFactory<OverlayBackgroundStyle>(backgroundSwatch),
        OutputLayout::swatchSize, OutputLayout::swatchGap));
    swatchLayout->addWidget(new SlidingSwatchRow(
        QStringLiteral("Text"), kitAllCases<OverlayTextColor>(), m_binding->field(&AppSettings::overlayTextColor),
        std::function<QString(const OverlayTextColor &)>([](const OverlayTextColor &value) { return label(value); }),
        QStringLiteral("textColor"), SlidingSwatchRow::SwatchFactory<OverlayTextColor>(textColorSwatch),
        OutputLayout::swatchSize, OutputLayout::swatchGap));
    columns->addWidget(swatches);

    auto *tuning = new QWidget;
    auto *tuningLayout = verticalStack(tuning, 0);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new KitText(QStringLiteral("Background opacity"), kitFont(12), ScrylineTheme::Role::textTertiary));
    addStackSpacer(heading, 8);
    m_opacityValue = new ValueText(QString(), QStringLiteral("backgroundOpacityValue"));
    heading->addWidget(m_opacityValue);
    tuningLayout->addLayout(heading);
    tuningLayout->addSpacing(8);
    // No range is set here, because its lower end depends on the stored opacity; sync() sets range
    // and value together.
    m_opacitySlider = new KitSlider;
    m_opacitySlider->setObjectName(QStringLiteral("backgroundOpacitySlider"));
    m_opacitySlider->setAccessibleName(QStringLiteral("Background opacity"));
    m_opacitySlider->setSingleStep(OutputLayout::opacityStep);
    m_opacitySlider->setPageStep(OutputLayout::opacityStep);
    connect(m_opacitySlider, &QSlider::valueChanged, this, [this](int position) {
        // A drag passes every whole percent; the thumb keeps to the steps and only
        // a new step is written.
        const double shown = m_binding->value().normalized().backgroundOpacity;
        const auto [low, high] = opacityRange(shown);
        // With a step of 5 and 60 stored, dragging to 62 snaps to 60 and writes nothing, while 63
        // snaps to 65, which is written.
        const double snapped = snappedOpacity(position, low, high);
        if (snapped != shown)
            m_binding->field(&AppSettings::backgroundOpacity).set(snapped);
        const QSignalBlocker blocker(m_opacitySlider);
        // The value is read from the settings again instead of reusing the snapped one, so the
        // thumb ends on what is really stored, even if the write did not take. The blocker above
        // keeps this setValue() from calling the handler again.
        m_opacitySlider->setValue(int(std::lround(m_binding->value().normalized().backgroundOpacity)));
    });
    tuningLayout->addWidget(m_opacitySlider);
    tuningLayout->addSpacing(16);
    tuningLayout->addWidget(new KitText(QStringLiteral("Text size"), kitFont(12), ScrylineTheme::Role::textTertiary));
    tuningLayout->addSpacing(7);
    tuningLayout->addWidget(
        new SlidingSegmentedControl(m_binding->field(&AppSettings::overlayTextSize),
                                    std::function<QString(const OverlayTextSize &)>(
                                        [](const OverlayTextSize &size) { return textSizeLabel(size); }),
                                    OutputLayout::textSizeOptionWidth, QStringLiteral("overlayTextSize"),
                                    QStringLiteral("Text size")),
        0, Qt::AlignLeft);
    tuningLayout->addSpacing(10);
    tuningLayout->addWidget(new KitText(QStringLiteral("Respects High Contrast"), kitFont(11),
                                        ScrylineTheme::Role::textTertiary, KitText::Lines::wrap));
    columns->addWidget(tuning, 1, Qt::AlignTop);
    layout->addLayout(columns);

    m_contrastNote = new KitText(QString(), kitFont(11), ScrylineTheme::Role::warning, KitText::Lines::wrap);
    m_contrastNote->setLineSpacing(4.4);
    m_contrastNote->setObjectName(QStringLiteral("overlayContrastNote"));
    // Hidden and empty until sync() finds a combination with too little contrast.
    m_contrastNote->setVisible(false);
    layout->addWidget(m_contrastNote);
    return panel;
}

QWidget *OutputPane::makeBehaviourGroup()
{
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("outputBehaviorCard"));
    group->setAccessibleName(QStringLiteral("Behaviour"));
    auto *layout = verticalStack(group, 9);
    QPointer<OutputPane> self(this);
    Binding<bool> expanded([self] { return self && self->m_behaviourExpanded; },
                           [self](const bool &value) {
                               if (self)
                                   self->setBehaviourExpanded(value);
                           });
    m_behaviourHeader = new DisclosureHeader(QStringLiteral("Behaviour"), QString(), expanded,
                                             QStringLiteral("behaviourDisclosure"));
    layout->addWidget(new GroupedCard({m_behaviourHeader}));

    using Predicate = std::function<bool(const AppSettings &)>;
    const Predicate always = [](const AppSettings &) { return true; };
    // Shared by the two rows that matter only when the delivery copies; both are disabled for a
    // delivery that leaves the clipboard alone.
    const Predicate copies = [](const AppSettings &s) { return copiesToClipboard(s.deliveryMode); };
    // Describes one row as data. The value, enabled and help functions move on into a BehaviourRow
    // for sync(), while write is used only by the toggled handler.
    struct Spec {
        QString label;
        QString identifier;
        Predicate value;
        Predicate enabled;
        std::function<std::optional<QString>(const AppSettings &)> help;
        std::function<void(bool)> write;
    };
    // Turns a pointer to a Boolean member into a function that writes that member, so that plain
    // rows need no handler of their own. It captures the pane, which holds because the handlers
    // are connected with the pane as context.
    auto field = [this](bool AppSettings::*member) {
        return [this, member](bool on) { m_binding->field(member).set(on); };
    };
    auto none = [](const AppSettings &) { return std::optional<QString>(); };
    // The order here is the order on screen. Two rows do not write their field directly: the
    // notification row goes through requestCopyNotifications(), because the host can refuse, and
    // the stream row has an empty write, a constant false value and is never enabled.
    const QList<Spec> specs = {
        {QStringLiteral("Notify me when copied"), QStringLiteral("notifyOnCopyToggle"),
         [](const AppSettings &s) { return s.notifyOnCopy; }, copies,
         [](const AppSettings &s) {
             return std::optional<QString>(copiesToClipboard(s.deliveryMode)
                                               ? QStringLiteral("Off copies silently.")
                                               : QStringLiteral("Delivery does not copy, so there is nothing to "
                                                                "notify about."));
         },
         [this](bool on) { requestCopyNotifications(on); }},
        {QStringLiteral("Dismiss with Esc or a click"), QStringLiteral("dismissWithEscapeToggle"),
         [](const AppSettings &s) { return s.dismissWithEscape; }, always, none,
         field(&AppSettings::dismissWithEscape)},
        {QStringLiteral("Play a sound when ready"), QStringLiteral("soundWhenReadyToggle"),
         [](const AppSettings &s) { return s.soundWhenReady; }, always, none, field(&AppSettings::soundWhenReady)},
        {QStringLiteral("Stream text as it arrives"), QStringLiteral("streamTextToggle"),
         [](const AppSettings &) { return false; }, [](const AppSettings &) { return false; },
         [](const AppSettings &) { return std::optional<QString>(QStringLiteral("Available with cloud streaming.")); },
         [](bool) {}},
        {QStringLiteral("Include the prompt when copying"), QStringLiteral("includePromptToggle"),
         [](const AppSettings &s) { return s.includePromptWhenCopying; }, copies,
         [](const AppSettings &s) {
             return copiesToClipboard(s.deliveryMode)
                 ? std::nullopt
                 : std::optional<QString>(QStringLiteral(
                       "Delivery does not copy automatically. The Copy button on the result still uses this."));
         },
         field(&AppSettings::includePromptWhenCopying)},
        {QStringLiteral("Extend while the pointer is over it"), QStringLiteral("extendOnHoverToggle"),
         [](const AppSettings &s) { return s.extendOnHover; }, always, none, field(&AppSettings::extendOnHover)},
    };

    QList<QWidget *> rows;
    for (const Spec &spec : specs) {
        // Dividers go between rows and not before the first, so the six rows make eleven widgets
        // with five dividers.
        if (!rows.isEmpty())
            rows << new CardDivider;
        KitSwitch *toggle = makeSwitch(spec.label, spec.identifier);
        // A long title wraps onto more lines and the row grows with it.
        auto *row = new BehaviourToggleRow(spec.label, toggle);
        KitText *title = row->title();
        // Copied out because spec refers into a local list that is gone by the time the switch is
        // used.
        const auto write = spec.write;
        connect(toggle, &QAbstractButton::toggled, this, [this, write](bool on) {
            write(on);
            sync(); // the switch shows the stored value, whatever became of the write
        });
        // The record is owned by m_rows and freed in the destructor; the widgets in it belong to
        // the card.
        m_rows << new BehaviourRow{row, title, toggle, spec.value, spec.enabled, spec.help};
        rows << row;
    }
    m_behaviourRows = new GroupedCard(rows);
    // Starts hidden for the same reason as the appearance panel: the state has to match
    // m_behaviourExpanded from the outset.
    m_behaviourRows->setVisible(false);
    layout->addWidget(m_behaviourRows);
    return group;
}

// --- Behaviour -------------------------------------------------------------------

void OutputPane::setAppearanceExpanded(bool expanded)
{
    // Reached through the header's binding. The early return keeps a repeated value from starting
    // the fade again.
    if (expanded == m_appearanceExpanded)
        return;
    m_appearanceExpanded = expanded;
    // The divider fades together with the panel, so no stray line is left under the collapsed
    // header.
    setContentShown(m_appearanceDivider, expanded, OutputLayout::panelFadeDuration);
    setContentShown(m_appearancePanel, expanded, OutputLayout::panelFadeDuration);
}

void OutputPane::setBehaviourExpanded(bool expanded)
{
    if (expanded == m_behaviourExpanded)
        return;
    m_behaviourExpanded = expanded;
    setContentShown(m_behaviourRows, expanded, OutputLayout::panelFadeDuration);
}

void OutputPane::requestCopyNotifications(bool enabled)
{
    // Without a callback from the host nothing is requested. The switch still returns to the
    // stored value, since its toggled handler calls sync() right after this.
    if (!m_inputs.setCopyNotificationsEnabled)
        return;
    // A QCoro task starts at once and keeps running after its Task object is dropped, so the
    // result needs no owner here. This returns at the first suspension, and the switch shows the
    // old stored value until the answer arrives.
    QCoro::Task<void> task = copyNotificationsTask(QPointer<OutputPane>(this), m_binding->errorMessage(),
                                                   m_inputs.setCopyNotificationsEnabled, enabled);
    Q_UNUSED(task);
}

// The parameters are taken by value because a coroutine keeps such copies in its own frame.
// References to the caller's objects could dangle after the co_await, when
// requestCopyNotifications() has long returned.
QCoro::Task<void> OutputPane::copyNotificationsTask(QPointer<OutputPane> self,
                                                    Binding<std::optional<QString>> errorMessage,
                                                    CopyNotificationsSwitch change, bool enabled)
{
    QCoro::Task<bool> request = change(enabled);
    const bool stored = co_await std::move(request);
    // The answer goes to the host's caption even when the pane was replaced while the
    // desktop was asked: the task holds the host's binding, not the pane (a closed
    // window's binding writes nothing).
    const QString refused = QString::fromLatin1(notificationsRefused);
    // A refusal sets the message. A success clears the caption only if it still holds this same
    // refusal, so an error reported by something else in the meantime is kept.
    if (!stored)
        errorMessage.set(refused);
    else if (errorMessage.get() == refused)
        errorMessage.set(std::nullopt); // this row's own, now stale
    // The pane may have been deleted during the wait, hence the check. The refresh moves the
    // switch to the state that was finally stored.
    if (self)
        self->sync();
}

// Refreshes everything the pane draws from one bounded copy of the settings. It can be called at
// any time after construction and repeated freely; it runs from the constructor, on synced, after
// a behaviour switch is used and after a notification request ends.
void OutputPane::sync()
{
    // Settings load as stored, so a hand-edited file can hold a result time or an
    // opacity out of its range: the pane and its preview show the bounded values the
    // overlays use.
    const AppSettings stored = m_binding->value().normalized();
    const bool onScreen = showsOnScreen(stored.deliveryMode);
    // An empty optional differs from both true and false, so the first call gets in here whatever
    // the delivery mode. Later calls enter only when the overlay's visibility changes, and a
    // change between two modes that both use the screen starts no fade.
    if (m_shownOnScreen != onScreen) {
        // The first showing places the card at once; a change of delivery fades.
        const bool animated = m_shownOnScreen.has_value();
        m_shownOnScreen = onScreen;
        setContentShown(m_overlayCard, onScreen, OutputLayout::panelFadeDuration, animated);
        setContentShown(m_overlayOffCard, !onScreen, OutputLayout::panelFadeDuration, animated);
    }
    showChecked(m_leetCodeSwitch, stored.saveLeetCodeNotes);

    m_resultSecondsValue->setText(resultSecondsValue(stored));
    {
        // The slider holds whole numbers only. Unblocked, showing a stored 7.5 would emit a whole
        // number and the handler would write it over the fraction.
        const QSignalBlocker blocker(m_resultSecondsSlider);
        m_resultSecondsSlider->setValue(saturatingCast<int>(stored.resultSeconds));
    }
    // The time has no effect while results stay until dismissed, so the slider is disabled but
    // keeps its position for when that is switched off.
    m_resultSecondsSlider->setEnabled(!stored.keepUntilDismissed);
    m_resultSecondsSlider->setValueText(resultSecondsValue(stored));
    showChecked(m_keepSwitch, stored.keepUntilDismissed);

    m_appearanceHeader->setSummary(appearanceSummary(stored));
    {
        // The blocker has to cover the range as well as the value, since narrowing the range can
        // move the thumb and emit valueChanged.
        const QSignalBlocker blocker(m_opacitySlider);
        const auto [low, high] = opacityRange(stored.backgroundOpacity);
        // The range comes before the value because a slider clamps a new value to its current
        // range. The low end is rounded down, so a fractional minimum such as 37.5 gives 37 and
        // stays reachable.
        m_opacitySlider->setRange(saturatingCast<int>(std::floor(low)), saturatingCast<int>(high));
        m_opacitySlider->setValue(saturatingCast<int>(std::round(stored.backgroundOpacity)));
    }
    // Without a background fill there is nothing for the opacity to act on.
    m_opacitySlider->setEnabled(fillHex(stored.overlayBackground).has_value());
    m_opacityValue->setText(opacityValue(stored.backgroundOpacity));
    m_opacitySlider->setValueText(opacityValue(stored.backgroundOpacity));
    const OverlayContrast::Reading reading =
        OverlayContrast::reading(stored.overlayBackground, stored.overlayTextColor, stored.backgroundOpacity);
    // Judged on the same bounded opacity that the slider and preview show, so the note appears and
    // disappears as the colours or the opacity change.
    m_contrastNote->setVisible(reading.isBelowMinimum());
    m_contrastNote->setText(reading.isBelowMinimum() ? contrastMessage(reading, stored) : QString());

    m_behaviourHeader->setSummary(behaviourSummary(stored));
    for (BehaviourRow *row : m_rows) {
        // Value and availability are separate: a disabled row still shows its stored value, and
        // the title is dimmed by hand because the switch alone is disabled, not the row.
        const bool enabled = row->enabled(stored);
        showChecked(row->toggle, row->value(stored));
        row->toggle->setEnabled(enabled);
        row->title->setColorRole(enabled ? ScrylineTheme::Role::textPrimary : ScrylineTheme::Role::textTertiary);
        // The tooltip sits on the whole row, so it also appears over the title. A row without help
        // gets an empty string, which removes any tooltip left from an earlier delivery mode.
        row->row->setToolTip(row->help(stored).value_or(QString()));
    }
    // The preview gets the bounded copy and not the raw settings, so it agrees with the values
    // shown beside the controls.
    m_preview->setSettings(stored);
}

} // namespace scryline
