/*
 * Shows the account's authentication state as one child view at a time and runs the two
 * confirmations that go with it, deleting the account and unlinking a login. The coordinator's
 * signals lead to followState(), which updates the present view or replaces it when the kind of
 * state changes. View state such as the handle draft lives in the pane, and each setter stores the
 * value before emitting its change signal. The dialogs hang on that state: setting the delete flag
 * or a pending unlink opens a box, clearing it closes the box, and a finished box clears it in
 * turn.
 */
#include "ui/settings/AccountPane.h"

#include "overlay/Announcer.h"
#include "ui/settings/AccountPaneFormatting.h"
#include "ui/settings/AccountPaneViews.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace scryline {

namespace {

// A confirmation in plain text whose Return and Escape both mean Cancel: the
// destructive button needs a click (or Space once it has the focus).
QMessageBox *makeConfirmation(QWidget *parent, const QString &cancelIdentifier)
{
    auto *box = new QMessageBox(parent);
    // The box frees itself once it is closed, so callers open it and never delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Scryline"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(cancelIdentifier);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

void setMessage(QMessageBox *box, const std::optional<QString> &message)
{
    // The text goes in before the label is looked up, because the box creates that label only when
    // it is given an informative text. No message clears the text.
    box->setInformativeText(message.value_or(QString()));
    // The informative text would otherwise be guessed to be markup.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

// Finds the button by its role, not by a stored pointer, so the answer stays right when the button
// is replaced. Null means that the box offers only Cancel.
QPushButton *destructiveButton(QMessageBox *box)
{
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

QPushButton *addDestructive(QMessageBox *box, const QString &title, const QString &identifier)
{
    QPushButton *button = box->addButton(title, QMessageBox::DestructiveRole);
    button->setObjectName(identifier);
    // Return stays with Cancel even when this button has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

// Starts a task that nobody awaits. The caller's handle is moved into a local that ends with this
// function, so callers learn of the outcome only through the coordinator's signals.
void startAccountOperation(QCoro::Task<void> &&task)
{
    // QCoro keeps an unfinished task running when its handle goes away.
    QCoro::Task<void> running = std::move(task);
    Q_UNUSED(running);
}

AccountPane::AccountPane(AuthenticationCoordinator &authentication, Announcer &announcer, Clock &clock,
                         QWidget *parent)
    : QWidget(parent), m_authentication(&authentication), m_announcer(announcer), m_clock(clock)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Slots run in the order they were connected: on a state change the view is followed first,
    // and an open deletion dialog is refreshed after it by the second connection to the same
    // signal.
    connect(m_authentication, &AuthenticationCoordinator::stateChanged, this, &AccountPane::followState);
    connect(m_authentication, &AuthenticationCoordinator::errorMessageChanged, this, [this] {
        if (m_view)
            m_view->follow(m_authentication->state());
    });
    // The offered providers decide what the view shows and also which provider the deletion dialog
    // names, so both are brought up to date.
    connect(m_authentication, &AuthenticationCoordinator::providerAvailabilityChanged, this, [this] {
        if (m_view)
            m_view->follow(m_authentication->state());
        followDialogs();
    });
    connect(m_authentication, &AuthenticationCoordinator::stateChanged, this, &AccountPane::followDialogs);
    // Flag and dialog drive each other. Closing the box emits finished, which calls
    // setConfirmDelete(false) again; the setter ignores an unchanged value, and that ends the
    // loop.
    connect(this, &AccountPane::confirmDeleteChanged, this, [this] {
        if (m_confirmDelete && !m_deletionDialog)
            showDeletionDialog();
        else if (!m_confirmDelete && m_deletionDialog)
            m_deletionDialog->close();
    });
    connect(this, &AccountPane::selectedDeleteProviderChanged, this, &AccountPane::followDialogs);
    connect(this, &AccountPane::pendingUnlinkChanged, this, [this] {
        if (m_pendingUnlink && !m_unlinkDialog)
            showUnlinkDialog();
        else if (!m_pendingUnlink && m_unlinkDialog)
            m_unlinkDialog->close();
    });

    // There is no view yet, so this first call builds one for whatever state the coordinator is in
    // already.
    followState();
}

// Stops the load tied to the pane being on screen, then cuts the dialogs' connections to the pane.
// The boxes are destroyed afterwards with the other children, in the QWidget destructor, when the
// members their handlers use are already gone.
AccountPane::~AccountPane()
{
    m_appearanceTask.stop();
    // The dialogs are children; closing them first keeps their handlers from
    // writing into a pane that is going away.
    if (m_deletionDialog)
        m_deletionDialog->disconnect(this);
    if (m_unlinkDialog)
        m_unlinkDialog->disconnect(this);
}

void AccountPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. The load is not restarted for it, just as hideEvent() does not stop it for a
    // spontaneous hide.
    if (event->spontaneous())
        return;
    // Each time the pane comes on screen, whatever the state, for as long as it stays
    // there: the coordinator fetches only while the list is not known yet, and a load
    // the pane's leaving stopped is fetched again when it comes back. "Retry" and
    // "Check again" start loads of their own, which run to their end.
    startAccountOperation(m_authentication->loadProviders(false, m_appearanceTask.restart()));
}

void AccountPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_appearanceTask.stop();
}

// MARK: State to view

void AccountPane::followState()
{
    const AuthenticationState state = m_authentication->state();
    // The same case keeps its view and the widgets in it. The comparison is by case, not by view
    // class: going from failed to signedOut builds a new AccountSignedOutView, although both cases
    // use that class.
    if (m_view && state.kind() == m_shownCase) {
        m_view->follow(state);
        return;
    }
    AccountStateView *old = m_view;
    // Read before m_shownCase is overwritten below, as it asks about the case being left.
    const bool wasSignedIn = old && m_shownCase == AuthenticationState::Case::signedIn;
    // The keyboard focus was in the pane (a tile pressed with Space): the new view's
    // own control takes it over, when it has one.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_shownCase = state.kind();

    using Case = AuthenticationState::Case;
    switch (state.kind()) {
    case Case::restoreFailed:
        m_view = new AccountRestoreFailedView(this, state.failureMessage().value_or(QString()));
        break;
    case Case::signedIn:
        m_view = new AccountSignedInView(this, *state.user());
        // The user is dereferenced without a check, so a signedIn state has to carry one;
        // deviceTakeover needs its context in the same way.
        break;
    case Case::deviceTakeover:
        m_view = new AccountTakeoverView(this, *state.takeoverContext());
        break;
    case Case::failed:
    case Case::signedOut:
        m_view = new AccountSignedOutView(this, state);
        break;
    case Case::authorizing:
    case Case::restoring:
    case Case::signingOut:
    case Case::refreshing:
        m_view = new AccountProgressView(this, state);
        break;
    }
    if (old) {
        // The old view hears nothing more: its reactions belong to the case it showed.
        QList<QObject *> listeners = old->findChildren<QObject *>();
        // findChildren() returns descendants only, so the view itself is added. The disconnecting
        // matters because deleteLater() keeps the old view alive until control is back in the
        // event loop, and until then signals of the coordinator or the pane would still reach it.
        listeners.append(old);
        for (QObject *listener : listeners) {
            disconnect(m_authentication, nullptr, listener, nullptr);
            disconnect(this, nullptr, listener, nullptr);
        }
        m_layout->removeWidget(old);
        old->hide();
        // Deferred, since the state change may have been set off by a control inside this very
        // view, whose handler is still running.
        old->deleteLater();
    }
    m_layout->addWidget(m_view);
    // A child added to a pane already on screen is not shown at once, so the view is shown first
    // for the focus to land now. Whether the pane had the focus was noted earlier, because hiding
    // the old view moves it away.
    if (hadFocus && m_view->focusProxy()) {
        m_view->show();
        m_view->setFocus(Qt::OtherFocusReason);
    }
    // The account is no longer signed in: the handle draft goes with it.
    if (wasSignedIn)
        setHandleDraft(QString());
}

// MARK: View state

void AccountPane::setConfirmDelete(bool value)
{
    // An unchanged value emits nothing. The setters below keep the same rule, which stops bindings
    // and dialogs from notifying each other without end.
    if (value == m_confirmDelete)
        return;
    m_confirmDelete = value;
    emit confirmDeleteChanged();
}

void AccountPane::setSelectedDeleteProvider(std::optional<AuthProvider> provider)
{
    if (provider == m_selectedDeleteProvider)
        return;
    m_selectedDeleteProvider = provider;
    emit selectedDeleteProviderChanged();
}

void AccountPane::setPendingUnlink(std::optional<AuthProvider> provider)
{
    if (provider == m_pendingUnlink)
        return;
    m_pendingUnlink = provider;
    emit pendingUnlinkChanged();
}

void AccountPane::setHandleDraft(const QString &draft)
{
    if (draft == m_handleDraft)
        return;
    m_handleDraft = draft;
    emit handleDraftChanged();
}

void AccountPane::setHandleFocused(bool focused)
{
    if (focused == m_handleFocused)
        return;
    m_handleFocused = focused;
    emit handleFocusedChanged();
}

// The closures hold a guarded pointer, so a binding that outlives the pane reads an empty draft
// and ignores writes. Writes go through the setter and so notify only on a real change.
Binding<QString> AccountPane::handleDraftBinding()
{
    QPointer<AccountPane> self(this);
    return Binding<QString>([self] { return self ? self->m_handleDraft : QString(); },
                            [self](const QString &value) {
                                if (self)
                                    self->setHandleDraft(value);
                            })
        .notifiedBy(this, &AccountPane::handleDraftChanged);
}

Binding<bool> AccountPane::handleFocusedBinding()
{
    QPointer<AccountPane> self(this);
    return Binding<bool>([self] { return self && self->m_handleFocused; },
                         [self](const bool &value) {
                             if (self)
                                 self->setHandleFocused(value);
                         })
        .notifiedBy(this, &AccountPane::handleFocusedChanged);
}

// MARK: Derived

std::vector<AuthProvider> AccountPane::linkedProviders() const
{
    // A state without a user gives an empty list, which the derived lists below take as their
    // input.
    const auto user = m_authentication->state().user();
    return user ? user->linkedProviders : std::vector<AuthProvider>{};
}

std::vector<AuthProvider> AccountPane::offeredProviders() const
{
    return m_authentication->providerAvailability().providers();
}

std::vector<AuthProvider> AccountPane::visibleLinkedProviderRows() const
{
    // The qualification is needed: inside the class the member of the same name hides the free
    // function. The two methods below do the same.
    return scryline::visibleLinkedProviderRows(linkedProviders(), offeredProviders());
}

std::vector<AuthProvider> AccountPane::deletionProviders() const
{
    return scryline::deletionProviders(linkedProviders(), offeredProviders());
}

std::optional<AuthProvider> AccountPane::deletionProvider() const
{
    return scryline::deletionProvider(m_selectedDeleteProvider, deletionProviders());
}

Binding<AuthProvider> AccountPane::deleteProviderBinding()
{
    QPointer<AccountPane> self(this);
    return Binding<AuthProvider>(
               [self] {
                   // The binding must yield some provider, so google stands in when there is none.
                   // Whether deletion is possible has to be asked of deletionProvider(), which can
                   // be empty.
                   return self ? self->deletionProvider().value_or(AuthProvider::google) : AuthProvider::google;
               },
               [self](const AuthProvider &provider) {
                   if (self)
                       self->setSelectedDeleteProvider(provider);
               })
        .notifiedBy(this, &AccountPane::selectedDeleteProviderChanged);
}

Binding<bool> AccountPane::unlinkConfirmationBinding()
{
    QPointer<AccountPane> self(this);
    return Binding<bool>([self] { return self && self->m_pendingUnlink.has_value(); },
                         [self](const bool &shown) {
                             // Only hiding is acted on. Writing true does nothing, since it could
                             // not say which login to unlink; setPendingUnlink() does that.
                             if (self && !shown)
                                 self->setPendingUnlink(std::nullopt);
                         })
        .notifiedBy(this, &AccountPane::pendingUnlinkChanged);
}

// MARK: Announcements

void AccountPane::announce(const ProfileFieldState &state)
{
    if (const auto text = state.announcement())
        m_announcer.announce(*text, AnnouncementPriority::medium);
}

void AccountPane::announceError(const std::optional<QString> &message)
{
    // A missing or empty message stays silent. Errors are announced at high priority, field states
    // above at medium.
    if (message && !message->isEmpty())
        m_announcer.announce(*message, AnnouncementPriority::high);
}

// MARK: Dialogs

void AccountPane::followDialogs()
{
    // Only the deletion dialog follows changes while open; the unlink dialog keeps the provider it
    // was opened for.
    if (m_deletionDialog)
        refreshDeletionDialog();
}

void AccountPane::showDeletionDialog()
{
    QMessageBox *box = makeConfirmation(this, QStringLiteral("deleteAccountCancel"));
    box->setText(QStringLiteral("Verify your linked account"));
    m_deletionDialog = box;
    // Forgets the provider of an earlier dialog. Otherwise the refresh would compare the new box
    // with it. The box is stored first because the refresh reads it from the member.
    m_deletionDialogProvider.reset();
    refreshDeletionDialog();
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton *button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole || !m_deletionDialogProvider)
            return;
        // The provider the dialog named when the click came.
        startAccountOperation(m_authentication->deleteAccount(*m_deletionDialogProvider));
    });
    connect(box, &QMessageBox::finished, this, [this] { setConfirmDelete(false); });
    box->open();
}

void AccountPane::refreshDeletionDialog()
{
    QMessageBox *box = m_deletionDialog;
    if (!box)
        return;
    const std::optional<AuthProvider> provider = deletionProvider();
    // Nothing to do when the provider is the same and the button's presence agrees with it. A new
    // box with a provider has a stored value of none, so it differs and is filled; a new box
    // without one matches on both counts and keeps Cancel alone.
    if (provider == m_deletionDialogProvider && provider.has_value() == (destructiveButton(box) != nullptr))
        return;
    m_deletionDialogProvider = provider;
    if (QPushButton *old = destructiveButton(box)) {
        // removeButton() takes the button out without deleting it. It goes before the new one is
        // added, so that destructiveButton() finds a single match.
        box->removeButton(old);
        old->deleteLater();
    }
    if (!provider) {
        setMessage(box, std::nullopt);
        return;
    }
    const QString name = title(*provider);
    addDestructive(box, QStringLiteral("Verify account"), QStringLiteral("deleteAccountWith") + name);
    setMessage(box, QStringLiteral("To delete your Scryline account, verify the linked ") + name
                        + QStringLiteral(" account you used to sign in. Your provider may ask you to choose an "
                                         "account or sign in again."));
}

void AccountPane::showUnlinkDialog()
{
    // Needs a pending unlink, which the connection in the constructor checks. The copy is captured
    // by the click handler, because the member is cleared before unlink() is called.
    const AuthProvider provider = *m_pendingUnlink;
    const QString name = title(provider);
    QMessageBox *box = makeConfirmation(this, QStringLiteral("unlinkCancel"));
    box->setText(QStringLiteral("Unlink ") + name + QStringLiteral("?"));
    setMessage(box, QStringLiteral("You stay signed in with your other logins. To use ") + name
                        + QStringLiteral(" again you will have to link it back."));
    addDestructive(box, QStringLiteral("Unlink ") + name, QStringLiteral("unlinkConfirm") + name);
    m_unlinkDialog = box;
    connect(box, &QMessageBox::buttonClicked, this, [this, box, provider](QAbstractButton *button) {
        const bool confirmed = box->buttonRole(button) == QMessageBox::DestructiveRole;
        // Cleared first, so that the dialog does not open again for this login.
        setPendingUnlink(std::nullopt);
        if (confirmed)
            startAccountOperation(m_authentication->unlink(provider));
    });
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Covers a box that ends without a button click. The comparison keeps a box that finishes
        // late from clearing a request that belongs to a newer one.
        if (m_unlinkDialog == box)
            setPendingUnlink(std::nullopt);
    });
    box->open();
}

} // namespace scryline
