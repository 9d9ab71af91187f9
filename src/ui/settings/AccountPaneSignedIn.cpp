/*
 * Shows a signed-in account: the profile card, the linked logins, the device list, the account
 * actions and an error line. The constructor builds the sections and fills them once; after that,
 * follow() and the coordinator's and pane's signals call the follow functions, which read the
 * current data again. Most of these compare with what was last shown, so a repeated notice neither
 * rebuilds rows nor announces the same thing twice. Loading of devices and the handle filter is
 * tied to the view being visible. Unlinking and deleting only set a request on the pane, while
 * other actions start coordinator operations.
 */
#include "ui/settings/AccountPaneViews.h"

#include "ui/kit/DeviceRows.h"
#include "ui/kit/InfoHint.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/kit/StackSpacer.h"
#include "ui/settings/AccountPaneFormatting.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {

// The capsule behind "Linked" and the unlink control.
class LinkedBadge final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintAccentCapsule(painter, this);
    }
};

// A 1 × 12 rule inside the badge; decoration.
class BadgeSeparator final : public QWidget, public KitAccessible {
public:
    BadgeSeparator()
    {
        ensureKitAccessibility();
        setFixedSize(1, 12);
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Separator; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), kitColor(this, Role::accentStatusBorder));
    }
};

// The minus in the badge; disabled (and greyed) for the account's only login.
class UnlinkButton final : public QAbstractButton {
public:
    // The last-login flag is fixed at construction: it sets the description, the tip and the
    // enabled state together. When the number of linked logins changes, the button has to be made
    // anew, which followLinked() does by rebuilding the rows.
    UnlinkButton(AuthProvider provider, bool isLastLogin)
    {
        const QString name = title(provider);
        setObjectName(QStringLiteral("unlink") + name);
        setAccessibleName(QStringLiteral("Unlink ") + name);
        const QString only = QStringLiteral("Your only login. Link another one first.");
        setAccessibleDescription(isLastLogin ? only
                                             : QStringLiteral("Removes this login. You stay signed in with the others."));
        setToolTip(isLastLogin ? only
                               : QStringLiteral("Unlink ") + name
                                     + QStringLiteral(". You stay signed in with the others."));
        setEnabled(!isLastLogin);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(AccountLayout::unlinkHitTarget, AccountLayout::unlinkHitTarget);
        // A disabled button still shows its tip: the tip says why.
        setAttribute(Qt::WA_AlwaysShowToolTips);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (isDown())
            painter.setOpacity(0.7);
        const QColor color = kitColor(this, isEnabled() ? Role::accentStatusText : Role::textTertiary);
        const double side = 13;
        const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Inset by 0.8, half the pen width of 1.6, so the outer edge of the ring touches the
        // 13-unit square instead of passing it.
        painter.drawEllipse(circle.adjusted(0.8, 0.8, -0.8, -0.8));
        const QPointF c = circle.center();
        painter.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
        if (hasFocus())
            paintFocusRing(painter, capsule(circle.adjusted(-2, -2, 2, 2)), this);
    }
    // The whole fixed square takes the click, not just the smaller circle drawn in its middle.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

// The last handle state and error start from the coordinator's present values, so whatever was
// already there when the view opens is shown but not announced. The follow calls come after all
// sections are built because they write to those widgets, and the signals are connected last.
AccountSignedInView::AccountSignedInView(AccountPane *pane, const UserSummary &user, QWidget *parent)
    : AccountStateView(parent)
    , m_pane(pane)
    , m_user(user)
    , m_lastHandleState(pane->authentication().handleState())
    , m_lastError(pane->authentication().errorMessage())
{
    setObjectName(QStringLiteral("accountSignedIn"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(AccountLayout::sectionGap);

    // Shown now: the field starts from the account's handle.
    pane->setHandleDraft(user.handle);

    m_profile = new AccountProfileCard(pane, user);
    m_layout->addWidget(m_profile);
    m_linkedSection = buildLinkedSection();
    m_layout->addWidget(m_linkedSection);
    m_devicesSection = buildDevicesSection();
    m_layout->addWidget(m_devicesSection);
    m_layout->addWidget(buildActions());
    m_error = new PaneText(QString(), kitFont(KitTextStyle::caption), Role::destructiveText, Qt::AlignLeft, true);
    m_error->setObjectName(QStringLiteral("accountActionError"));
    m_layout->addWidget(m_error);
    m_layout->addStretch(1);
    // The hint's bubble opens downwards over the devices.
    m_linkedSection->raise();

    followLinked();
    followDevices();
    followActions();
    followError();

    AuthenticationCoordinator &coordinator = pane->authentication();
    connect(&coordinator, &AuthenticationCoordinator::handleStateChanged, this, &AccountSignedInView::followHandleState);
    // A load can change both the list and its state. followDevices() serves both signals, and its
    // comparison drops a second call that brings nothing new.
    connect(&coordinator, &AuthenticationCoordinator::devicesChanged, this, &AccountSignedInView::followDevices);
    connect(&coordinator, &AuthenticationCoordinator::devicesStateChanged, this, &AccountSignedInView::followDevices);
    connect(&coordinator, &AuthenticationCoordinator::deletionRetryAvailableChanged, this,
            &AccountSignedInView::followActions);
    // Keeps the picker in step when the pane's choice is made elsewhere, such as by the delete
    // button.
    connect(pane, &AccountPane::selectedDeleteProviderChanged, this, &AccountSignedInView::followActions);
}

AccountSignedInView::~AccountSignedInView()
{
    // The loading coroutine may still be waiting when the view is destroyed; stopping the task
    // lets it end at its next check.
    m_appearanceTask.stop();
}

// Starts the loading when the application shows the view. Spontaneous events come from the window
// system, for instance when a minimised window is restored, and do not start it again; nor does a
// show while the task is still running.
void AccountSignedInView::showEvent(QShowEvent *event)
{
    AccountStateView::showEvent(event);
    if (event->spontaneous() || m_appearanceTask.running())
        return;
    // Devices first, then the handle filter, for as long as the view is shown: the
    // view going away stops both. The coordinator skips what it already has.
    const CancelToken appearance = m_appearanceTask.restart();
    QPointer<AuthenticationCoordinator> coordinator(&m_pane->authentication());
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its own frame. Captures would live in the lambda object, which is gone when
    // this function returns, while the coroutine may still be suspended.
    auto loading = [](QPointer<AuthenticationCoordinator> owner, CancelToken task) -> QCoro::Task<void> {
        if (!owner || task.isCancelled())
            co_return;
        QCoro::Task<void> devices = owner->loadDevices(false, task);
        co_await std::move(devices);
        // Checked again after the wait: the coordinator may have been destroyed or the view hidden
        // in the meantime, and then the handle filter is not requested.
        if (!owner || task.isCancelled())
            co_return;
        QCoro::Task<void> filter = owner->primeHandleFilter(false, task);
        co_await std::move(filter);
    };
    startAccountOperation(loading(coordinator, appearance));
}

void AccountSignedInView::hideEvent(QHideEvent *event)
{
    AccountStateView::hideEvent(event);
    // Mirrors showEvent(): minimising the window is spontaneous and lets the loading run on, while
    // switching to another view stops it.
    if (!event->spontaneous())
        m_appearanceTask.stop();
}

void AccountSignedInView::mousePressEvent(QMouseEvent *event)
{
    // Empty space of the view ends the handle's edit (and so commits it).
    m_pane->setHandleFocused(false);
    event->accept();
}

// Takes over a new account state. Without a user in the state, the profile keeps its last content,
// but the logins, the actions and the error are still brought up to date.
void AccountSignedInView::follow(const AuthenticationState &state)
{
    if (const auto user = state.user()) {
        // Compared before m_user is overwritten. The draft is replaced only when the account's
        // handle itself changed, so a half-typed handle survives an update that brings, say, a new
        // display name.
        const bool handleChanged = user->handle != m_user.handle;
        m_user = *user;
        if (handleChanged)
            m_pane->setHandleDraft(user->handle);
        m_profile->followUser(*user);
    }
    followLinked();
    followActions();
    followError();
}

void AccountSignedInView::followHandleState()
{
    const ProfileFieldState state = m_pane->authentication().handleState();
    // Leaving early on an equal state avoids a needless fade of the status line and a repeated
    // announcement.
    if (state == m_lastHandleState)
        return;
    m_lastHandleState = state;
    m_profile->followHandleState(state);
    // Some states ask for the text to go back to the account's handle. Writing the pane's draft is
    // enough, since the field is bound to it.
    if (state.restoresDraft()) {
        if (const auto user = m_pane->authentication().state().user())
            m_pane->setHandleDraft(user->handle);
    }
    m_pane->announce(state);
}

// The label is refreshed on every call, but the announcement is made only when the message differs
// from the last one. A cleared error counts as a change too and is passed on as an empty optional.
void AccountSignedInView::followError()
{
    const std::optional<QString> message = m_pane->authentication().errorMessage();
    m_error->setVisible(message.has_value());
    m_error->setText(message.value_or(QString()));
    if (message == m_lastError)
        return;
    m_lastError = message;
    m_pane->announceError(message);
}

// MARK: Linked logins

QWidget *AccountSignedInView::buildLinkedSection()
{
    auto *section = new PaneElement(QAccessible::Grouping);
    section->setObjectName(QStringLiteral("accountLinkedProviders"));
    section->setAccessibleName(QStringLiteral("Linked accounts"));
    section->setCombinesChildren(false);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(AccountLayout::eyebrowGap);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *eyebrow = new SectionEyebrow(QStringLiteral("Linked accounts"));
    header->addSpacing(3);
    header->addWidget(eyebrow, 0, Qt::AlignVCenter);
    addStackSpacer(header, 12);
    header->addWidget(new InfoHint(QStringLiteral("Signing in with any service that uses your verified email links "
                                                  "it here automatically, so unlinking one lasts only until you "
                                                  "next sign in with it."),
                                   QStringLiteral("linkedAccountsHint")),
                      0, Qt::AlignVCenter);
    stack->addLayout(header);
    m_linkedCard = new GroupedCard;
    stack->addWidget(m_linkedCard);
    return section;
}

void AccountSignedInView::followLinked()
{
    const std::vector<AuthProvider> linked = m_pane->linkedProviders();
    const std::vector<AuthProvider> offered = m_pane->offeredProviders();
    // Also true when nothing is linked; the row flag below therefore adds the test that the row
    // itself is linked.
    const bool isLastLogin = linked.size() < 2;
    // One entry per row, holding everything that affects its look: the provider, whether it is
    // linked, whether it is offered, and whether its unlink button is disabled. Anything new that
    // providerRow() depends on has to be added here, or a change of it would not trigger a
    // rebuild. If a second login is linked, for example, the flag of the first row turns from true
    // to false, and its button is rebuilt as enabled.
    std::vector<std::tuple<AuthProvider, bool, bool, bool>> rows;
    for (const AuthProvider provider : m_pane->visibleLinkedProviderRows()) {
        const bool isLinked = std::find(linked.begin(), linked.end(), provider) != linked.end();
        const bool isOffered = std::find(offered.begin(), offered.end(), provider) != offered.end();
        rows.emplace_back(provider, isLinked, isOffered, isLinked && isLastLogin);
    }
    // Rebuilt only when a row would change, so a control that has the focus keeps it.
    if (rows == m_shownRows)
        return;
    m_shownRows = rows;
    m_linkedCard->clearContent();
    for (size_t index = 0; index < rows.size(); ++index) {
        m_linkedCard->addContent(providerRow(std::get<0>(rows[index]), std::get<1>(rows[index])));
        // Dividers go between rows only: three rows get two, and a single row gets none.
        if (index + 1 < rows.size())
            m_linkedCard->addContent(new CardDivider);
    }
}

// Makes one row with logo and name on the left and a control on the right. A linked provider gets
// the badge with its unlink button, one that is not linked but offered gets a Link button, and one
// that is neither gets no control.
QWidget *AccountSignedInView::providerRow(AuthProvider provider, bool isLinked)
{
    const QString name = title(provider);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("providerRow_") + rawValue(provider));
    row->setFixedHeight(AccountLayout::rowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(AccountLayout::rowLogoGap);
    layout->addWidget(new PaneImage(providerLogoAssetName(provider), AccountLayout::rowLogoSize), 0, Qt::AlignVCenter);
    layout->addWidget(new PaneText(name, kitFont(13, QFont::Medium), Role::textPrimary, Qt::AlignLeft, false), 0,
                      Qt::AlignVCenter);
    addStackSpacer(layout, 12);

    QPointer<AuthenticationCoordinator> coordinator(&m_pane->authentication());
    if (isLinked) {
        auto *badge = new LinkedBadge;
        auto *badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(10, 2, 2, 2);
        badgeLayout->setSpacing(8);
        badgeLayout->addWidget(new PaneText(QStringLiteral("Linked"), kitFont(12, QFont::Medium),
                                            Role::accentStatusText, Qt::AlignLeft, false),
                               0, Qt::AlignVCenter);
        badgeLayout->addWidget(new BadgeSeparator, 0, Qt::AlignVCenter);
        // Counted again here instead of being passed in. followLinked() calls this function in the
        // same pass in which it counted, so both arrive at the same answer.
        auto *unlink = new UnlinkButton(provider, m_pane->linkedProviders().size() < 2);
        QPointer<AccountPane> pane(m_pane);
        connect(unlink, &QAbstractButton::clicked, unlink, [pane, provider] {
            // Nothing is unlinked at this point: the click only records the provider on the pane
            // as pending.
            if (pane)
                pane->setPendingUnlink(provider);
        });
        badgeLayout->addWidget(unlink, 0, Qt::AlignVCenter);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    } else {
        const std::vector<AuthProvider> offered = m_pane->offeredProviders();
        if (std::find(offered.begin(), offered.end(), provider) != offered.end()) {
            auto *link = new SecondaryButton(QStringLiteral("Link"), QStringLiteral("link") + name, std::nullopt, true,
                                             [coordinator, provider] {
                                                 if (coordinator)
                                                     startAccountOperation(coordinator->link(provider));
                                             });
            link->setFont(kitFont(13, QFont::Medium));
            layout->addWidget(link, 0, Qt::AlignVCenter);
        }
    }
    return row;
}

// MARK: Devices

std::optional<QString> AccountSignedInView::devicesCaptionText(DeviceListState state)
{
    switch (state) {
    case DeviceListState::idle:
    case DeviceListState::loading:
        return QStringLiteral("Checking your device\u2026");
    case DeviceListState::loaded:
        return QStringLiteral("Your account is signed in on one computer at a time. ")
               + QStringLiteral("Logging in on another computer signs this one out.");
    case DeviceListState::unavailable:
        return std::nullopt;
    }
    return std::nullopt;
}

QWidget *AccountSignedInView::buildDevicesSection()
{
    auto *section = new QWidget;
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_devicesGroup = new SettingsGroup(QStringLiteral("Device"), QStringLiteral("accountDevices"), {});
    stack->addWidget(m_devicesGroup);
    m_devicesCaption = new PaneText(QString(), kitFont(12), Role::textTertiary, Qt::AlignLeft, true);
    m_devicesCaption->setObjectName(QStringLiteral("accountDevicesCaption"));
    m_devicesCaption->setContentsMargins(3, 0, 0, 0);
    stack->addWidget(m_devicesCaption);
    return section;
}

// A one-line message in the card, used for loading, empty and unavailable. The text serves as the
// accessible name too, so the row is read as a single item, whether or not it has a spinner.
QWidget *AccountSignedInView::statusRow(const QString &message, const QString &identifier, bool showsProgress)
{
    auto *row = new PaneElement(QAccessible::StaticText);
    row->setObjectName(identifier);
    row->setAccessibleName(message);
    row->setMinimumHeight(48);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    if (showsProgress)
        layout->addWidget(new PaneSpinner(16), 0, Qt::AlignVCenter);
    layout->addWidget(new PaneText(message, kitFont(12.5), Role::textSecondary, Qt::AlignLeft, true), 1,
                      Qt::AlignVCenter);
    addStackSpacer(layout, 0, 0);
    return row;
}

// Rebuilds the device card and its caption from the coordinator's state. The pair of state and
// list is compared with the one last shown, so calls that change nothing leave the rows alone.
void AccountSignedInView::followDevices()
{
    const AuthenticationCoordinator &coordinator = m_pane->authentication();
    const DeviceListState state = coordinator.devicesState();
    // The list counts only in the loaded state. In any other state an empty one stands in, so
    // devices left over from an earlier load are neither shown nor compared.
    const std::vector<LinkedDevice> devices =
        state == DeviceListState::loaded ? coordinator.devices() : std::vector<LinkedDevice>{};
    const auto shown = std::make_pair(state, devices);
    if (m_shownDevices == shown)
        return;
    m_shownDevices = shown;

    const std::optional<QString> caption = devicesCaptionText(state);
    m_devicesCaption->setVisible(caption.has_value());
    m_devicesCaption->setText(caption.value_or(QString()));

    GroupedCard *card = m_devicesGroup->card();
    card->clearContent();
    switch (state) {
    case DeviceListState::idle:
    case DeviceListState::loading:
        card->addContent(statusRow(QStringLiteral("Loading your devices\u2026"), QStringLiteral("accountDevicesLoading"),
                                   true));
        break;
    case DeviceListState::loaded: {
        // Loaded but empty is a proper result with its own message; the break leaves the switch
        // before the row loop.
        if (devices.empty()) {
            card->addContent(statusRow(QStringLiteral("No device is linked yet. This computer is linked the next "
                                                      "time you log in."),
                                       QStringLiteral("accountDevicesEmpty"), false));
            break;
        }
        // Read once, so every row measures its last use against the same moment. The lines are not
        // refreshed as time passes, only when the card is rebuilt.
        const QDateTime now = m_pane->clock().currentDateTime();
        for (const LinkedDevice &device : devices) {
            card->addContent(new DeviceRow(device, deviceUsageLine(device.lastSeenAt, device.osVersion, now),
                                           QStringLiteral("deviceRow_") + device.deviceID, std::nullopt, std::nullopt,
                                           true, false));
            // Puts a divider after every row except the last, which is recognised by its ID. This
            // relies on device IDs being unique within the list.
            if (device.deviceID != devices.back().deviceID)
                card->addContent(new CardDivider);
        }
        break;
    }
    case DeviceListState::unavailable: {
        card->addContent(statusRow(QStringLiteral("Devices are temporarily unavailable."),
                                   QStringLiteral("accountDevicesUnavailable"), false));
        card->addContent(new CardDivider);
        auto *retryRow = new QWidget;
        auto *layout = new QHBoxLayout(retryRow);
        layout->setContentsMargins(16, 12, 16, 12);
        QPointer<AuthenticationCoordinator> guarded(&m_pane->authentication());
        layout->addStretch(1);
        layout->addWidget(new SecondaryButton(QStringLiteral("Try again"), QStringLiteral("retryAccountDevices"),
                                              std::nullopt, true, [guarded] {
                                                  // The retry passes true where the load on showing
                                                  // passes false, because there the coordinator may
                                                  // skip what it already has.
                                                  if (guarded)
                                                      startAccountOperation(guarded->loadDevices(true));
                                              }));
        layout->addStretch(1);
        card->addContent(retryRow);
        break;
    }
    }
}

// MARK: Account actions

QWidget *AccountSignedInView::buildActions()
{
    auto *row = new QWidget;
    m_actions = new QHBoxLayout(row);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(12);
    QPointer<AuthenticationCoordinator> coordinator(&m_pane->authentication());
    QPointer<AccountPane> pane(m_pane);
    m_actions->addWidget(new SecondaryButton(QStringLiteral("Sign out"), QStringLiteral("accountSignOut"), std::nullopt,
                                             true,
                                             [coordinator] {
                                                 if (coordinator)
                                                     startAccountOperation(coordinator->signOut());
                                             }),
                         0, Qt::AlignVCenter);

    m_pickerBox = new QWidget;
    m_pickerBox->setFixedWidth(180);
    auto *picker = new QHBoxLayout(m_pickerBox);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(6);
    picker->addWidget(new PaneText(QStringLiteral("Verify with"), kitFont(13), Role::textPrimary, Qt::AlignLeft, false),
                      0, Qt::AlignVCenter);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("deleteVerificationProvider"));
    m_picker->setAccessibleName(QStringLiteral("Verify with"));
    picker->addWidget(m_picker, 1, Qt::AlignVCenter);
    // QComboBox emits activated only when the user picks an entry, not when setCurrentIndex() is
    // called. followActions() can therefore move the selection without the value being written
    // back to the pane.
    connect(m_picker, &QComboBox::activated, this, [this, pane](int index) {
        if (pane && index >= 0)
            pane->deleteProviderBinding().set(AuthProvider(m_picker->itemData(index).toInt()));
    });
    m_actions->addWidget(m_pickerBox, 0, Qt::AlignVCenter);

    m_delete = new DestructiveButton(QStringLiteral("Delete account"), QStringLiteral("deleteAccount"), true, [pane] {
        if (!pane)
            return;
        const std::vector<AuthProvider> providers = pane->deletionProviders();
        // With one provider the picker is hidden and the user may never have chosen, so the first
        // one is taken as the default. An earlier choice is kept. This comes before the
        // confirmation is requested, so that a provider is already set by then.
        if (!pane->selectedDeleteProvider() && !providers.empty())
            pane->setSelectedDeleteProvider(providers.front());
        // Only asks the pane for a confirmation; the deletion is not started from this button.
        pane->setConfirmDelete(true);
    });
    m_actions->addWidget(m_delete, 0, Qt::AlignVCenter);
    m_retryDeletion = new SecondaryButton(QStringLiteral("Retry account deletion"),
                                          QStringLiteral("retryAccountDeletion"), std::nullopt, true, [coordinator] {
                                              if (coordinator)
                                                  startAccountOperation(coordinator->retryAccountDeletion());
                                          });
    m_actions->addWidget(m_retryDeletion, 0, Qt::AlignVCenter);
    m_actions->addStretch(1);
    return row;
}

// Brings the picker, the delete button and the retry button in line with the pane and the
// coordinator. The picker appears from two providers on, since one leaves nothing to choose, and
// with none the delete button is disabled.
void AccountSignedInView::followActions()
{
    const std::vector<AuthProvider> providers = m_pane->deletionProviders();
    const bool picks = providers.size() >= 2;
    m_pickerBox->setVisible(picks);
    // Items change only when the list does, so an open pop-up is left alone.
    std::vector<AuthProvider> items;
    // Reads the present entries back from the picker, so no separate copy of the list has to be
    // kept. The comparison includes the order, so the same providers in another order also refill
    // it.
    for (int index = 0; index < m_picker->count(); ++index)
        items.push_back(AuthProvider(m_picker->itemData(index).toInt()));
    if (items != providers) {
        m_picker->clear();
        for (const AuthProvider provider : providers)
            m_picker->addItem(title(provider), int(provider));
    }
    // Selects the entry the pane names. With two providers and the second one chosen, a refill
    // leaves the index at 0 and this moves it to 1. findData() returns -1 for a provider that is
    // not in the list, and the current entry then stays.
    const int selected = m_picker->findData(int(m_pane->deleteProviderBinding().get()));
    if (selected >= 0 && selected != m_picker->currentIndex())
        m_picker->setCurrentIndex(selected);
    m_delete->setEnabled(!providers.empty());
    m_retryDeletion->setVisible(m_pane->authentication().deletionRetryAvailable());
}

} // namespace scryline
