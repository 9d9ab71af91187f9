/*
 * Builds and paints the profile card of the signed-in view: avatar initials, an editable handle
 * with a status line beside it, the display name and, when there is one, the verified email. Draft
 * changes, commits and reverts leave the inline field through callbacks to the authentication
 * coordinator. The resulting ProfileFieldState comes back through followHandleState(), which swaps
 * the status line with a fade, while account changes arrive through followUser(). The field works
 * on the pane's draft and focus bindings, so code outside the card can change its text or end its
 * edit.
 */
#include "ui/settings/AccountPaneViews.h"

#include "ui/kit/ContentFade.h"
#include "ui/kit/KitStyle.h"
#include "ui/settings/AccountPaneFormatting.h"
#include "ui/settings/InlineEditField.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace scryline {

using Role = ScrylineTheme::Role;
using FieldCase = ProfileFieldState::Case;

namespace {

// The initials on the accent tile; decoration.
class AvatarTile final : public QWidget, public KitAccessible {
public:
    explicit AvatarTile(const QString &letters, QWidget *parent = nullptr) : QWidget(parent), m_letters(letters)
    {
        ensureKitAccessibility();
        setFixedSize(52, 52);
        // Kept on the widget because paintEvent() reads it back through font().
        setFont(kitFont(18, QFont::DemiBold));
    }
    QString letters() const { return m_letters; }
    // The letters are painted straight from m_letters, so a change needs the repaint requested
    // here to show.
    void setLetters(const QString &letters)
    {
        m_letters = letters;
        update();
    }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 14), kitColor(this, Role::accentFill));
        painter.setPen(kitColor(this, Role::accentOnFill));
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_letters);
    }

private:
    QString m_letters;
};

// Picks the text colour for a status message: accent for a good outcome, destructive for a refusal
// or failure, tertiary for the rest. The glyphs chosen in showHandleState() use the same roles
// case by case, so a state moved to another group here needs its glyph changed too. The last
// return gives a value that matches no case the neutral tint.
Role statusTint(const ProfileFieldState &state)
{
    switch (state.kind()) {
    case FieldCase::available:
    case FieldCase::saved:
        return Role::accentStatusText;
    case FieldCase::checking:
    case FieldCase::saving:
    case FieldCase::reverted:
    case FieldCase::idle:
    case FieldCase::editing:
        return Role::textTertiary;
    case FieldCase::invalidFormat:
    case FieldCase::reserved:
    case FieldCase::taken:
    case FieldCase::conflicted:
    case FieldCase::failed:
        return Role::destructiveText;
    }
    return Role::textTertiary;
}

} // namespace

// Creates the fixed parts first and then fills them through the same two functions that later
// updates use. followUser() may append the email row to m_column, and showHandleState() writes to
// m_field, m_status and m_statusLines, so both calls have to stay after the construction of those
// members.
AccountProfileCard::AccountProfileCard(AccountPane *pane, const UserSummary &user, QWidget *parent)
    : QWidget(parent), m_pane(pane)
{
    ensureKitAccessibility();
    setObjectName(QStringLiteral("accountProfileCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);

    m_avatar = new AvatarTile(initials(user.displayName));
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);

    m_column = new QVBoxLayout;
    m_column->setSpacing(2);
    auto *handleRow = new QHBoxLayout;
    handleRow->setSpacing(8);

    AuthenticationCoordinator &coordinator = pane->authentication();
    // The callbacks below are stored in the field, so they hold guarded pointers and do nothing
    // once the coordinator or the pane has been destroyed.
    QPointer<AuthenticationCoordinator> guarded(&coordinator);
    QPointer<AccountPane> guardedPane(pane);
    // Read once, so that the field's initial spoken value and error flag and the first status line
    // all describe the same state.
    const ProfileFieldState state = coordinator.handleState();
    m_field = new InlineEditField(
        pane->handleDraftBinding(), pane->handleFocusedBinding(), QStringLiteral("@"), kitFont(18, QFont::DemiBold),
        Role::textPrimary, 150, QStringLiteral("accountHandleField"), QStringLiteral("Handle"),
        QStringLiteral("Your public @name. Press Return to save."), state.spokenValue(), state.isError(),
        [guarded](const QString &text) {
            if (guarded)
                guarded->handleDraftChanged(text);
        },
        [guarded](const QString &text) {
            if (guarded)
                startAccountOperation(guarded->commitHandle(text));
        },
        [guarded, guardedPane](const QString &abandoned) {
            // Abandoning an edit puts the account's current handle back into the draft and then
            // tells the coordinator which text was given up. Without a signed-in user there is no
            // handle to restore, so the draft stays as it is, but the revert is still reported.
            if (!guarded)
                return;
            if (guardedPane) {
                if (const auto current = guarded->state().user())
                    guardedPane->setHandleDraft(current->handle);
            }
            guarded->revertHandle(abandoned);
        });
    handleRow->addWidget(m_field, 0, Qt::AlignVCenter);

    // Speaks for the whole status area: showHandleState() gives this element the message as its
    // accessible name, so the name stays on one lasting object while the lines inside are
    // replaced.
    m_status = new PaneElement(QAccessible::StaticText);
    m_status->setObjectName(QStringLiteral("accountHandleStatus"));
    auto *statusLayout = new QHBoxLayout(m_status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLines = new ContentFadeStack;
    statusLayout->addWidget(m_statusLines, 1, Qt::AlignVCenter);
    handleRow->addWidget(m_status, 1, Qt::AlignVCenter);
    m_column->addLayout(handleRow);

    m_name = new PaneText(user.displayName, kitFont(13), Role::textSecondary, Qt::AlignLeft, false);
    m_name->setObjectName(QStringLiteral("accountDisplayName"));
    // The same left inset as the email row in followUser(), so the two texts line up.
    m_name->setContentsMargins(AccountLayout::fieldChromeInset, 0, 0, 0);
    m_column->addWidget(m_name);
    row->addLayout(m_column, 1);

    followUser(user);
    // Not animated: the first line has no predecessor to fade from.
    showHandleState(state, false);
}

// The cast holds because the constructor assigns an AvatarTile to m_avatar and nothing here
// replaces it. Storing another kind of widget there would break this function and followUser().
QString AccountProfileCard::avatarLetters() const
{
    return static_cast<AvatarTile *>(m_avatar)->letters();
}

void AccountProfileCard::followUser(const UserSummary &user)
{
    static_cast<AvatarTile *>(m_avatar)->setLetters(initials(user.displayName));
    m_name->setText(user.displayName);
    m_name->setAccessibleName(QStringLiteral("Display name ") + user.displayName);
    // The email row exists exactly while the account has a verified email. It is created on the
    // first one, reused when the address changes, and deleted when the address goes, with the
    // pointer cleared so that a later address builds a new row at the end of the column.
    if (user.verifiedEmail && !m_email) {
        m_email = new PaneText(QString(), kitFont(12), Role::textTertiary, Qt::AlignLeft, false);
        m_email->setObjectName(QStringLiteral("accountVerifiedEmail"));
        m_email->setContentsMargins(AccountLayout::fieldChromeInset, 0, 0, 0);
        m_column->addWidget(m_email);
    } else if (!user.verifiedEmail && m_email) {
        delete m_email;
        m_email = nullptr;
    }
    if (m_email) {
        m_email->setText(*user.verifiedEmail);
        m_email->setAccessibleName(QStringLiteral("Verified email ") + *user.verifiedEmail);
    }
}

void AccountProfileCard::followHandleState(const ProfileFieldState &state) { showHandleState(state, true); }

// Finds lines that are on their way out: direct children of the stack that are not hidden and are
// not the current line. Several can be present at once, because a new state may arrive before an
// earlier line has finished fading.
QList<QWidget *> AccountProfileCard::fadingStatusLines() const
{
    QList<QWidget *> fading;
    for (QWidget *line : m_statusLines->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (line != m_statusLine && !line->isHidden())
            fading << line;
    }
    return fading;
}

// Updates the field and the accessible status at once, then builds a complete new line instead of
// editing the shown one, so that old and new text can cross-fade. A state without a message still
// gets a line, with its text hidden; for idle and editing there is no glyph either.
void AccountProfileCard::showHandleState(const ProfileFieldState &state, bool animated)
{
    m_field->setSpokenValue(state.spokenValue());
    m_field->setError(state.isError());
    const std::optional<QString> message = state.message();
    m_status->setAccessibleName(message.value_or(QString()));
    m_status->setAccessibleValue(state.spokenValue());
    // Without a message the element has an empty name, so it is hidden from assistive technology
    // instead of being met as a blank stop.
    m_status->setAccessibleHidden(!message.has_value());

    // The new line: its glyph or indicator, then its message on one line.
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    QWidget *glyph = nullptr;
    switch (state.kind()) {
    case FieldCase::idle:
    case FieldCase::editing:
        break;
    case FieldCase::checking:
    case FieldCase::saving: {
        // The small indicator scaled by 0.7 (about 11.2) about the centre of 14 × 14.
        glyph = new QWidget;
        glyph->setFixedSize(14, 14);
        auto *spinner = new PaneSpinner(16, glyph);
        spinner->setScale(0.7);
        spinner->setGeometry(glyph->rect());
        break;
    }
    case FieldCase::invalidFormat:
    case FieldCase::reserved:
    case FieldCase::failed:
        glyph = new AccountGlyph(AccountSymbol::exclamationCircle, Role::destructiveText, 12);
        break;
    case FieldCase::available:
    case FieldCase::saved:
        glyph = new AccountGlyph(AccountSymbol::checkmarkCircleFill, Role::accentStatusText, 12);
        break;
    case FieldCase::taken:
    case FieldCase::conflicted:
        glyph = new AccountGlyph(AccountSymbol::xmarkCircle, Role::destructiveText, 12);
        break;
    case FieldCase::reverted:
        glyph = new AccountGlyph(AccountSymbol::arrowUturnBackward, Role::textTertiary, 12);
        break;
    }
    if (glyph)
        row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *text = new PaneText(message.value_or(QString()), kitFont(11.5), statusTint(state), Qt::AlignLeft, false);
    row->addWidget(text, 1, Qt::AlignVCenter);
    text->setVisible(message.has_value()); // in its line by now, never a window of its own
    m_statusLines->addPanel(line);

    // The line shown so far leaves as the new one arrives, both on the status fade;
    // once out of sight it goes.
    QWidget *old = m_statusLine;
    m_statusLine = line;
    m_statusText = text;
    const double duration = AccountLayout::statusFadeDuration;
    if (old) {
        setContentShown(old, false, duration, animated);
        // The old line is deleted when its fade ends, or on return to the event loop if it has no
        // animation. With the line itself as the receiver, the connection disappears along with
        // it.
        if (QPropertyAnimation *leaving = contentFade(old))
            connect(leaving, &QAbstractAnimation::finished, old, &QObject::deleteLater);
        else
            old->deleteLater();
    }
    setContentShown(line, true, duration, animated);
}

void AccountProfileCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The outline is inset by half a unit so that a border one unit wide, centred on it, stays
    // inside the widget. On a card 200 wide it runs from 0.5 to 199.5, and the stroke covers 0 to
    // 200.
    const QPainterPath card = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
    painter.fillPath(card, kitColor(this, Role::surfaceCard));
    strokeCentred(painter, card, kitColor(this, Role::surfaceCardBorder));
}

void AccountProfileCard::mousePressEvent(QMouseEvent *event)
{
    // A click on the card outside the field ends the handle's edit.
    m_pane->setHandleFocused(false);
    // Accepted, so the press does not travel on to the parent view, which handles presses in the
    // same way.
    event->accept();
}

} // namespace scryline
