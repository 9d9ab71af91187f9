#include "ui/settings/SettingsWindowView.h"

#include "analysis/AppModel.h"
#include "ui/kit/ContentFade.h"
#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/SlidingSegmentedControl.h"
#include "ui/kit/StatusPills.h"
#include "ui/settings/ConfigurationWindowLayout.h"
#include "ui/settings/ThemeFade.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWindow>

namespace scryline {

using Role = ScrylineTheme::Role;
namespace L = ConfigurationWindowLayout;

namespace SettingsShellLayout {
constexpr double tabWidth = 88;
constexpr int statusPillInset = 22;
constexpr int statusPillTopInset = 10;
constexpr int statusPillHeight = 24;
constexpr int contentTopPadding = 26;
constexpr int contentBottomPadding = 40;
constexpr int columnWidth = 800;
constexpr int titleBandSpacing = 8;
constexpr int titleBandMarkSize = 16;
constexpr double bodyDuration = 0.22;
constexpr double reducedBodyDuration = ScrylineMotion::reducedContentFadeDuration;
constexpr int bodyRise = 4;
constexpr int noTrayBandHorizontalPadding = 20;
constexpr int noTrayBandVerticalPadding = 12;
constexpr int noTrayBandSpacing = 16;
} // namespace SettingsShellLayout
namespace S = SettingsShellLayout;

// The band at the top of the settings window: the mark and the title, centred. A
// press anywhere on it moves the window, the window manager doing the move.
class TitleBand final : public QWidget, public KitAccessible {
public:
    explicit TitleBand(int clearance, QWidget *parent = nullptr) : QWidget(parent)
    {
        ensureKitAccessibility();
        setObjectName(QStringLiteral("settingsTitleBand"));
        setAccessibleName(QStringLiteral("Scryline Settings"));
        setFixedHeight(L::settingsTitleBandHeight);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(clearance, 0, clearance, 0);
        layout->setSpacing(S::titleBandSpacing);
        layout->addStretch(1);
        auto *mark = new ScrylineMark;
        mark->setFixedSize(S::titleBandMarkSize, S::titleBandMarkSize);
        layout->addWidget(mark, 0, Qt::AlignVCenter);
        layout->addWidget(new KitText(QStringLiteral("Scryline Settings"), kitFont(13, QFont::DemiBold), Role::textPrimary),
                          0, Qt::AlignVCenter);
        layout->addStretch(1);
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Heading; }
    bool kitAccessibleCombinesChildren() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kitColor(this, Role::surfaceTitlebar)); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle() && window()->windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

// The readiness pill at the trailing end of the tab strip: a button that leads to
// what Scryline needs while it is not ready, a plain pill naming the appearance
// while it is.
class ReadinessControl final : public QAbstractButton, public KitAccessible {
public:
    explicit ReadinessControl(QWidget *parent = nullptr) : QAbstractButton(parent), m_pill(new ReadinessPill(ReadinessState::checking, false, this))
    {
        ensureKitAccessibility();
        m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
    }

    void show(ReadinessState state, bool paused)
    {
        m_ready = state == ReadinessState::ready;
        m_pill->setState(state, paused);
        m_pill->resize(m_pill->sizeHint());
        setFixedSize(m_pill->sizeHint().width(), S::statusPillHeight);
        setObjectName(m_ready ? QStringLiteral("settingsAppearanceState") : QStringLiteral("readinessAttentionButton"));
        setToolTip(m_ready ? QString() : QStringLiteral("Show what Scryline needs"));
        setAccessibleName(m_pill->label());
        setCursor(m_ready ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFocusPolicy(m_ready ? Qt::NoFocus : Qt::TabFocus);
    }
    bool isActionable() const { return !m_ready; }
    ReadinessPill *pill() const { return m_pill; }

    QAccessible::Role kitAccessibleRole() const override { return m_ready ? QAccessible::StaticText : QAccessible::Button; }
    QString kitAccessibleValue() const override
    {
        if (!m_ready)
            return {};
        return ScrylineTheme::appearanceOf(this) == ScrylineAppearance::dark ? QStringLiteral("Dark") : QStringLiteral("Light");
    }
    bool kitAccessibleCombinesChildren() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override {}
    bool hitButton(const QPoint &pos) const override
    {
        return !m_ready && capsule(QRectF(m_pill->geometry())).contains(QPointF(pos));
    }

private:
    ReadinessPill *m_pill;
    bool m_ready = false;
};

namespace {

// Keeps the pane column centred in the window, not in what the scroll bar leaves of
// it: while the bar shows, the column's left margin grows by its width, so opening
// a disclosure that makes the pane scroll does not shift every card sideways.
class ScrollBarRoom : public QObject {
public:
    ScrollBarRoom(QScrollBar *bar, QBoxLayout *content) : QObject(bar), m_bar(bar), m_content(content)
    {
        bar->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        QMargins margins = m_content->contentsMargins();
        margins.setLeft(m_bar->isVisibleTo(m_bar->window()) ? m_bar->sizeHint().width() : 0);
        m_content->setContentsMargins(margins);
    }

    QScrollBar *m_bar;
    QBoxLayout *m_content;
};

// Paints the window's background over the content at 1 − the theme opacity: the
// content fades out to the window's own colour and back in, with every control in
// it, without redrawing it through an effect.
class FadeCover final : public QWidget {
public:
    FadeCover(ThemeFade *fade, QWidget *parent) : QWidget(parent), m_fade(fade)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setVisible(false);
        connect(fade, &ThemeFade::opacityChanged, this, [this](double opacity) {
            setVisible(opacity < 1.0);
            raise();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(1.0 - m_fade->opacity());
        painter.fillRect(rect(), kitColor(this, Role::surfaceWindow));
    }

private:
    ThemeFade *m_fade;
};

// The band at the foot of the window while the desktop shows no tray: why the icon
// is missing, how to come back to this window, and the Quit that the tray's menu
// would otherwise hold. A band of its own, ruled off from the scrolling column, so
// that a pane scrolled part-way never rests on it.
class NoTrayBand final : public QWidget {
public:
    explicit NoTrayBand(std::function<void()> quit, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("noTrayNotice"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(S::noTrayBandHorizontalPadding, S::noTrayBandVerticalPadding + 1,
                                   S::noTrayBandHorizontalPadding, S::noTrayBandVerticalPadding);
        layout->setSpacing(S::noTrayBandSpacing);
        auto *text = new KitText(QStringLiteral("This desktop shows no tray, so Scryline has no icon there. "
                                                "Launch Scryline again to bring back this window."),
                                 kitFont(KitTextStyle::caption), Role::textSecondary, KitText::Lines::wrap);
        layout->addWidget(text, 1, Qt::AlignVCenter);
        auto *button = new SecondaryButton(QStringLiteral("Quit Scryline"), QStringLiteral("noTrayQuitButton"),
                                           std::nullopt, true, std::move(quit));
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kitColor(this, Role::surfaceTitlebar));
        painter.fillRect(QRect(0, 0, width(), 1), kitColor(this, Role::surfaceCardBorder));
    }
};

class TabStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kitColor(this, Role::surfaceTitlebar));
        painter.fillRect(QRect(0, height() - 1, width(), 1), kitColor(this, Role::surfaceCardBorder));
    }
};

} // namespace

SettingsView::SettingsView(AppModel &model, SettingsNavigation *navigation, SettingsPanes panes, Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_model(&model),
      m_navigation(navigation),
      m_panes(std::move(panes)),
      m_clock(clock),
      m_selectedTab(navigation ? navigation->destination() : SettingsDestination::general),
      m_tabState(SettingsTab{m_selectedTab}),
      m_attention(clock),
      m_themeFade(new ThemeFade(this)),
      m_trafficLightClearance(L::settingsTitleBandLeadingClearance)
{
    setObjectName(QStringLiteral("settingsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBand = new TitleBand(m_trafficLightClearance);
    layout->addWidget(m_titleBand);

    m_tabStrip = new TabStrip;
    m_tabStrip->setFixedHeight(L::settingsHeaderHeight);
    m_tabs = new SlidingSegmentedControl(
        SettingsTab::allCases(), m_tabState.binding(),
        std::function<QString(const SettingsTab &)>([](const SettingsTab &tab) { return tab.id(); }), S::tabWidth,
        QStringLiteral("settingsTab"), QStringLiteral("Settings tabs"), m_tabStrip);
    m_readiness = new ReadinessControl(m_tabStrip);
    connect(m_readiness, &QAbstractButton::clicked, this, [this] {
        if (m_readiness->isActionable())
            showRelevantAttentionTarget();
    });
    layout->addWidget(m_tabStrip);
    connect(m_tabState.signal(), &KitStateSignal::changed, this, [this] {
        if (m_tabState.value().destination != m_selectedTab)
            selectTab(m_tabState.value().destination);
    });

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is no Tab stop of its own: it would hold the focus with nothing to
    // show for it. Tabbing to a control scrolls that control into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    scrylineScrollBar(m_scroll->verticalScrollBar());
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, S::contentTopPadding, 0, S::contentBottomPadding);
    contentLayout->addStretch(1);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settingsPaneColumn"));
    column->setFixedWidth(S::columnWidth);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    contentLayout->addWidget(column, 0, Qt::AlignTop);
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    new ScrollBarRoom(m_scroll->verticalScrollBar(), contentLayout);
    // The only part that gives way when the window is shorter than asked for.
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_scroll, 1);

    m_caption = new KitText({}, kitFont(KitTextStyle::caption), Role::destructiveText, KitText::Lines::wrap);
    m_caption->setObjectName(QStringLiteral("settingsErrorCaption"));
    m_caption->setContentsMargins(20, 0, 20, 10);
    m_caption->hide();
    layout->addWidget(m_caption);

    // Without a tray the icon the user looks for is missing: the window that opens
    // at the start says why and how to come back to it, and offers the Quit of the
    // missing icon's menu.
    QPointer<AppModel> target(&model);
    m_trayNotice = new NoTrayBand([target] {
        if (target)
            target->terminate();
    });
    m_trayNotice->setVisible(!model.trayAvailable());
    layout->addWidget(m_trayNotice);
    connect(&model, &AppModel::trayAvailableChanged, this,
            [this] { m_trayNotice->setVisible(m_model && !m_model->trayAvailable()); });

    m_fadeCover = new FadeCover(m_themeFade, this);

    for (auto signal : {&AppModel::readinessChanged, &AppModel::settingsChanged})
        connect(&model, signal, this, [this] { refreshReadiness(); });
    if (m_navigation) {
        connect(m_navigation, &SettingsNavigation::destinationChanged, this,
                [this](SettingsDestination destination) { selectTab(destination); });
    }
    connect(&m_attention, &SettingsAttention::changed, this, [] {});
    refreshReadiness();
    buildPane(false);
}

SettingsView::~SettingsView()
{
    m_attention.cancel();
}

Binding<AppSettings> SettingsView::settingsBinding() const
{
    QPointer<AppModel> model = m_model;
    QPointer<SettingsView> self(const_cast<SettingsView *>(this));
    Binding<AppSettings> binding(
        [model] { return model ? model->settings() : AppSettings::defaults(); },
        [model, self](const AppSettings &edited) {
            if (!model)
                return;
            try {
                model->updateSettings(edited);
                if (self)
                    self->setErrorMessage(std::nullopt);
            } catch (const std::exception &error) {
                if (self)
                    self->setErrorMessage(QString::fromUtf8(error.what()));
            }
        });
    return model ? binding.notifiedBy(model.data(), &AppModel::settingsChanged) : binding;
}

void SettingsView::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_caption->setText(message.value_or(QString()));
    m_caption->setVisible(message.has_value());
}

void SettingsView::selectTab(SettingsDestination tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    if (m_tabState.value().destination != tab)
        m_tabState.set(SettingsTab{tab});
    buildPane(true);
}

void SettingsView::buildPane(bool animated)
{
    if (m_pane) {
        // The old pane goes at once.
        m_pane->hide();
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    SettingsPaneContext context;
    context.model = m_model.data();
    context.settings = settingsBinding();
    QPointer<SettingsView> self(this);
    context.errorMessage = Binding<std::optional<QString>>(
        [self] { return self ? self->m_errorMessage : std::nullopt; },
        [self](const std::optional<QString> &message) {
            if (self)
                self->setErrorMessage(message);
        });
    context.attention = &m_attention;
    context.themeFade = m_themeFade;
    context.showsAdvanced = true;
    context.clock = &m_clock;
    m_pane = m_panes.make(m_selectedTab, context, nullptr);
    m_column->addWidget(m_pane);
    if (!animated)
        return;
    // The new pane rises into place while it fades in (only fades under Reduce Motion).
    const bool reduceMotion = DesktopPreferences::shared().reduceMotion();
    // A kit fade effect, so that fades inside the pane paint while it fades in.
    auto *effect = new FadeEffect(m_pane);
    effect->setOpacity(0.0);
    m_pane->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(effect);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    if (reduceMotion) {
        animation->setDuration(int(S::reducedBodyDuration * 1000));
        animation->setEasingCurve(ScrylineMotion::easeInOutCurve());
    } else {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
        animation->setDuration(int(S::bodyDuration * 1000));
        animation->setEasingCurve(curve);
    }
    QPointer<QWidget> pane(m_pane);
    QVBoxLayout *column = m_column;
    connect(animation, &QVariantAnimation::valueChanged, effect, [effect, column, reduceMotion](const QVariant &value) {
        const double progress = value.toDouble();
        effect->setOpacity(progress);
        if (!reduceMotion)
            column->setContentsMargins(0, int(std::round(S::bodyRise * (1.0 - progress))), 0, 0);
    });
    connect(animation, &QVariantAnimation::finished, m_pane, [pane, column] {
        column->setContentsMargins(0, 0, 0, 0);
        if (pane)
            pane->setGraphicsEffect(nullptr);
    });
    if (!reduceMotion)
        column->setContentsMargins(0, S::bodyRise, 0, 0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsView::refreshReadiness()
{
    if (!m_model)
        return;
    m_readiness->show(m_model->readiness(), m_model->settings().paused);
    resizeEvent(nullptr);
}

void SettingsView::showRelevantAttentionTarget()
{
    if (!m_model)
        return;
    const std::optional<SettingsAttentionTarget> target = attentionTarget(m_model->readiness());
    if (!target)
        return;
    // The pulse starts first, so that the new pane follows a highlight that is off.
    m_attention.start(*target);
    selectTab(destinationOf(*target));
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !m_model)
        return;
    m_started = true;
    m_model->refreshSystemState();
    QCoro::Task<void> checking = m_model->refreshServiceStatus();
    Q_UNUSED(checking);
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The window closed: the pulse stops.
    if (!event->spontaneous())
        m_attention.cancel();
}

void SettingsView::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QSize tabs = m_tabs->sizeHint();
    m_tabs->setGeometry((m_tabStrip->width() - tabs.width()) / 2, L::settingsHeaderTopPadding, tabs.width(), tabs.height());
    m_readiness->move(m_tabStrip->width() - S::statusPillInset - m_readiness->width(), S::statusPillTopInset);
    m_fadeCover->setGeometry(rect());
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), kitColor(this, Role::surfaceWindow));
}

} // namespace scryline
