/*
 * Asks the user to confirm moving the sign-in to this computer and shows the device that would be
 * signed out. The constructor lays out the fixed parts, then build() fills in the device, and
 * followInFlight() and followError() bring the buttons, spinner and error line up to date. Later
 * changes come by two paths: follow() brings a new device or error, while the coordinator's signal
 * reports a takeover starting or ending. The buttons only call the coordinator; the view changes
 * when its state comes back.
 */
#include "ui/settings/AccountPaneViews.h"

#include "ui/kit/DeviceRows.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/SettingsComponents.h"
#include "ui/settings/AccountPaneFormatting.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace scryline {

using Role = ScrylineTheme::Role;

namespace {
constexpr int kTakeoverColumn = 520;
}

AccountTakeoverView::AccountTakeoverView(AccountPane *pane, const DeviceTakeoverContext &context, QWidget *parent)
    : AccountStateView(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("accountDeviceTakeover"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 24, 0, 0);
    m_layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(10);
    auto *mark = new ScrylineMark;
    mark->setFixedSize(40, 40);
    header->addWidget(mark, 0, Qt::AlignLeft);
    header->addWidget(new PaneText(QStringLiteral("Move Scryline to this computer?"), kitFont(22, QFont::DemiBold),
                                   Role::textPrimary, Qt::AlignLeft, false));
    m_explanation = new PaneText(QString(), kitFont(13), Role::textSecondary, Qt::AlignLeft, true, kTakeoverColumn);
    m_explanation->setObjectName(QStringLiteral("takeoverExplanation"));
    header->addWidget(m_explanation);
    m_layout->addLayout(header);

    auto *card = new GroupedCard;
    card->setMaximumWidth(kTakeoverColumn);
    m_cardLayout = card->contentLayout();
    m_layout->addWidget(card);

    auto *consequence = new PaneText(QStringLiteral("Your settings follow you to this computer. Scryline will also add "
                                                    "itself to Startup Applications on this computer."),
                                     kitFont(12), Role::textTertiary, Qt::AlignLeft, true, kTakeoverColumn);
    consequence->setObjectName(QStringLiteral("takeoverConsequence"));
    m_layout->addWidget(consequence);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The click handlers hold a guarded pointer instead of the reference, so a click after the
    // coordinator is destroyed does nothing.
    QPointer<AuthenticationCoordinator> coordinator(&pane->authentication());
    m_confirm = new PrimaryButton(QStringLiteral("Continue"), QStringLiteral("takeoverConfirm"), true, [coordinator] {
        if (coordinator)
            startAccountOperation(coordinator->confirmTakeover());
    });
    m_cancel = new TextButton(QStringLiteral("Cancel"), QStringLiteral("takeoverCancel"), true, true, [coordinator] {
        if (coordinator)
            coordinator->cancelTakeover();
    });
    m_progress = new PaneSpinner(16);
    m_progress->setObjectName(QStringLiteral("takeoverProgress"));
    buttons->addWidget(m_confirm, 0, Qt::AlignVCenter);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(m_progress, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    m_layout->addLayout(buttons);

    m_error = new PaneText(QString(), kitFont(KitTextStyle::caption), Role::destructiveText, Qt::AlignLeft, true, kTakeoverColumn);
    m_error->setObjectName(QStringLiteral("takeoverError"));
    m_layout->addWidget(m_error);
    m_layout->addStretch(1);

    // These calls come last because they write into the explanation, card, buttons and error line
    // created above.
    build(context);
    followInFlight();
    // Records the message present on entry without speaking it. If follow() then finds the same
    // text, it stays silent; a different text is announced.
    followError(false);
    connect(&pane->authentication(), &AuthenticationCoordinator::takeoverInFlightChanged, this,
            &AccountTakeoverView::followInFlight);
}

void AccountTakeoverView::build(const DeviceTakeoverContext &context)
{
    const TakeoverDevice &device = context.currentDevice;
    // The first call finds no shown device and always builds. Later calls with an equal device
    // keep the existing row, so its usage line is worked out again only when the device changes.
    if (m_shownDevice == device)
        return;
    m_shownDevice = device;
    // The name is the other computer's own: inserted as it is.
    m_explanation->setText(QStringLiteral("Scryline is signed in on ") + device.name
                           + QStringLiteral(". Continue here and that computer will be signed out."));
    // The old row goes before the new one is added, so the card holds one device row at a time. On
    // the first build the pointer is null and the delete does nothing.
    delete m_deviceRow;
    m_deviceRow = new TakeoverDeviceRow(
        device, deviceUsageLine(device.lastSeenAt, device.osVersion, m_pane->clock().currentDateTime()));
    m_cardLayout->addWidget(m_deviceRow);
}

void AccountTakeoverView::follow(const AuthenticationState &state)
{
    // A state without a takeover context leaves the last device on show, but the error is still
    // followed.
    if (const auto context = state.takeoverContext())
        build(*context);
    followError(true);
}

void AccountTakeoverView::followInFlight()
{
    const bool inFlight = m_pane->authentication().takeoverInFlight();
    // Both buttons are off while a takeover runs, so it can be neither started twice nor cancelled
    // from here.
    m_confirm->setEnabled(!inFlight);
    m_cancel->setEnabled(!inFlight);
    m_progress->setVisible(inFlight);
}

void AccountTakeoverView::followError(bool announce)
{
    const std::optional<QString> message = m_pane->authentication().errorMessage();
    m_error->setVisible(message.has_value());
    m_error->setText(message.value_or(QString()));
    // A message present on entry is shown but only later changes are spoken.
    if (announce && message != m_lastError)
        m_pane->announceError(message);
    // Updated even when nothing was announced, since the next call compares against it.
    m_lastError = message;
}

} // namespace scryline
