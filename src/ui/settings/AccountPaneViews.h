#pragma once

// The state views of the Account pane. Private to the pane and its tests.

#include "ui/settings/AccountPane.h"
#include "ui/settings/AccountPaneParts.h"

#include "base/Cancellation.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QShortcut;
class QVBoxLayout;
class QVariantAnimation;

namespace scryline {

class ContentFadeStack;
class GroupedCard;
class InlineEditField;
class KitButton;
class SecondaryButton;
class DestructiveButton;
class PrimaryButton;
class TextButton;
class SettingsGroup;

// Starts a coordinator operation whose outcome comes back through the
// coordinator's properties; the caller keeps no handle to it.
void startAccountOperation(QCoro::Task<void> &&task);

// "Restoring your session…", "Signing out securely…", "Waiting for GitHub…". While
// a login is on its way to the browser or waits there, "Cancel" under it (and Escape
// in the window) gives it up, as closing the browser's sign-in would if the browser
// could tell. Once the browser has answered, neither is offered.
class AccountProgressView final : public AccountStateView {
    Q_OBJECT
public:
    AccountProgressView(AccountPane *pane, const AuthenticationState &state, QWidget *parent = nullptr);
    void follow(const AuthenticationState &state) override;
    static QString textFor(const AuthenticationState &state);
    PaneText *label() const { return m_text; }
    // The element that reads the waiting text.
    QWidget *element() const { return m_element; }
    // The login's "Cancel"; null while the login can no longer be given up, and in the
    // other progress views.
    SecondaryButton *cancelButton() const { return m_cancel; }

private:
    void cancelLogin();
    void followCancellable();

    PaneElement *m_element;
    PaneText *m_text;
    // Set in the login's view only.
    QPointer<AuthenticationCoordinator> m_coordinator;
    QVBoxLayout *m_outer = nullptr;
    // Where Cancel stands in m_outer when it shows: under the waiting text's spacing.
    int m_cancelSlot = 0;
    QShortcut *m_escape = nullptr;
    SecondaryButton *m_cancel = nullptr;
};

class AccountRestoreFailedView final : public AccountStateView {
    Q_OBJECT
public:
    AccountRestoreFailedView(AccountPane *pane, const QString &message, QWidget *parent = nullptr);
    void follow(const AuthenticationState &state) override;
    PaneText *message() const { return m_message; }

private:
    PaneText *m_message;
};

// A provider's tile: its logo over its name, with hover and press feedback.
class ProviderTile final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Phase { idle, hovered, pressed };

    ProviderTile(AuthProvider provider, QWidget *parent = nullptr);

    AuthProvider provider() const { return m_provider; }
    Phase phase() const;
    // The drawn scale and opacity now, and those the phase aims at.
    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }
    double targetScale() const;
    double targetOpacity() const;
    QVariantAnimation *feedback() const { return m_feedback; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void animateToPhase();

    AuthProvider m_provider;
    bool m_hovering = false;
    double m_scale = 1;
    double m_opacity = 1;
    QVariantAnimation *m_feedback;
};

class AccountSignedOutView final : public AccountStateView {
    Q_OBJECT
public:
    AccountSignedOutView(AccountPane *pane, const AuthenticationState &state, QWidget *parent = nullptr);
    void follow(const AuthenticationState &state) override;

    // The caption under the block; null while there is no message.
    PaneText *errorCaption() const { return m_error; }
    QWidget *availabilityBlock() const { return m_block; }

private:
    void followAvailability();
    void setError(const std::optional<QString> &message);

    AccountPane *m_pane;
    QWidget *m_block;
    QVBoxLayout *m_blockLayout;
    QWidget *m_blockContent = nullptr;
    std::optional<ProviderAvailability> m_shownAvailability;
    QVBoxLayout *m_layout;
    PaneText *m_error = nullptr;
};

class AccountTakeoverView final : public AccountStateView {
    Q_OBJECT
public:
    AccountTakeoverView(AccountPane *pane, const DeviceTakeoverContext &context, QWidget *parent = nullptr);
    void follow(const AuthenticationState &state) override;

    PaneText *explanation() const { return m_explanation; }
    PaneText *errorCaption() const { return m_error; }
    KitButton *confirmButton() const { return m_confirm; }
    KitButton *cancelButton() const { return m_cancel; }
    QWidget *progress() const { return m_progress; }

private:
    void build(const DeviceTakeoverContext &context);
    void followInFlight();
    void followError(bool announce);

    AccountPane *m_pane;
    QVBoxLayout *m_layout;
    PaneText *m_explanation = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_deviceRow = nullptr;
    KitButton *m_confirm = nullptr;
    KitButton *m_cancel = nullptr;
    QWidget *m_progress = nullptr;
    PaneText *m_error = nullptr;
    std::optional<QString> m_lastError;
    std::optional<TakeoverDevice> m_shownDevice;
};

// The profile card: avatar, handle field with its status, name and address.
class AccountProfileCard final : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    AccountProfileCard(AccountPane *pane, const UserSummary &user, QWidget *parent = nullptr);
    void followUser(const UserSummary &user);
    // The status line of a new handle state: the line shown so far fades out while
    // the new one fades in over it.
    void followHandleState(const ProfileFieldState &state);

    InlineEditField *handleField() const { return m_field; }
    // The status element a screen reader reads ("accountHandleStatus").
    QWidget *status() const { return m_status; }
    // The line of the current state, and the lines of earlier states still fading
    // out (oldest first).
    QWidget *statusLine() const { return m_statusLine; }
    QList<QWidget *> fadingStatusLines() const;
    PaneText *statusText() const { return m_statusText; }
    QString avatarLetters() const;
    PaneText *displayName() const { return m_name; }
    PaneText *verifiedEmail() const { return m_email; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showHandleState(const ProfileFieldState &state, bool animated);

    AccountPane *m_pane;
    QVBoxLayout *m_column;
    QWidget *m_avatar;
    InlineEditField *m_field;
    PaneElement *m_status;
    ContentFadeStack *m_statusLines;
    QWidget *m_statusLine = nullptr;
    PaneText *m_statusText = nullptr;
    PaneText *m_name;
    PaneText *m_email = nullptr;
};

class AccountSignedInView final : public AccountStateView {
    Q_OBJECT
public:
    AccountSignedInView(AccountPane *pane, const UserSummary &user, QWidget *parent = nullptr);
    ~AccountSignedInView() override;
    void follow(const AuthenticationState &state) override;

    AccountProfileCard *profileCard() const { return m_profile; }
    QWidget *linkedSection() const { return m_linkedSection; }
    GroupedCard *linkedCard() const { return m_linkedCard; }
    QWidget *devicesSection() const { return m_devicesSection; }
    SettingsGroup *devicesGroup() const { return m_devicesGroup; }
    PaneText *devicesCaption() const { return m_devicesCaption; }
    QComboBox *verifyPicker() const { return m_picker; }
    KitButton *deleteButton() const { return m_delete; }
    KitButton *retryDeletionButton() const { return m_retryDeletion; }
    PaneText *errorCaption() const { return m_error; }

    // The devices section's caption for a list state; none while unavailable.
    static std::optional<QString> devicesCaptionText(DeviceListState state);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildLinkedSection();
    QWidget *buildDevicesSection();
    QWidget *buildActions();
    void followLinked();
    void followDevices();
    void followActions();
    void followHandleState();
    void followError();
    QWidget *providerRow(AuthProvider provider, bool isLinked);
    QWidget *statusRow(const QString &message, const QString &identifier, bool showsProgress);

    AccountPane *m_pane;
    UserSummary m_user;
    ProfileFieldState m_lastHandleState;
    std::optional<QString> m_lastError;
    // The loads started when the view came on screen: devices, then the handle filter.
    OnScreenTask m_appearanceTask;

    QVBoxLayout *m_layout;
    AccountProfileCard *m_profile;
    QWidget *m_linkedSection;
    GroupedCard *m_linkedCard;
    std::vector<std::tuple<AuthProvider, bool, bool, bool>> m_shownRows;
    QWidget *m_devicesSection;
    SettingsGroup *m_devicesGroup;
    QWidget *m_devicesContent = nullptr;
    std::optional<std::pair<DeviceListState, std::vector<LinkedDevice>>> m_shownDevices;
    PaneText *m_devicesCaption;
    QHBoxLayout *m_actions;
    QWidget *m_pickerBox = nullptr;
    QComboBox *m_picker = nullptr;
    KitButton *m_delete = nullptr;
    KitButton *m_retryDeletion = nullptr;
    PaneText *m_error = nullptr;
};

} // namespace scryline
