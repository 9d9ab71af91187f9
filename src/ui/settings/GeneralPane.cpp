/*
 * Builds the General settings pane: a startup group with the appearance button, an analysis-mode
 * card and a privacy group. Edits leave the widgets as callbacks, go to the settings binding or
 * the model, and come back through refresh(), which reads the stored settings and pushes them into
 * the child widgets. Two edits take a path of their own: a mode pick is shown by select() after
 * its write so that the highlight can animate, and an appearance change may wait for a fade-out
 * before it is written. The text functions at the end derive their wording from the settings
 * alone.
 */
#include "ui/settings/GeneralPane.h"

#include "analysis/AppModel.h"
#include "base/Log.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/InfoHint.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"
#include "ui/settings/SessionKind.h"
#include "ui/settings/SettingsAttention.h"
#include "ui/settings/ThemeFade.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <cmath>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace GeneralLayout {
constexpr int sectionGap = SettingsGroup::sectionGap;
constexpr int eyebrowGap = SettingsGroup::eyebrowGap;
// Side of the square appearance button and also the fixed height of the Startup heading, so a
// larger button makes the whole heading row taller with it.
constexpr int appearanceButtonSize = 30;
constexpr int tileGap = 10;
// Used by the startup tiles. The clip of the mode band and the privacy footer write their radius
// of 11 as a literal, so a change here leaves those two as they are.
constexpr double tileCornerRadius = 11;
// A floor and not a fixed height: a summary that wraps onto more lines may push a row beyond it.
// Two rows of 92 with one pixel between them make a content height of 185, the figure used in the
// band's example below.
constexpr int modeRowMinHeight = 92;
constexpr int rowHorizontalPadding = 16;
constexpr double disclosureFadeDuration = 0.22;
} // namespace GeneralLayout

namespace {

// Asked at the moment of a mode pick or an appearance change; the pane keeps no copy of the
// answer.
bool reduceMotion()
{
    return DesktopPreferences::shared().reduceMotion();
}

// A text that assistive technologies skip (the control beside it carries it).
class SilentText final : public KitText {
public:
    using KitText::KitText;
    bool kitAccessibleHidden() const override { return true; }
};

// A paragraph of the privacy details, with an accessibility identifier.
KitText *paragraph(const QString &text, Role color, const QString &identifier = {})
{
    auto *label = new KitText(text, kitFont(12), color, KitText::Lines::wrap);
    label->setLineSpacing(7.2);
    label->setObjectName(identifier);
    return label;
}

// Indents the heading through its own left margin, so the rows that hold it can keep margins of
// zero.
QWidget *eyebrowInset(const QString &title)
{
    auto *eyebrow = new SectionEyebrow(title);
    eyebrow->setContentsMargins(3, 0, 0, 0);
    return eyebrow;
}

void paintSun(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QPointF centre = box.center();
    const double size = box.width();
    QPen pen(color, size * 0.1, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, size * 0.2, size * 0.2);
    for (int ray = 0; ray < 8; ++ray) {
        // Eight rays stand 45 degrees apart, the first pointing right. As y grows downwards in Qt,
        // rising angles go clockwise: ray 2 has the direction (0, 1) and points straight down.
        const double angle = ray * M_PI / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * size * 0.34, centre + direction * size * 0.48);
    }
}

// The crescent is the outline of a disc with a second disc cut out of its upper right. In a
// 15-pixel box the disc has a radius of 6, and the bite a radius of 5.1 around a point 3.6 to the
// right and 3 up. That point is about 4.7 from the centre, so the bite reaches past the disc's
// edge and opens it instead of leaving a hole inside.
void paintMoon(QPainter &painter, const QRectF &box, const QColor &color)
{
    const double size = box.width();
    QPainterPath disc;
    disc.addEllipse(box.center(), size * 0.4, size * 0.4);
    QPainterPath bite;
    bite.addEllipse(box.center() + QPointF(size * 0.24, -size * 0.2), size * 0.34, size * 0.34);
    QPen pen(color, size * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(disc.subtracted(bite));
}

} // namespace

// --- Startup group -------------------------------------------------------------

// The square button beside the Startup heading that switches the appearance; its
// symbol shows the appearance a click switches to.
class AppearanceIconButton final : public QAbstractButton, public KitAccessible {
public:
    explicit AppearanceIconButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("appearanceModeToggle"));
        setFixedSize(GeneralLayout::appearanceButtonSize, GeneralLayout::appearanceButtonSize);
        // Tab reaches the button, while a mouse click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
        FocusRing::attach(this, {8, {}, {}});
        setAttribute(Qt::WA_Hover);
        scrylinePinnedToRowTop(this);
        // Gives the button its tool tip and accessible name for the light state at once, so both
        // exist before the pane's first refresh().
        setDark(false);
    }

    bool isDark() const { return m_dark; }
    bool isHovering() const { return m_hovering; }
    // Called on each refresh of the pane, often with the value it already has, and simply writes
    // everything again. The title names the appearance a click leads to, whereas
    // kitAccessibleValue() reports the present one: in the dark state the name is "Switch to light
    // appearance" and the value "Dark".
    void setDark(bool dark)
    {
        m_dark = dark;
        const QString title = dark ? QStringLiteral("Switch to light appearance") : QStringLiteral("Switch to dark appearance");
        setToolTip(title);
        setAccessibleName(title);
        update();
    }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override { return m_dark ? QStringLiteral("Dark") : QStringLiteral("Light"); }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovering = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovering = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // A stroke centred on the path spreads to both sides of it. The inset of half a pixel
        // gives a one-pixel line room inside the widget, which cannot paint beyond its own edges.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
        painter.fillPath(shape, kitColor(this, Role::surfaceCard));
        strokeCentred(painter, shape, kitColor(this, m_hovering ? Role::accentStatusBorder : Role::surfaceControlBorder));
        const QColor symbol = kitColor(this, m_hovering ? Role::accentFill : Role::textSecondary);
        const QRectF box(QPointF(0, 0), QSizeF(15, 15));
        QRectF centred = box;
        // The centre is taken from a QRectF because QRect::center() works in whole pixels: for the
        // 30-pixel button it would give 14, 14, while this gives 15, 15 and places the symbol from
        // 7.5 to 22.5 on both axes.
        centred.moveCenter(QRectF(rect()).center());
        if (m_dark)
            paintSun(painter, centred, symbol);
        else
            paintMoon(painter, centred, symbol);
    }

private:
    bool m_dark = false;
    bool m_hovering = false;
};

// One start-up option as a card of its own: the title and its switch over a helper line.
class StartupTile final : public QWidget {
public:
    StartupTile(const QString &title, const QString &helper, const QString &toggleIdentifier,
                const QString &helperIdentifier, std::function<void(bool)> write, QWidget *parent = nullptr)
        : QWidget(parent), m_switch(scrylineToggleStyle())
    {
        auto *layout = verticalStack(this, 0);
        layout->setContentsMargins(15, 10, 15, 10);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // The title is silent because the switch carries the same words as its accessible name;
        // otherwise a screen reader would meet them twice.
        row->addWidget(new SilentText(title, kitFont(13.5, QFont::DemiBold), Role::textPrimary), 0, Qt::AlignVCenter);
        addStackSpacer(row, 12);
        m_switch->setObjectName(toggleIdentifier);
        m_switch->setAccessibleName(title);
        m_switch->setAccessibleDescription(helper);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        layout->addLayout(row);
        layout->addSpacing(6);
        auto *helperText = new KitText(helper, kitFont(12), Role::textTertiary, KitText::Lines::wrap);
        helperText->setLineSpacing(5.4);
        helperText->setObjectName(helperIdentifier);
        layout->addWidget(helperText);
        // Takes up spare height when the neighbouring tile is taller, for example because its
        // helper wraps onto another line, so that the title and the helper stay at the top.
        layout->addStretch(1);
        // QAbstractButton emits toggled for a change made in code as well as for a click, which is
        // why sync() has to silence the switch.
        connect(m_switch, &QAbstractButton::toggled, this, [write = std::move(write)](bool on) { write(on); });
    }

    KitSwitch *toggle() const { return m_switch; }
    // Shows a stored value without writing it. Without the blocker, setChecked() would emit
    // toggled, the callback would store the settings again, and the refresh() that follows would
    // lead back here.
    void sync(bool on)
    {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(on);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The bottom is inset by one pixel more than the other sides, as the shadow is the same
        // shape drawn one pixel lower. In a tile 80 pixels high the card ends at 78.5 and its
        // shadow at 79.5. The shadow has to be filled first, so that the card covers all of it but
        // the lower edge.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        const QPainterPath shape = continuousRoundedRect(area, GeneralLayout::tileCornerRadius);
        painter.fillPath(shape.translated(0, 1), kitColor(this, Role::surfaceCardShadow));
        painter.fillPath(shape, kitColor(this, Role::surfaceCard));
        strokeCentred(painter, shape, kitColor(this, Role::surfaceCardBorder));
    }

private:
    KitSwitch *m_switch;
};

// --- Analysis mode group -------------------------------------------------------

// The radio of an analysis-mode row: a ring, and a dot while selected. A pick moves
// both in the band's animation: the ring's colour turns and the dot fades in or out.
class ModeRadio final : public QWidget {
public:
    explicit ModeRadio(QWidget *parent = nullptr) : QWidget(parent), m_animation(new QVariantAnimation(this))
    {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The painting depends on m_amount alone, where 0 is unselected and 1 is selected. The
        // animation and the immediate change in setSelected() both end up in that one value.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_amount = value.toDouble();
            update();
        });
    }
    void setSelected(bool selected, std::optional<ScrylineAnimation> animation)
    {
        const double target = selected ? 1.0 : 0.0;
        // A repeated call for the state already reached, or already on its way, changes nothing.
        // That keeps a running animation going even when the new call carries none.
        if (selected == m_selected && (m_animation->state() == QAbstractAnimation::Running || m_amount == target))
            return;
        m_selected = selected;
        m_animation->stop();
        if (animation) {
            // Starts from the amount on show and not from the opposite end, so a pick taken back
            // halfway does not jump: reversed at 0.4, the dot fades from 0.4 to 0.
            m_animation->setStartValue(m_amount);
            m_animation->setEndValue(target);
            m_animation->setDuration(animation->durationMilliseconds());
            m_animation->setEasingCurve(animation->easingCurve());
            m_animation->start();
        } else {
            m_amount = target;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor off = kitColor(this, Role::surfaceControlBorder);
        const QColor on = kitColor(this, Role::accentFill);
        // Moves each colour channel, alpha included, in a straight line between the two colours. A
        // channel that goes from 0.8 to 0.4 stands at 0.7 when m_amount is 0.25.
        const auto mix = [&](double a, double b) { return a + (b - a) * m_amount; };
        const QColor ring = QColor::fromRgbF(float(mix(off.redF(), on.redF())), float(mix(off.greenF(), on.greenF())),
                                             float(mix(off.blueF(), on.blueF())), float(mix(off.alphaF(), on.alphaF())));
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and centred on the circle, so the 0.75 inset makes the ring fill the
        // 16-pixel widget exactly: its outer edge runs from 0 to 16.
        painter.drawEllipse(QRectF(0.75, 0.75, 14.5, 14.5));
        // The dot keeps its 8-pixel size and fades through the painter's opacity. The ring has to
        // be drawn before that, since the opacity would apply to it too.
        if (m_amount > 0) {
            painter.setOpacity(m_amount);
            painter.setPen(Qt::NoPen);
            painter.setBrush(on);
            painter.drawEllipse(QRectF(4, 4, 8, 8));
        }
    }

private:
    bool m_selected = false;
    double m_amount = 0.0;
    QVariantAnimation *m_animation;
};

// One analysis mode as a button as wide as the card. A click does not select the row by itself: it
// is reported to the card's callback, and the row changes when the card calls setSelectedMode()
// with the stored mode. The row paints nothing but its focus ring; the band behind it belongs to
// the card and the mark to ModeRadio.
class AnalysisModeRow final : public QAbstractButton, public KitAccessible {
public:
    AnalysisModeRow(AnalysisMode mode, const QString &summary, bool showsDefaultTag, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_mode(mode), m_radio(new ModeRadio)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("analysisMode_") + rawValue(mode));
        setAccessibleName(label(mode) + QStringLiteral(". ") + summary);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(GeneralLayout::modeRowMinHeight);
        // Vertically, Minimum makes the size hint the least height while still letting the row
        // grow, so the layout does not squeeze a wrapped summary.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(GeneralLayout::rowHorizontalPadding, 14, GeneralLayout::rowHorizontalPadding, 14);
        layout->setSpacing(12);
        layout->addWidget(m_radio, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = new SilentText(label(mode), kitFont(13.5, QFont::DemiBold), Role::textPrimary);
        auto *summaryText = new SilentText(summary, kitFont(12), Role::textSecondary, KitText::Lines::wrap);
        summaryText->setLineSpacing(6);
        summaryText->setMaximumWidth(470);
        // Stretches above and below centre the two texts in a row taller than they are.
        texts->addStretch(1);
        texts->addWidget(title, 0, Qt::AlignLeft);
        texts->addWidget(summaryText, 0, Qt::AlignLeft);
        texts->addStretch(1);
        layout->addLayout(texts);
        addStackSpacer(layout, 12);
        if (showsDefaultTag)
            layout->addWidget(new Tag(QStringLiteral("Default")), 0, Qt::AlignVCenter);
        // Lets mouse events on the radio, the texts and the tag go to the row, which is the
        // button. The loop has to follow the layout calls: the two texts become children of the
        // row when their layout is added to it, and findChildren() would miss them earlier. A
        // child added after the loop could keep clicks from the row.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    AnalysisMode mode() const { return m_mode; }
    bool isSelectedMode() const { return m_selected; }
    // The flag changes at once, so assistive technologies hear the new state immediately, while
    // the radio may take the length of the animation to show it.
    void setSelectedMode(bool selected, std::optional<ScrylineAnimation> animation = std::nullopt)
    {
        m_selected = selected;
        m_radio->setSelected(selected, animation);
    }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override
    {
        return m_selected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    }
    void kitAccessibleState(QAccessible::State &state) const override { state.selected = m_selected; }
    // One element, read by its label: the radio and the texts are not read again.
    bool kitAccessibleCombinesChildren() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // QAbstractButton leaves painting to its subclasses, so without the focus the row stays
        // transparent and the card's band shows through.
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The ring is inset by 3 pixels to have room inside the row, whose painting ends at its
        // own rectangle.
        paintFocusRing(painter, continuousRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8), this);
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    AnalysisMode m_mode;
    ModeRadio *m_radio;
    bool m_selected = false;
};

// The card's content: the two rows with the tinted band behind the stored one,
// which slides (or cross-fades under Reduce Motion) when the user picks the other.
class AnalysisModeCard final : public QWidget, public KitAccessible {
public:
    explicit AnalysisModeCard(std::function<void(AnalysisMode)> select, QWidget *parent = nullptr)
        : QWidget(parent), m_animation(new QVariantAnimation(this))
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("analysisModeControl"));
        setAccessibleName(QStringLiteral("Analysis mode"));
        auto *layout = verticalStack(this, 0);
        m_private = new AnalysisModeRow(
            AnalysisMode::hyperPrivate,
            QStringLiteral("Sends only the words read on this computer \u2014 the frame goes instead when there is too "
                           "little readable text."),
            true);
        m_accurate = new AnalysisModeRow(
            AnalysisMode::hyperAccurate,
            QStringLiteral("Sends the still frame itself every time. Better on dense or graphical screens."), false);
        layout->addWidget(m_private);
        layout->addWidget(new CardDivider);
        layout->addWidget(m_accurate);
        // A click on the row already in force is passed on as well; GeneralPane::select() is where
        // it is dropped.
        for (AnalysisModeRow *row : {m_private, m_accurate})
            connect(row, &QAbstractButton::clicked, this, [select, row] { select(row->mode()); });
        // The animation runs from 0 to 1 in either direction. The painting turns that progress
        // into a position between the offsets of m_previous and m_mode, so these end points never
        // need changing.
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toDouble();
            update();
        });
    }

    AnalysisModeRow *row(AnalysisMode mode) const { return mode == AnalysisMode::hyperPrivate ? m_private : m_accurate; }

    // Shows `settings`; `animation` when the change is the user's own pick. An update
    // that leaves the mode as it is (another setting, the screen access read again
    // when the application becomes active) lets a running slide go on.
    void show(const AppSettings &settings, std::optional<ScrylineAnimation> animation, bool crossFade)
    {
        // Compared before m_mode is overwritten below. m_previous is touched on a real change
        // alone, so an unrelated update during a slide does not move the point the band set out
        // from.
        const bool moved = settings.analysisMode != m_mode;
        if (moved)
            m_previous = m_mode;
        m_mode = settings.analysisMode;
        m_settings = settings;
        // The radios change in the band's animation (a change from elsewhere, at once).
        const std::optional<ScrylineAnimation> radios = moved ? animation : std::nullopt;
        // The first call has to set the radios even when nothing moved. m_mode starts as
        // hyperPrivate, so with that mode stored moved is false, and without the m_radiosShown
        // test neither radio would be marked.
        if (moved || !m_radiosShown) {
            m_private->setSelectedMode(m_mode == AnalysisMode::hyperPrivate, radios);
            m_accurate->setSelectedMode(m_mode == AnalysisMode::hyperAccurate, radios);
            m_radiosShown = true;
        }
        // The LeetCode preset decides what is sent whatever the mode, so the card is dimmed to
        // half strength. It stays enabled: the mode can still be picked and is stored.
        const bool overridden = settings.preset == Preset::leetCode;
        // The presence of the effect doubles as the record of the dimmed state. Acting on a
        // difference alone avoids building a new effect at each refresh.
        if (overridden != (graphicsEffect() != nullptr)) {
            if (overridden) {
                auto *dim = new QGraphicsOpacityEffect(this);
                dim->setOpacity(0.5);
                setGraphicsEffect(dim);
            } else {
                // The widget owns its effect, and installing a null one deletes the old.
                setGraphicsEffect(nullptr);
            }
        }
        // The mode is unchanged, so the animation, m_progress and m_crossFade are left alone. The
        // order counts: refresh() passes false for crossFade, and storing that before this return
        // would turn a running cross-fade into a slide halfway through.
        if (!moved) {
            update();
            return;
        }
        m_crossFade = crossFade;
        m_animation->stop();
        // With an animation the progress goes back to 0 and the timer carries it to 1. Without
        // one, as for a change made elsewhere, 1.0 puts the band on the new row in the next paint.
        if (animation) {
            m_progress = 0.0;
            m_animation->setDuration(animation->durationMilliseconds());
            m_animation->setEasingCurve(animation->easingCurve());
            m_animation->start();
        } else {
            m_progress = 1.0;
        }
        update();
    }

    // The band's height and its offset for a mode, from the rows' measured height.
    int bandHeight() const { return int(std::round((height() - 1) / 2.0)); }
    // The band takes half the height that remains after one pixel for the divider, and the lower
    // band starts beyond that pixel. At a height of 185 the band is (185 - 1) / 2 = 92 high and
    // the lower offset is 93, so it covers 93 to 185. The halves match the rows as long as both
    // rows are equally high.
    int bandOffset(AnalysisMode mode) const { return mode == AnalysisMode::hyperPrivate ? 0 : bandHeight() + 1; }
    double bandProgress() const { return m_progress; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
    QString kitAccessibleValue() const override { return GeneralPane::analysisModeAccessibilityValue(m_settings); }
    QString kitAccessibleHint() const override { return GeneralPane::analysisModeHelp(m_settings); }

protected:
    // The card paints the band because a parent is painted before its children: the texts and
    // radios of the rows then lie over it, and the band can cross from one row to the other.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The card's rounded clip trims the band's corners.
        if (auto *card = parentWidget()) {
            // The clip path is in this widget's coordinates, so the parent's rectangle is mapped
            // into them first. The shadow room is taken off the bottom, which puts the rounded
            // corners at the card's edge and not at the end of its shadow.
            const QRectF cardRect = QRectF(QPointF(mapFrom(card, QPoint(0, 0))), QSizeF(card->size()));
            painter.setClipPath(continuousRoundedRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5 - KitCard::shadowRoom), 11));
        }
        const QColor fill = kitColor(this, Role::selectFill);
        const int h = bandHeight();
        auto band = [&](double offset, double opacity) {
            painter.setOpacity(opacity);
            painter.fillRect(QRectF(0, offset, width(), h), fill);
        };
        // At rest, one band is drawn on the row of m_mode and m_previous plays no part, whatever
        // it still holds from the last change.
        if (m_progress >= 1.0) {
            band(bandOffset(m_mode), 1.0);
        } else if (m_crossFade) {
            // Both bands stand still and trade opacity, which always adds up to 1: at a progress
            // of 0.3 the old one has 0.7 and the new one 0.3.
            band(bandOffset(m_previous), 1.0 - m_progress);
            band(bandOffset(m_mode), m_progress);
        } else {
            const double from = bandOffset(m_previous);
            // The same formula serves both directions. With offsets of 0 and 93 and a progress of
            // 0.25, the band stands at 23.25 on its way down and at 93 - 23.25 = 69.75 on its way
            // up.
            band(from + (bandOffset(m_mode) - from) * m_progress, 1.0);
        }
    }

private:
    AnalysisModeRow *m_private;
    AnalysisModeRow *m_accurate;
    AnalysisMode m_mode = AnalysisMode::hyperPrivate;
    AnalysisMode m_previous = AnalysisMode::hyperPrivate;
    // The settings of the last show(), kept because the accessible value and hint are asked for at
    // other times and depend on the preset as well as the mode.
    AppSettings m_settings;
    bool m_radiosShown = false;
    bool m_crossFade = false;
    double m_progress = 1.0;
    QVariantAnimation *m_animation;
};

// --- Privacy group -------------------------------------------------------------

// One fact of the strip: a caption in capitals over its value.
QWidget *factColumn(const QString &caption, const QString &value, const QString &identifier, ValueText **valueOut = nullptr)
{
    auto *column = new QWidget;
    auto *layout = verticalStack(column, 6);
    layout->addWidget(new KitText(caption.toUpper(), kitFont(10.5, QFont::Medium, true, 1.05), Role::textTertiary));
    auto *valueText = new ValueText(value, identifier);
    layout->addWidget(valueText);
    layout->addStretch(1);
    // Hands the value's label to a caller that has to change its text later. The analysis mode
    // asks for it; the other two facts are fixed when they are built.
    if (valueOut)
        *valueOut = valueText;
    return column;
}

// The vertical line between two facts. Its width is fixed and its height comes from the strip's
// layout. Assistive technologies skip it, as it carries no information.
class ColumnRule final : public QWidget, public KitAccessible {
public:
    ColumnRule()
    {
        ensureKitAccessibility();
        setFixedWidth(1);
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Separator; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), kitColor(this, Role::surfaceCardBorder));
    }
};

// A named group for assistive technologies with an optional background. It paints nothing while
// fill is empty, as for the facts strip and the details; the footer sets a fill.
class Container final : public QWidget, public KitAccessible {
public:
    explicit Container(const QString &identifier, QWidget *parent = nullptr) : QWidget(parent)
    {
        ensureKitAccessibility();
        setObjectName(identifier);
    }
    std::optional<Role> fill;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!fill)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The footer fills to the card's lower edges, which are rounded: a rounded
        // rectangle reaching above the footer, cut to the footer.
        QPainterPath footer;
        footer.addRect(QRectF(rect()));
        // The rectangle starts 20 pixels above the footer, so its rounded upper corners fall
        // outside and the intersection drops them. For a footer 56 pixels high it runs from -20 to
        // 55.5, which leaves a shape with a straight top and two rounded lower corners.
        const QPainterPath rounded = continuousRoundedRect(QRectF(rect()).adjusted(0.5, -20, -0.5, -0.5), 11);
        painter.fillPath(rounded.intersected(footer), kitColor(this, *fill));
    }
};

// The privacy facts, the details that unfold below them and the footer with its two actions. The
// widgets are built once; refresh() afterwards changes their texts, visibility and enabled state
// in place. The model may be absent, in which case refresh() and the footer's callbacks return
// without doing anything.
class PrivacyGroup final : public QWidget {
public:
    PrivacyGroup(const SettingsPaneContext &context, QWidget *parent = nullptr) : QWidget(parent), m_context(context)
    {
        auto *layout = verticalStack(this, GeneralLayout::eyebrowGap);

        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        header->addWidget(eyebrowInset(QStringLiteral("Privacy")), 0, Qt::AlignVCenter);
        addStackSpacer(header, 12);
        // The hint and the button keep to the top of the row, as the kit's hints and
        // buttons do wherever they stand; the title is centred on it.
        addToRow(header, new InfoHint(QStringLiteral("What Scryline captures and sends. Click the button for the full details."),
                                      QStringLiteral("privacyHint")));
        m_toggle = new TextButton(QStringLiteral("What this means"), QStringLiteral("privacyDisclosureToggle"), true, true,
                                  [this] { setDetailsShown(!m_detailsShown); });
        addToRow(header, m_toggle);
        layout->addLayout(header);

        auto *card = new GroupedCard;
        // The strip of three facts.
        auto *strip = new Container(QStringLiteral("privacyFactsRow"));
        auto *stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(16, 12, 16, 12);
        stripLayout->setSpacing(0);
        stripLayout->addWidget(factColumn(QStringLiteral("Screenshots on disk"), QStringLiteral("never"), {}), 1);
        stripLayout->addWidget(new ColumnRule);
        stripLayout->addSpacing(16);
        // The value is empty here and written by refresh() through m_modeFact, because it depends
        // on the preset and the mode.
        stripLayout->addWidget(factColumn(QStringLiteral("Analysis mode"), {}, QStringLiteral("privacyFactAnalysisMode"), &m_modeFact), 1);
        stripLayout->addWidget(new ColumnRule);
        stripLayout->addSpacing(16);
        stripLayout->addWidget(factColumn(QStringLiteral("Bundled API keys"), QStringLiteral("none"), {}), 1);
        card->addContent(strip);

        // The details, shown on request.
        m_detailsDivider = new CardDivider;
        m_details = new Container(QStringLiteral("privacyDisclosureBody"));
        auto *details = new QVBoxLayout(m_details);
        details->setContentsMargins(16, 14, 16, 14);
        details->setSpacing(10);
        // Created empty, like the service status below; refresh() supplies the text from the
        // settings in force.
        m_summary = paragraph({}, Role::textSecondary, QStringLiteral("privacySummary"));
        m_frameRule = paragraph(QStringLiteral("Each trigger sends the text of the display under your pointer to your "
                                               "analysis service. The frame itself is sent only when too little text is "
                                               "readable. Nothing is written to disk."),
                                Role::textSecondary);
        details->addWidget(m_summary);
        details->addWidget(m_frameRule);
        details->addWidget(paragraph(
            QStringLiteral("LeetCode is the exception: it sends both the frame and the text on every trigger, whatever the "
                           "mode above. Answers \u2014 never screenshots \u2014 are saved to the notes folder, "
                           "Documents/Scryline LeetCode."),
            Role::textSecondary));
        details->addWidget(paragraph(
            QStringLiteral("Scryline keeps two things in your keyring: your login, and a random identifier for this "
                           "computer so the Devices list can recognise it. The identifier is not tied to your hardware and "
                           "stays after you sign out, so signing back in reuses this computer's slot instead of taking "
                           "another. Remove it with scripts/uninstall.sh --reset-settings."),
            Role::textSecondary, QStringLiteral("privacyDeviceIdentifier")));
        m_notesWarning = paragraph(QStringLiteral("The answer \u2014 never the screenshot \u2014 goes to the notes folder."),
                                   Role::warning, QStringLiteral("leetCodeNotesPrivacy"));
        details->addWidget(m_notesWarning);
        m_serviceStatus = paragraph({}, Role::textTertiary, QStringLiteral("privacyServiceStatus"));
        details->addWidget(m_serviceStatus);
        // The card grows and shrinks with the details on the disclosure curve; the
        // divider above them fades with them.
        auto *revealed = new QWidget;
        auto *revealedLayout = verticalStack(revealed, 0);
        revealedLayout->addWidget(m_detailsDivider);
        revealedLayout->addWidget(m_details);
        // The divider and the details share one widget so that they fold away together. Left
        // outside, the divider would remain directly above the footer's own when the details are
        // closed.
        m_detailsBody = new DisclosureBody(revealed, GeneralLayout::disclosureFadeDuration);
        m_detailsBody->setFadingParts({m_detailsDivider, m_details});
        card->addContent(m_detailsBody);

        // The footer with the two actions.
        card->addContent(new CardDivider);
        auto *footer = new Container(QStringLiteral("privacyServiceRow"));
        footer->fill = Role::surfaceSegmentIdle;
        auto *footerLayout = new QHBoxLayout(footer);
        footerLayout->setContentsMargins(16, 12, 16, 12);
        footerLayout->setSpacing(16);
        // The two callbacks hold their own guarded pointer. It turns null when the model is
        // destroyed, and a later click then does nothing.
        QPointer<AppModel> model(context.model);
        // Under X11 every program may read the screen: there is nothing to grant, and
        // the button reads the screen's access again. A Wayland session keeps the
        // permission's words.
        const bool wayland = isWaylandSession();
        m_grant = new PrimaryButton(wayland ? QStringLiteral("Grant access") : QStringLiteral("Check screen access"),
                                    QStringLiteral("screenRecordingAction"), true, [model, wayland] {
                                        if (!model)
                                            return;
                                        if (wayland)
                                            model->requestScreenRecording();
                                        else
                                            model->refreshSystemState();
                                    });
        m_check = new SecondaryButton(QStringLiteral("Check connection"), QStringLiteral("serviceConnectionAction"),
                                      std::nullopt, true, [model] {
                                          if (!model)
                                              return;
                                          // The check runs asynchronously and is not awaited here.
                                          // Its progress and result come back through the model's
                                          // notices, which the pane answers with refresh().
                                          QCoro::Task<void> checking = model->refreshServiceStatus();
                                          Q_UNUSED(checking);
                                      });
        m_grantRing = new AttentionBlink(m_grant);
        m_checkRing = new AttentionBlink(m_check);
        footerLayout->addWidget(m_grant, 0, Qt::AlignVCenter);
        footerLayout->addWidget(m_check, 0, Qt::AlignVCenter);
        addStackSpacer(footerLayout, 0);
        card->addContent(footer);
        layout->addWidget(card);
        // Each ring follows its own target, so a request for attention can point at one of the two
        // buttons. Without an attention object the rings are simply not connected to anything.
        if (context.attention) {
            context.attention->follow(m_grantRing, SettingsAttentionTarget::screenRecording);
            context.attention->follow(m_checkRing, SettingsAttentionTarget::serviceConnection);
        }
    }

    bool detailsShown() const { return m_detailsShown; }
    // The one place where the details open or close, used by the toggle's callback and by the
    // pane. The flag, the caption, the description and the body change together here, so they
    // cannot disagree.
    void setDetailsShown(bool shown)
    {
        if (shown == m_detailsShown)
            return;
        m_detailsShown = shown;
        m_toggle->setText(shown ? QStringLiteral("Hide details") : QStringLiteral("What this means"));
        m_toggle->setAccessibleDescription(shown ? QStringLiteral("Collapses the privacy details")
                                                 : QStringLiteral("Expands the privacy details"));
        // The two captions differ in width, so the layout is asked to read the button's size hint
        // again.
        m_toggle->updateGeometry();
        m_detailsBody->setOpen(shown);
    }

    // Reads the model directly and not the settings binding, since the service status and the
    // screen access come from there too.
    void refresh()
    {
        if (!m_context.model)
            return;
        const AppModel &model = *m_context.model;
        const AppSettings &settings = model.settings();
        // Describes the initial closed state as well, which setDetailsShown() never does: it
        // returns early until the state really changes.
        m_toggle->setAccessibleDescription(m_detailsShown ? QStringLiteral("Collapses the privacy details")
                                                          : QStringLiteral("Expands the privacy details"));
        m_modeFact->setText(GeneralPane::effectiveAnalysisMode(settings));
        m_summary->setText(GeneralPane::privacySummary(settings));
        // Hyper Accurate always sends the frame, so the frame rule holds only in Hyper Private.
        m_frameRule->setVisible(settings.analysisMode == AnalysisMode::hyperPrivate);
        // Depends on the preset and not on the mode, so with LeetCode the warning appears in
        // either mode. In Hyper Private it then stands in the details together with the frame
        // rule.
        m_notesWarning->setVisible(settings.preset == Preset::leetCode);
        m_serviceStatus->setText(model.serviceStatus());
        // Hidden and not merely disabled once access is there, so the layout closes the gap and
        // the connection button moves to the left edge of the footer.
        m_grant->setVisible(!model.screenRecordingGranted());
        // While a check runs, the button says so and is disabled, which keeps a second one from
        // being started with it. The notice at the end of the check brings refresh() here again
        // and restores both.
        const bool checking = model.serviceChecking();
        m_check->setText(checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check connection"));
        m_check->setEnabled(!checking);
        m_check->updateGeometry();
    }

private:
    SettingsPaneContext m_context;
    TextButton *m_toggle;
    ValueText *m_modeFact = nullptr;
    CardDivider *m_detailsDivider;
    Container *m_details;
    DisclosureBody *m_detailsBody;
    KitText *m_summary;
    KitText *m_frameRule;
    KitText *m_notesWarning;
    KitText *m_serviceStatus;
    PrimaryButton *m_grant;
    SecondaryButton *m_check;
    AttentionBlink *m_grantRing;
    AttentionBlink *m_checkRing;
    bool m_detailsShown = false;
};

// --- The pane ------------------------------------------------------------------

GeneralPane::GeneralPane(const SettingsPaneContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("generalPane"));
    auto *layout = verticalStack(this, GeneralLayout::sectionGap);

    // Startup.
    auto *startup = new QWidget;
    auto *startupLayout = verticalStack(startup, GeneralLayout::eyebrowGap);
    auto *heading = new QWidget;
    heading->setFixedHeight(GeneralLayout::appearanceButtonSize);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(12);
    headingLayout->addWidget(eyebrowInset(QStringLiteral("Startup")), 0, Qt::AlignVCenter);
    addStackSpacer(headingLayout, 12);
    m_appearanceButton = new AppearanceIconButton;
    // Flips the value stored at the time of the click and not the button's own flag, so the
    // setting decides even if the button were out of step.
    connect(m_appearanceButton, &QAbstractButton::clicked, this, [this] {
        setDarkAppearance(!m_context.settings.get().useDarkAppearance);
    });
    addToRow(headingLayout, m_appearanceButton);
    startupLayout->addWidget(heading);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(GeneralLayout::tileGap);
    Binding<AppSettings> settings = m_context.settings;
    m_launchTile = new StartupTile(QStringLiteral("Launch at login"), QStringLiteral("Mirrors Startup Applications"),
                                   QStringLiteral("launchAtLoginToggle"), {}, [this, settings](bool on) {
                                       // Takes the settings as they are at the moment of the
                                       // toggle, changes one field and writes the whole back. A
                                       // copy made when the tile was built would undo edits made
                                       // elsewhere since then. The refresh() afterwards shows what
                                       // was really stored: if the write was not taken, sync()
                                       // turns the switch back.
                                       AppSettings edited = settings.get();
                                       edited.launchAtLogin = on;
                                       settings.set(edited);
                                       refresh();
                                   });
    m_menuBarTile = new StartupTile(QStringLiteral("Show in the tray"),
                                    QStringLiteral("Scryline keeps running when this is off"),
                                    QStringLiteral("menuBarVisibilityToggle"), QStringLiteral("menuBarVisibilityHelp"),
                                    [this, settings](bool on) {
                                        // Follows the same read, change and write as the launch
                                        // tile, so toggling one switch right after the other keeps
                                        // both edits.
                                        AppSettings edited = settings.get();
                                        edited.showInMenuBar = on;
                                        settings.set(edited);
                                        refresh();
                                    });
    tiles->addWidget(m_launchTile, 1);
    tiles->addWidget(m_menuBarTile, 1);
    startupLayout->addLayout(tiles);
    layout->addWidget(startup);

    // Analysis mode.
    auto *analysis = new QWidget;
    auto *analysisLayout = verticalStack(analysis, GeneralLayout::eyebrowGap);
    analysisLayout->addWidget(eyebrowInset(QStringLiteral("Analysis mode")));
    // The card reports a pick and writes nothing itself, which lets select() decide the order of
    // the write and the animation.
    m_modeCard = new AnalysisModeCard([this](AnalysisMode mode) { select(mode); });
    analysisLayout->addWidget(new GroupedCard({m_modeCard}));
    layout->addWidget(analysis);

    // Privacy, drawn above its siblings so that the info hint's bubble lies over them.
    m_privacy = new PrivacyGroup(m_context);
    layout->addWidget(m_privacy);
    m_privacy->raise();

    if (m_context.model) {
        AppModel *model = m_context.model;
        // The four notices share one handler because refresh() reads everything afresh and does
        // not need to know what changed. Passing the pane as the context ends the connections when
        // it is destroyed.
        for (auto signal : {&AppModel::settingsChanged, &AppModel::screenRecordingGrantedChanged,
                            &AppModel::serviceCheckingChanged, &AppModel::serviceStatusChanged})
            connect(model, signal, this, [this] { refresh(); });
    }
    // One write may be announced by both the model and the binding, so refresh() can run several
    // times for it. That does not loop, as refresh() writes no settings and sync() keeps the
    // switches silent.
    m_context.settings.subscribe(this, [this] { refresh(); });
    // Has to come last, as it uses the button, both tiles, the mode card and the privacy group. It
    // also supplies the first values of the texts that were created empty.
    refresh();
}

GeneralPane::~GeneralPane() = default;

// Shows the stored settings without animation. It can be called at any moment after construction
// and any number of times, including from inside a write.
void GeneralPane::refresh()
{
    const AppSettings settings = m_context.settings.get();
    m_appearanceButton->setDark(settings.useDarkAppearance);
    m_launchTile->sync(settings.launchAtLogin);
    m_menuBarTile->sync(settings.showInMenuBar);
    // A pick of the rows is shown by select() with its animation, once the write has
    // come back; the model's change notice arrives during that write.
    if (!m_selecting)
        m_modeCard->show(settings, std::nullopt, false);
    m_privacy->refresh();
}

bool GeneralPane::privacyDetailsShown() const
{
    return m_privacy->detailsShown();
}

void GeneralPane::setPrivacyDetailsShown(bool shown)
{
    m_privacy->setDetailsShown(shown);
}

// Stores a picked mode and then animates to it. The card must not hear of the new mode during the
// write: refresh() would show it without an animation, and the later show() would find the mode
// unchanged and leave the band where it had jumped to.
void GeneralPane::select(AnalysisMode mode)
{
    AppSettings edited = m_context.settings.get();
    // A click on the mode already stored ends here, without a write or an animation.
    if (edited.analysisMode == mode)
        return;
    const bool reduced = reduceMotion();
    edited.analysisMode = mode;
    {
        // The rollback clears the flag at the end of the block even if the write throws. A flag
        // left standing would stop refresh() from updating the mode card from then on.
        const QScopedValueRollback selecting(m_selecting, true);
        m_context.settings.set(edited);
    }
    // Read back instead of reusing the edited copy. If the write did not take, the stored mode is
    // still the old one, show() finds nothing moved and the band stays where it is.
    const AppSettings stored = m_context.settings.get();
    m_modeCard->show(stored, ScrylineMotion::selection(reduced), reduced);
    // The mode also appears in the privacy group, in its fact, its summary and the frame rule, so
    // these are brought up to date with the same stored settings.
    m_privacy->refresh();
}

// Switches the appearance at once under Reduce Motion or when there is no fade to use. Otherwise
// it fades out, lets a coroutine write the setting after a delay and fades in again. Nothing
// happens without a model or when the stored value is already the requested one.
void GeneralPane::setDarkAppearance(bool isDark)
{
    if (!m_context.model || m_context.settings.get().useDarkAppearance == isDark)
        return;
    // The write may come after a wait during which the model can be destroyed, so it is reached
    // through a guarded pointer.
    QPointer<AppModel> model(m_context.model);
    const Binding<std::optional<QString>> errorMessage = m_context.errorMessage;
    if (reduceMotion() || !m_context.themeFade) {
        applyDarkAppearance(model, errorMessage, isDark);
        return;
    }
    QPointer<ThemeFade> fade(m_context.themeFade);
    fade->fadeTo(0.0, ScrylineMotion::appearanceOut());
    Clock *clock = m_context.clock;
    // Not kept: leaving the tab or closing the window during the wait still applies
    // the appearance.
    auto swap = [](Clock *clockUsed, QPointer<AppModel> target, QPointer<ThemeFade> themeFade,
                   Binding<std::optional<QString>> caption, bool dark) -> QCoro::Task<void> {
        // A cancelled wait is caught and ignored on purpose: execution goes on below the handler,
        // so the appearance is applied sooner instead of being lost.
        try {
            QCoro::Task<void> waiting =
                clockUsed->sleep(std::chrono::milliseconds(ScrylineMotion::appearanceSwapDelayMilliseconds()));
            co_await std::move(waiting);
        } catch (const CancellationError &) {
        }
        // Placed between the two fades, so that the fade-in starts with the new appearance already
        // written.
        applyDarkAppearance(target, caption, dark);
        // The fade may have been destroyed during the wait; the setting has been handled by then
        // and just the fade-in is left out.
        if (themeFade)
            themeFade->fadeTo(1.0, ScrylineMotion::appearanceIn());
    };
    // The lambda captures nothing and gets everything as arguments. Coroutine parameters are
    // copied into the coroutine's frame and outlast this function, whereas captures would live in
    // the local lambda object, which is gone once the function returns during the wait.
    QCoro::Task<void> swapping = swap(clock, model, fade, errorMessage, isDark);
    Q_UNUSED(swapping);
}

// Writes the appearance through the model and turns an exception into the pane's error message. It
// uses none of the pane's members, so the coroutine can call it after the pane has been destroyed.
void GeneralPane::applyDarkAppearance(QPointer<AppModel> model, Binding<std::optional<QString>> errorMessage, bool isDark)
{
    if (!model)
        return;
    // Taken from the model at the moment of the write, so other settings changed during the fade
    // are kept and just the appearance differs.
    AppSettings edited = model->settings();
    edited.useDarkAppearance = isDark;
    try {
        model->updateSettings(edited);
        // Reached when the update did not throw, so it clears a message left by an earlier
        // failure.
        errorMessage.set(std::nullopt);
    } catch (const std::exception &error) {
        errorMessage.set(QString::fromUtf8(error.what()));
    }
}

// What is really in force, for the facts strip. The preset is tested first because it outranks the
// mode: LeetCode with Hyper Accurate stored gives "Screenshot and text", not the label of the
// mode.
QString GeneralPane::effectiveAnalysisMode(const AppSettings &settings)
{
    if (settings.preset == Preset::leetCode)
        return QStringLiteral("Screenshot and text");
    return label(settings.analysisMode);
}

// Tests in the same order, the preset before the mode. The last line therefore speaks for Hyper
// Private without LeetCode, and a further mode would need a test of its own above it.
QString GeneralPane::privacySummary(const AppSettings &settings)
{
    if (settings.preset == Preset::leetCode)
        return QStringLiteral("LeetCode is for practice, not live tests, and saves its answers to the notes folder.");
    if (settings.analysisMode == AnalysisMode::hyperAccurate)
        return QStringLiteral("Each trigger sends one frame of this display. No words are read from your screen.");
    return QStringLiteral("Each trigger sends this display's text; the frame goes only when too little text is readable.");
}

// Unlike effectiveAnalysisMode(), this keeps the stored mode in the text and adds the override,
// since the card goes on marking that mode while LeetCode is chosen.
QString GeneralPane::analysisModeAccessibilityValue(const AppSettings &settings)
{
    if (settings.preset == Preset::leetCode)
        return label(settings.analysisMode) + QStringLiteral(", overridden by LeetCode");
    return label(settings.analysisMode);
}

// The card's hint, by the same order of tests. With LeetCode it explains the override, because
// neither of the two mode texts would describe what is sent then.
QString GeneralPane::analysisModeHelp(const AppSettings &settings)
{
    if (settings.preset == Preset::leetCode)
        return QStringLiteral("LeetCode overrides this: it always sends both the frame and the words read on this computer.");
    if (settings.analysisMode == AnalysisMode::hyperAccurate)
        return QStringLiteral("No words are read on this computer in this mode, which also makes it the faster of the two.");
    return QStringLiteral("The frame goes instead when there is too little text, or it could not be read clearly enough.");
}

} // namespace scryline
