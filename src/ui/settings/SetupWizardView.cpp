/*
 * Walks the user through setup in three steps: the privacy facts and screen access, the capture
 * settings, then start-up and the service. A fixed header, error caption and footer surround a
 * scroll area whose page is built anew at every step change. Choices go into a draft copy of the
 * settings, which reaches the model only when the last step is finished; cancelling leaves the
 * draft unsaved. Signals from the model and from the draft all lead to refresh(), which decides
 * whether the primary button is enabled and then runs the closure that the current step may have
 * left in m_refreshStep. That closure holds plain pointers into the page, so it has to be replaced
 * whenever the page is.
 */
#include "ui/settings/SetupWizardView.h"

#include "analysis/AppModel.h"
#include "model/ScrylineError.h"
#include "ui/kit/Disclosure.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitModifiers.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"
#include "ui/kit/StatusPills.h"
#include "ui/settings/ConfigurationWindowLayout.h"
#include "ui/settings/SessionKind.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

namespace scryline {

using Role = ScrylineTheme::Role;
namespace L = ConfigurationWindowLayout;

namespace {

// Feeds the "1 / 3" counter and nothing else. The steps themselves are numbered 0 to 2, and the
// last one is written as a literal 2 in advance(), setStep() and showStep() and as the default
// case of the switches, so adding a step means changing those places too.
constexpr int stepCount = 3;
constexpr double detailsFadeDuration = 0.22;

// A text that assistive technologies skip (the control beside it carries it).
class SilentText final : public KitText {
public:
    using KitText::KitText;
    bool kitAccessibleHidden() const override { return true; }
};

// The privacy details: one container for assistive technologies, its facts each
// still an element of their own.
class DetailsBlock final : public QWidget, public KitAccessible {
public:
    DetailsBlock() { ensureKitAccessibility(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
};

// A line one pixel high that takes whatever width its layout gives it. It looks its colour up at
// every paint instead of storing it, so a repaint is enough to pick up a changed theme.
class Rule final : public QWidget {
public:
    Rule()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kitColor(this, Role::surfaceCardBorder)); }
};

// The label has no parent yet; it gets one from the layout it is added to. Wrapping is the
// default, so a text that must stay on one line, such as the header's title, has to ask for
// Lines::one.
KitText *text(const QString &value, double size, Role color, KitText::Lines lines = KitText::Lines::wrap,
              QFont::Weight weight = QFont::Normal, const QString &identifier = {})
{
    auto *label = new KitText(value, kitFont(size, weight), color, lines);
    label->setObjectName(identifier);
    return label;
}

// A Wayland session cannot be read through X11: the card says why instead of
// offering a permission the desktop will never give. The same facts decide whether
// the screen is readable at all, so the card never contradicts the permission.
QString permissionExplanation(bool wayland, bool readable)
{
    // The order of the tests matters: the next one asks only for Wayland and relies on the
    // unreadable case having left here. Wayland without access gives the advice to log in to X11,
    // Wayland with access the words on the permission, and the two texts further down are left for
    // X11.
    if (wayland && !readable)
        return QStringLiteral("Scryline reads the screen through an X11 session, and this is a Wayland session, which does "
                              "not let it read the display. Log in to an X11 session to use Scryline.");
    if (wayland)
        return QStringLiteral("Required by the desktop before any display can be read. Granting it starts no recording "
                              "\u2014 Scryline takes single still frames.");
    if (readable)
        return QStringLiteral("Scryline can read the display under your pointer. It takes single still frames, only when "
                              "you trigger it, and records nothing.");
    return QStringLiteral("Scryline cannot read this display: the X server refused it the screen's picture, as it may "
                          "over a remote or restricted connection. Check again from a desktop session on this computer.");
}

// The wizard's own actions beside its primary button are the toolkit's standard push
// button, drawn by the desktop's style in the application's palette, not one of the
// kit's buttons. Return stays with the primary button wherever the focus is.
QPushButton *standardButton(const QString &title, const QString &identifier, std::function<void()> action)
{
    auto *button = new QPushButton(title);
    button->setObjectName(identifier);
    // An auto-default button clicks itself on Return while it holds the focus. With that off, the
    // key is left to travel up to the wizard's keyPressEvent(), which hands it to the primary step
    // action.
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button is also the connection's context, so the stored action lives and ends with it. An
    // empty action is allowed and makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// The layout is returned without an owner: the caller must hand it to rowWidget() or add it to
// another layout. Its margins are cleared because the card or page around it brings its own.
QHBoxLayout *row(int spacing = defaultStackSpacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Setting the layout passes its ownership to the widget and makes the widgets already added to the
// row children of it. Until then those have no parent, so a row can be filled first and wrapped
// last.
QWidget *rowWidget(QHBoxLayout *layout)
{
    auto *widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

} // namespace

// The draft is copied from the model's settings once, here; later edits change the copy alone. The
// frame is built completely before showStep() runs at the end, because that call writes to the
// subtitle, counter, scroll area, Back button and primary button.
SetupWizardView::SetupWizardView(AppModel &model, SettingsPanes panes, std::function<void()> close, Clock &clock,
                                 QWidget *parent)
    : QWidget(parent),
      m_model(&model),
      m_panes(std::move(panes)),
      m_close(std::move(close)),
      m_clock(clock),
      m_draft(model.settings())
{
    setObjectName(QStringLiteral("setupWizard"));
    setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = row(12);
    header->setContentsMargins(22, 22, 22, 22);
    auto *mark = new ScrylineMark;
    mark->setFixedSize(28, 28);
    header->addWidget(mark, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("Set up Scryline"), KitTextStyle::title2, Role::textPrimary, KitText::Lines::one, QFont::DemiBold));
    // Left empty, like the counter below: showStep() fills both for the step it shows.
    m_subtitle = text({}, KitTextStyle::caption, Role::textSecondary, KitText::Lines::one);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_counter = new KitText({}, kitFont(KitTextStyle::caption, QFont::Normal, true), Role::textSecondary);
    m_counter->setObjectName(QStringLiteral("setupStepCounter"));
    header->addWidget(m_counter, 0, Qt::AlignVCenter);
    layout->addWidget(rowWidget(header));
    layout->addWidget(new Rule);

    // The step, the only part that gives way on a short screen.
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is no Tab stop of its own: it would hold the focus with nothing to
    // show for it. Tabbing to a control scrolls that control into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    scrylineScrollBar(m_scroll->verticalScrollBar());
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    m_caption = new KitText({}, kitFont(KitTextStyle::callout), Role::destructiveText, KitText::Lines::wrap);
    m_caption->setObjectName(QStringLiteral("setupErrorCaption"));
    m_caption->setContentsMargins(22, 0, 22, 8);
    // A hidden widget takes no room in the layout, so the step area has the full height until
    // setErrorMessage() shows the caption.
    m_caption->hide();
    layout->addWidget(m_caption);
    layout->addWidget(new Rule);

    // Footer.
    auto *footer = row();
    footer->setContentsMargins(L::pageHorizontalPadding, L::onboardingFooterVerticalPadding, L::pageHorizontalPadding,
                               L::onboardingFooterVerticalPadding);
    auto *cancelButton = standardButton(QStringLiteral("Cancel"), {}, [this] { cancel(); });
    footer->addWidget(cancelButton, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_backButton = standardButton(QStringLiteral("Back"), {}, [this] { back(); });
    footer->addWidget(m_backButton, 0, Qt::AlignVCenter);
    m_primary = new PrimaryButton(QStringLiteral("Continue"), QStringLiteral("continueSetup"), true, [this] { advance(); });
    footer->addWidget(m_primary, 0, Qt::AlignVCenter);
    auto *footerWidget = rowWidget(footer);
    footerWidget->setMinimumHeight(L::onboardingFooterHeight);
    layout->addWidget(footerWidget);

    // Each signal leads to the same full refresh, whichever step is showing; a step that has no
    // use for a value simply does not read it. The list works because all these signals share one
    // member pointer type, so a signal with other arguments would need a connect of its own.
    for (auto signal : {&AppModel::screenRecordingGrantedChanged, &AppModel::serviceReadyChanged,
                        &AppModel::serviceCheckingChanged, &AppModel::serviceStatusChanged,
                        &AppModel::trayAvailableChanged})
        connect(&model, signal, this, [this] { refresh(); });
    // Emitted by setLaunchAtLogin() and by the capture step's binding. Code that changes m_draft
    // in some other way has to emit it as well, or the primary button keeps the state of the old
    // draft.
    connect(&m_draftChanged, &KitStateSignal::changed, this, [this] { refresh(); });
    showStep();
}

SetupWizardView::~SetupWizardView() = default;

// The condition for leaving the current step. Step 0 needs a readable screen, step 1 a valid
// custom prompt; the draft's full validation waits until advance(), where its message can be
// shown. The last step asks for screen access again, since it may have been lost after step 0, and
// also for a ready service. Without a model nothing can advance.
bool SetupWizardView::canAdvance() const
{
    if (!m_model)
        return false;
    switch (m_step) {
    case 0:
        return m_model->screenRecordingGranted();
    case 1:
        return m_draft.hasValidCustomPrompt();
    default:
        return m_model->screenRecordingGranted() && m_model->serviceReady();
    }
}

QString SetupWizardView::subtitle() const
{
    switch (m_step) {
    case 0:
        return QStringLiteral("Private by design");
    case 1:
        return QStringLiteral("Choose what to capture and how to trigger it");
    default:
        return QStringLiteral("Confirm Scryline is ready");
    }
}

// Whether the caption shows depends on the optional holding a value, not on the text being
// non-empty. Passing std::nullopt empties the caption and gives its room back to the step.
void SetupWizardView::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_caption->setText(message.value_or(QString()));
    m_caption->setVisible(message.has_value());
}

void SetupWizardView::advance()
{
    // The condition is worked out afresh here, because the button's enabled state is only as
    // recent as the last refresh().
    if (!canAdvance() || !m_model)
        return;
    // An earlier refusal goes before the new attempt, so that a caption seen afterwards belongs to
    // this attempt.
    setErrorMessage(std::nullopt);
    if (m_step < 2) {
        if (m_step == 1) {
            // The check is called for its exception alone. The value it returns is dropped and
            // m_draft stays as the user entered it. A refusal puts its message into the caption
            // and keeps the wizard on this step.
            try {
                (void)m_draft.validated();
            } catch (const SettingsValidationError &error) {
                setErrorMessage(error.message());
                return;
            }
        }
        setStep(m_step + 1);
        return;
    }
    // The one place where the draft reaches the model. If saving throws, the wizard stays open on
    // the last step with the draft intact, so the user can try Finish again; the close callback
    // runs only after a save that went through.
    try {
        m_model->saveSettings(m_draft);
    } catch (const std::exception &error) {
        setErrorMessage(QString::fromUtf8(error.what()));
        return;
    }
    // Kept as the last statement: closing may destroy the wizard, so no member may be touched
    // after it.
    if (m_close)
        m_close();
}

// The guard keeps the step from going below 0 even though the Back button is hidden there. Nothing
// is validated on the way back, and the draft keeps its edits, including one that would not yet
// pass.
void SetupWizardView::back()
{
    if (m_step == 0)
        return;
    setErrorMessage(std::nullopt);
    setStep(m_step - 1);
}

// The model pointer is copied to a local first, because the close callback may destroy the wizard
// and m_model with it. The copy is a QPointer, so a model that goes away during the close is
// noticed as well.
void SetupWizardView::cancel()
{
    // The draft goes with the window; the model hears of it once the window is gone.
    QPointer<AppModel> model = m_model;
    if (m_close)
        m_close();
    if (model)
        model->cancelSetup();
}

// Expects a step from 0 to 2. Its callers see to that: advance() adds one only below 2, and back()
// takes one away only above 0.
void SetupWizardView::setStep(int step)
{
    m_step = step;
    ++m_stepGeneration;
    showStep();
    // Every arrival at the last step checks the service (the model runs one check at a time).
    if (m_step == 2 && m_model) {
        // The page is already built, so a signal sent at the very start of the check finds the new
        // step's closure. A QCoro task starts at once and runs on after its handle is dropped; the
        // outcome is read from the model in refresh().
        QCoro::Task<void> checking = m_model->refreshServiceStatus();
        Q_UNUSED(checking);
    }
}

void SetupWizardView::showStep()
{
    // Cleared before anything else, because the closure points at widgets of the page about to go.
    // It also has to happen before the new step is built: the privacy and ready steps set their
    // own closure, while the capture step sets none and must not inherit the last one. The old
    // page is deleted later rather than now, since a Return key pressed in one of its controls may
    // still be on its way through the call that led here.
    m_refreshStep = nullptr;
    if (m_content)
        m_content->deleteLater();
    QWidget *content = m_step == 0 ? privacyStep() : m_step == 1 ? captureStep() : readyStep();
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    pageLayout->addWidget(content);
    pageLayout->addStretch(1);
    m_content = page;
    // setWidget() deletes the page it replaces on the spot. Taking the old page out first leaves
    // its end to the deleteLater() above. On the first call there is no page, and this does
    // nothing.
    m_scroll->takeWidget();
    m_scroll->setWidget(page);
    m_subtitle->setText(subtitle());
    // Steps count from 0 inside and from 1 for the user: m_step 1 reads "2 / 3".
    m_counter->setText(QString::number(m_step + 1) + QStringLiteral(" / ") + QString::number(stepCount));
    m_backButton->setVisible(m_step > 0);
    const bool last = m_step == 2;
    // One button serves all steps, so its title and object name change together at the last one.
    // The new title has another width, hence the updateGeometry() after it.
    m_primary->setText(last ? QStringLiteral("Finish") : QStringLiteral("Continue"));
    m_primary->setObjectName(last ? QStringLiteral("finishSetup") : QStringLiteral("continueSetup"));
    m_primary->updateGeometry();
    // Comes last because the steps leave some texts and visibilities unset when built; this first
    // run of the closure fills them before the page is seen.
    refresh();
}

// May be called at any time after the footer is built. With no closure set, as on the capture
// step, only the primary button is brought up to date.
void SetupWizardView::refresh()
{
    m_primary->setEnabled(canAdvance());
    if (m_refreshStep)
        m_refreshStep();
}

// Keys arrive here only when the focused control has not accepted them, so a control that uses
// Return itself keeps it. The event is accepted even while the button is disabled, which stops it
// from going on to the parent.
void SetupWizardView::keyPressEvent(QKeyEvent *event)
{
    // The primary button is the window's default action; disabled, it ignores Return.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_primary->isEnabled())
            advance();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The flag belongs to the wizard, not the page, so the details are as the user left them when step
// 0 is built again. While another step shows, only the flag changes; on step 0 the closure opens
// or closes the body.
void SetupWizardView::setPrivacyDetailsShown(bool shown)
{
    if (shown == m_privacyDetailsShown)
        return;
    m_privacyDetailsShown = shown;
    if (m_step == 0 && m_refreshStep)
        m_refreshStep();
}

// The signal comes back through refresh() to the ready step's closure, which sets the switch from
// the draft. A caller other than the switch therefore moves the switch too.
void SetupWizardView::setLaunchAtLogin(bool on)
{
    m_draft.launchAtLogin = on;
    emit m_draftChanged.changed();
}

// --- Step 1: privacy and the permission ----------------------------------------

QWidget *SetupWizardView::privacyStep()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *card = new SettingsCard;
    card->addContent(new SectionEyebrow(QStringLiteral("PRIVACY")));
    card->addContent(text(QStringLiteral("Private screen analysis"), 15, Role::textPrimary, KitText::Lines::wrap,
                          QFont::DemiBold, QStringLiteral("welcomeStep")));
    // The summary and the details under it are one row of the card: the details
    // bring the card's spacing above them when they open, and take it away again.
    auto *summaryAndDetails = new QWidget;
    auto *summaryLayout = new QVBoxLayout(summaryAndDetails);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(0);
    summaryLayout->addWidget(text(
        QStringLiteral("Only the display under your pointer is read, and only when you trigger Scryline. The still frame "
                       "stays in memory and is never written to disk. Scryline starts in Hyper Private: it reads the words "
                       "on that screen here on your computer and sends only those words, keeping the frame on this "
                       "computer unless there is too little text on screen or the text could not be read clearly enough. "
                       "Settings \u2192 General switches to Hyper Accurate, which sends the frame itself and reads no text."),
        13, Role::textSecondary, KitText::Lines::wrap, QFont::Normal, QStringLiteral("onboardingPrivacySummary")));

    auto *details = new DetailsBlock;
    details->setObjectName(QStringLiteral("onboardingPrivacyDetails"));
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->setSpacing(12);
    detailsLayout->addWidget(text(
        QStringLiteral("If you later choose LeetCode, every trigger sends both the still frame and text read on this "
                       "computer regardless of Analysis Mode. The answer \u2014 not the screenshot \u2014 is saved in the "
                       "notes folder, Documents/Scryline LeetCode."),
        12, Role::warning, KitText::Lines::wrap, QFont::Normal, QStringLiteral("onboardingLeetCodeDisclosure")));
    detailsLayout->addWidget(new DisclosureRow(QStringLiteral("One still frame of one display"), QStringLiteral("read on trigger")));
    detailsLayout->addWidget(new DisclosureRow(QStringLiteral("The words read from that frame"), QStringLiteral("sent in Hyper Private")));
    detailsLayout->addWidget(new DisclosureRow(QStringLiteral("Saved screenshot files"), QStringLiteral("never")));
    detailsLayout->addWidget(new DisclosureRow(QStringLiteral("LeetCode answers in the notes folder"), QStringLiteral("saved automatically")));
    auto *detailsBody = new DisclosureBody(details, detailsFadeDuration, 12);
    summaryLayout->addWidget(detailsBody);
    detailsBody->setOpen(m_privacyDetailsShown, false);
    card->addContent(summaryAndDetails);

    auto *disclosure = row(0);
    addStackSpacer(disclosure, 12);
    // The title has to be right from the start: the closure changes it only when the body's state
    // differs from the flag, and the body was just given the flag's state above.
    auto *toggle = new TextButton(m_privacyDetailsShown ? QStringLiteral("View less") : QStringLiteral("View more"),
                                  QStringLiteral("onboardingPrivacyDisclosureToggle"), true, false,
                                  [this] { setPrivacyDetailsShown(!m_privacyDetailsShown); });
    disclosure->addWidget(toggle);
    card->addContent(rowWidget(disclosure));
    layout->addWidget(card);

    // The permission card.
    // Under X11 every program may read the screen: there is no permission to ask for,
    // so the card says whether the display can be read, and only a check again is
    // offered while it cannot. A Wayland session keeps the permission's words and the
    // relaunch, and explains that Scryline needs an X11 session.
    const bool wayland = isWaylandSession();
    auto *permission = new SettingsCard;
    auto *top = row();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(text(wayland ? QStringLiteral("Screen Recording permission") : QStringLiteral("Screen access"), 13,
                          Role::textPrimary, KitText::Lines::wrap, QFont::DemiBold));
    // Empty until the closure sets it, so that the words always come from permissionExplanation()
    // and change when access does.
    auto *explanation = text({}, KitTextStyle::caption, Role::textSecondary);
    texts->addWidget(explanation);
    top->addLayout(texts, 1);
    auto *readyPill = new StatusPill(true, false);
    QPointer<AppModel> model = m_model;
    // Created in every session, but shown by the closure only under Wayland without access. The
    // action holds a guarded pointer to the model, so a click after the model has gone does
    // nothing.
    auto *grant = new PrimaryButton(QStringLiteral("Grant access"), QStringLiteral("onboardingScreenRecordingAction"), true,
                                    [model] {
                                        if (model)
                                            model->requestScreenRecording();
                                    });
    auto *recheck = standardButton(QStringLiteral("Re-check"), {}, [model] {
        if (model)
            model->refreshSystemState();
    });
    top->addWidget(readyPill, 0, Qt::AlignTop);
    top->addWidget(grant, 0, Qt::AlignTop);
    top->addWidget(recheck, 0, Qt::AlignTop);
    permission->addContent(rowWidget(top));
    permission->addContent(new Rule);
    // Nor is there anything under X11 that a relaunch would bring into effect.
    auto *noteRow = row(16);
    noteRow->addWidget(text(wayland ? QStringLiteral("Capture only content you are authorised to send. A new permission "
                                                     "only reaches a fresh copy of Scryline.")
                                    : QStringLiteral("Capture only content you are authorised to send."),
                            KitTextStyle::caption, Role::textSecondary),
                       1);
    // The note takes the free width; the space before the relaunch button (or, under
    // X11, the card's edge) only keeps its least length.
    addStackSpacer(noteRow, 12, 0);
    if (wayland) {
        QPointer<SetupWizardView> self(this);
        auto *relaunch = standardButton(QStringLiteral("Relaunch now"), QStringLiteral("onboardingRelaunchAction"),
                                             [self, model] {
                                                 if (!self || !model)
                                                     return;
                                                 self->setErrorMessage(std::nullopt);
                                                 // The lambda captures nothing and takes both
                                                 // pointers as parameters on purpose. Parameters are
                                                 // copied into the coroutine's frame, whereas
                                                 // captures stay in the lambda object, which is gone
                                                 // once this click handler returns, possibly long
                                                 // before the coroutine resumes.
                                                 auto run = [](QPointer<SetupWizardView> wizard,
                                                               QPointer<AppModel> target) -> QCoro::Task<void> {
                                                     // The target needs no new check here: the coroutine
                                                     // starts at once, so this still runs inside the
                                                     // click that tested it.
                                                     QCoro::Task<bool> relaunching = target->relaunch();
                                                     const bool started = co_await std::move(relaunching);
                                                     // The wizard may have closed during the wait, so its
                                                     // pointer is tested again. Only a relaunch that
                                                     // failed to start is reported.
                                                     if (!started && wizard)
                                                         wizard->setErrorMessage(QStringLiteral(
                                                             "Scryline couldn\u2019t restart itself. Quit it and open it "
                                                             "again from your applications menu."));
                                                 };
                                                 QCoro::Task<void> task = run(self, model);
                                                 Q_UNUSED(task);
                                             });
        relaunch->setAccessibleDescription(
            QStringLiteral("Quits Scryline and opens it again so a new permission takes effect"));
        noteRow->addWidget(relaunch, 0, Qt::AlignVCenter);
    }
    permission->addContent(rowWidget(noteRow));
    layout->addWidget(permission);

    // Captures plain pointers to this page's widgets, valid until showStep() drops the closure.
    // With access, only the ready pill shows; without it, X11 offers Re-check alone and Wayland
    // both Grant access and Re-check. A model that has gone counts as no access.
    m_refreshStep = [this, detailsBody, toggle, readyPill, grant, recheck, explanation, wayland] {
        const bool granted = m_model && m_model->screenRecordingGranted();
        readyPill->setVisible(granted);
        grant->setVisible(!granted && wayland);
        recheck->setVisible(!granted);
        explanation->setText(permissionExplanation(wayland, granted));
        // Most refreshes come from other changes, so the body and the title are touched only when
        // the flag has moved. The description below stays outside the test, because the first run
        // has to set it while body and flag already agree.
        if (detailsBody->isOpen() != m_privacyDetailsShown) {
            detailsBody->setOpen(m_privacyDetailsShown);
            toggle->setText(m_privacyDetailsShown ? QStringLiteral("View less") : QStringLiteral("View more"));
            toggle->setAccessibleName(toggle->text());
            toggle->updateGeometry();
        }
        toggle->setAccessibleDescription(m_privacyDetailsShown ? QStringLiteral("Hides the rest of the privacy details")
                                                               : QStringLiteral("Shows the rest of the privacy details"));
    };
    return step;
}

// --- Step 2: the Capture pane on the draft -------------------------------------

QWidget *SetupWizardView::captureStep()
{
    // Uses the same pane factory as the settings window, but binds the pane to the draft instead
    // of the model: nothing edited here takes effect until Finish. The bindings hold a guarded
    // pointer, since the pane may outlast the wizard for a moment; they then read defaults and
    // ignore writes.
    SettingsPaneContext context;
    context.model = m_model.data();
    QPointer<SetupWizardView> self(this);
    context.settings = Binding<AppSettings>(
        [self] { return self ? self->m_draft : AppSettings::defaults(); },
        [self](const AppSettings &edited) {
            if (!self)
                return;
            // Stored without validation, so half-finished input is kept. The signal then lets
            // canAdvance() judge it, and advance() validates it in full.
            self->m_draft = edited;
            emit self->m_draftChanged.changed();
        },
        [self](QObject *receiver, std::function<void()> slot) {
            // Lets the pane follow the draft as it would follow the model. The receiver is the
            // connection's context, so the link ends with whichever of the two goes first.
            return self ? QObject::connect(&self->m_draftChanged, &KitStateSignal::changed, receiver, std::move(slot))
                        : QMetaObject::Connection();
        });
    context.errorMessage = Binding<std::optional<QString>>(
        [self] { return self ? self->m_errorMessage : std::nullopt; },
        [self](const std::optional<QString> &message) {
            if (self)
                self->setErrorMessage(message);
        });
    context.showsAdvanced = false;
    context.clock = &m_clock;
    return m_panes.make(SettingsDestination::capture, context, nullptr);
}

// --- Step 3: start-up and the service ------------------------------------------

QWidget *SetupWizardView::readyStep()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *startup = new SettingsCard;
    startup->addContent(new SectionEyebrow(QStringLiteral("STARTUP")));
    auto *switchRow = row(12);
    auto *launch = scrylineToggleStyle();
    launch->setAccessibleName(QStringLiteral("Launch when I log in"));
    // Set before the connect below, so that showing the draft's value is not taken for an edit by
    // the user.
    launch->setChecked(m_draft.launchAtLogin);
    connect(launch, &QAbstractButton::toggled, this, [this](bool on) { setLaunchAtLogin(on); });
    // The switch carries the title for assistive technologies; the text beside it is
    // not read a second time.
    auto *launchTitle = new SilentText(QStringLiteral("Launch when I log in"), kitFont(13), Role::textPrimary);
    switchRow->addWidget(launchTitle, 1, Qt::AlignVCenter);
    switchRow->addWidget(launch, 0, Qt::AlignVCenter);
    startup->addContent(rowWidget(switchRow));
    startup->addContent(text(QStringLiteral("Mirrors Startup Applications; changeable later from Scryline Settings."),
                             KitTextStyle::caption, Role::textSecondary));
    // Without a tray there will be no icon to come back through: the user learns here
    // what takes its place, before the wizard goes. Ruled off from the switch's note,
    // as a notice of its own.
    auto *noTrayRule = new Rule;
    startup->addContent(noTrayRule);
    auto *noTray = text(QStringLiteral("This desktop shows no tray, so Scryline will have no icon there. Finish opens "
                                       "the settings window instead; closing it leaves Scryline running, and launching "
                                       "Scryline again brings it back."),
                        KitTextStyle::caption, Role::textSecondary, KitText::Lines::wrap, QFont::Normal,
                        QStringLiteral("onboardingNoTrayNote"));
    startup->addContent(noTray);
    layout->addWidget(startup);

    auto *service = new SettingsCard;
    service->addContent(new SectionEyebrow(QStringLiteral("ANALYSIS SERVICE")));
    service->addContent(text(QStringLiteral("Check that Scryline can reach its analysis service before finishing setup."), 13,
                             Role::textSecondary));
    auto *statusRow = row();
    auto *pill = new StatusPill(false, false, QStringLiteral("Connected"), QStringLiteral("Not connected"));
    statusRow->addWidget(pill, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    QPointer<AppModel> model = m_model;
    auto *check = standardButton(QStringLiteral("Check connection"), QStringLiteral("checkServiceConnection"),
                                      [model] {
                                          if (!model)
                                              return;
                                          QCoro::Task<void> checking = model->refreshServiceStatus();
                                          Q_UNUSED(checking);
                                      });
    statusRow->addWidget(check, 0, Qt::AlignVCenter);
    service->addContent(rowWidget(statusRow));
    auto *status = text({}, KitTextStyle::caption, Role::textSecondary, KitText::Lines::one, QFont::Normal, QStringLiteral("serviceCheckSummary"));
    service->addContent(status);
    layout->addWidget(service);

    // Unlike the privacy step's closure, this one leaves the page as it stands when the model has
    // gone, since nearly everything it shows is read from there.
    m_refreshStep = [this, launch, noTrayRule, noTray, pill, check, status] {
        if (!m_model)
            return;
        // The rule and the note appear and vanish together, and follow the tray while the step is
        // open: both exist in any case and are only hidden.
        noTrayRule->setVisible(!m_model->trayAvailable());
        noTray->setVisible(!m_model->trayAvailable());
        {
            // Without the blocker, a switch that changes here would emit toggled, which writes the
            // draft and calls refresh() again in the middle of this pass. The braces end the
            // blocking right after the switch is set, so the user's own clicks still count.
            const QSignalBlocker quiet(launch);
            launch->setChecked(m_draft.launchAtLogin);
        }
        // While a check runs, the button is disabled and reads "Checking…", so no second check can
        // be asked for from here. When it ends, the next refresh brings back the title and sets
        // pill and summary from the model's result.
        const bool checking = m_model->serviceChecking();
        pill->setStatus(m_model->serviceReady(), checking);
        check->setText(checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check connection"));
        check->setEnabled(!checking);
        check->updateGeometry();
        status->setText(m_model->serviceStatus());
    };
    return step;
}

} // namespace scryline
