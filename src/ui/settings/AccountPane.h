#pragma once

#include "account/AuthenticationCoordinator.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "ui/kit/Binding.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include <QMessageBox>
class QVBoxLayout;

namespace scryline {

class Announcer;
class AccountStateView;

// The loads a view starts when it comes on screen, for as long as it stays there:
// its owner stops them when it leaves the screen and in its destructor (not later,
// while its members go: a stopped load may still publish).
class OnScreenTask {
public:
    // A token for a new run; the run before it is cancelled.
    CancelToken restart()
    {
        stop();
        m_token = CancelToken();
        return *m_token;
    }
    void stop()
    {
        if (m_token)
            std::exchange(m_token, std::nullopt)->cancel();
    }
    bool running() const { return m_token.has_value(); }

private:
    std::optional<CancelToken> m_token;
};

// The pane's shared sizes and timings.
struct AccountLayout {
    AccountLayout() = delete;
    static constexpr int sectionGap = 26;
    static constexpr int eyebrowGap = 9;
    static constexpr int tileSize = 40;
    static constexpr int tileHitTarget = 44;
    static constexpr int tileRowSpacing = 20;
    static constexpr int tileCaptionGap = 8;
    static constexpr double tileCaptionSize = 12;
    static constexpr int rowLogoSize = 26;
    static constexpr int rowLogoGap = 12;
    static constexpr int rowHeight = 52;
    static constexpr int unlinkHitTarget = 24;
    static constexpr double tileFeedbackDuration = 0.18;
    static constexpr double tileHoverOpacity = 0.86;
    static constexpr double tilePressedOpacity = 0.7;
    static constexpr double tileHoverScale = 1.04;
    static constexpr double tilePressedScale = 0.96;
    static constexpr int fieldChromeInset = 6;
    static constexpr int fieldChromeVerticalInset = 3;
    static constexpr double fieldHoverCornerRadius = 6;
    static constexpr double fieldFocusCornerRadius = 8;
    static constexpr double statusFadeDuration = 0.18;
};

// The Account tab: the user's whole view of the account session that the
// authentication coordinator holds. It shows one view for the coordinator's state
// (progress, restore failed, signed out, signed in, takeover) and swaps it only when
// the state's case changes; within one case the view follows the coordinator in
// place, so focus and hover survive a reload. Every account operation is a call on
// the coordinator, and every outcome comes back through its published properties.
//
// The pane's view state (the two confirmations, the handle draft and its focus)
// lives as long as the pane; the host builds a new pane each time the tab is shown.
class AccountPane final : public QWidget {
    Q_OBJECT
public:
    AccountPane(AuthenticationCoordinator &authentication, Announcer &announcer, Clock &clock = Clock::system(),
                QWidget *parent = nullptr);
    ~AccountPane() override;

    AuthenticationCoordinator &authentication() const { return *m_authentication; }
    Announcer &announcer() const { return m_announcer; }
    Clock &clock() const { return m_clock; }

    // The state view shown now.
    AccountStateView *stateView() const { return m_view; }
    AuthenticationState::Case shownCase() const { return m_shownCase; }

    // --- View state --------------------------------------------------------------
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool value);
    const std::optional<AuthProvider> &selectedDeleteProvider() const { return m_selectedDeleteProvider; }
    void setSelectedDeleteProvider(std::optional<AuthProvider> provider);
    const std::optional<AuthProvider> &pendingUnlink() const { return m_pendingUnlink; }
    void setPendingUnlink(std::optional<AuthProvider> provider);
    const QString &handleDraft() const { return m_handleDraft; }
    void setHandleDraft(const QString &draft);
    bool handleFocused() const { return m_handleFocused; }
    void setHandleFocused(bool focused);

    Binding<QString> handleDraftBinding();
    Binding<bool> handleFocusedBinding();

    // --- Derived from the coordinator ---------------------------------------------
    // The signed-in user's linked logins; empty in any other state.
    std::vector<AuthProvider> linkedProviders() const;
    std::vector<AuthProvider> offeredProviders() const;
    std::vector<AuthProvider> visibleLinkedProviderRows() const;
    std::vector<AuthProvider> deletionProviders() const;
    std::optional<AuthProvider> deletionProvider() const;
    // The "Verify with" picker's selection: the deletion provider, or Google when
    // there is none; writing picks it.
    Binding<AuthProvider> deleteProviderBinding();
    // Whether the unlink confirmation shows; writing false clears the pending login.
    Binding<bool> unlinkConfirmationBinding();

    // The two confirmations while they are shown; null otherwise.
    QMessageBox *deletionDialog() const { return m_deletionDialog; }
    QMessageBox *unlinkDialog() const { return m_unlinkDialog; }

    // Spoken without moving focus: handle states at medium priority, account errors
    // at high priority. Nothing for a state without announcement or an empty text.
    void announce(const ProfileFieldState &state);
    void announceError(const std::optional<QString> &message);

signals:
    void confirmDeleteChanged();
    void selectedDeleteProviderChanged();
    void pendingUnlinkChanged();
    void handleDraftChanged();
    void handleFocusedChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followState();
    void followDialogs();
    void showDeletionDialog();
    void refreshDeletionDialog();
    void showUnlinkDialog();

    AuthenticationCoordinator *m_authentication;
    Announcer &m_announcer;
    Clock &m_clock;
    QVBoxLayout *m_layout;
    AccountStateView *m_view = nullptr;
    AuthenticationState::Case m_shownCase = AuthenticationState::Case::restoring;
    // The provider load started when the pane came on screen.
    OnScreenTask m_appearanceTask;

    bool m_confirmDelete = false;
    std::optional<AuthProvider> m_selectedDeleteProvider;
    std::optional<AuthProvider> m_pendingUnlink;
    QString m_handleDraft;
    bool m_handleFocused = false;

    QPointer<QMessageBox> m_deletionDialog;
    std::optional<AuthProvider> m_deletionDialogProvider;
    QPointer<QMessageBox> m_unlinkDialog;
};

// One view of the pane for one case of the account state; it follows later states
// of the same case in place.
class AccountStateView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void follow(const AuthenticationState &state) = 0;
};

} // namespace scryline
