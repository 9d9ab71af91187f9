#include "ui/settings/AccountPaneViews.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/settings/AccountPaneFormatting.h"
#include "ui/settings/InlineEditField.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
        setFont(kitFont(18, QFont::DemiBold));
    }
    QString letters() const { return m_letters; }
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
    QPointer<AuthenticationCoordinator> guarded(&coordinator);
    QPointer<AccountPane> guardedPane(pane);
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
            if (!guarded)
                return;
            if (guardedPane) {
                if (const auto current = guarded->state().user())
                    guardedPane->setHandleDraft(current->handle);
            }
            guarded->revertHandle(abandoned);
        });
    handleRow->addWidget(m_field, 0, Qt::AlignVCenter);

    m_status = new PaneElement(QAccessible::StaticText);
    m_status->setObjectName(QStringLiteral("accountHandleStatus"));
    m_statusLayout = new QHBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(5);
    m_statusText = new PaneText(QString(), kitFont(11.5), Role::textTertiary, Qt::AlignLeft, false);
    m_statusLayout->addWidget(m_statusText, 1, Qt::AlignVCenter);
    auto *fade = new QGraphicsOpacityEffect(m_status);
    fade->setOpacity(1);
    m_status->setGraphicsEffect(fade);
    m_statusFade = new QVariantAnimation(this);
    m_statusFade->setStartValue(0.0);
    m_statusFade->setEndValue(1.0);
    connect(m_statusFade, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant &value) { fade->setOpacity(value.toDouble()); });
    handleRow->addWidget(m_status, 1, Qt::AlignVCenter);
    m_column->addLayout(handleRow);

    m_name = new PaneText(user.displayName, kitFont(13), Role::textSecondary, Qt::AlignLeft, false);
    m_name->setObjectName(QStringLiteral("accountDisplayName"));
    m_name->setContentsMargins(AccountLayout::fieldChromeInset, 0, 0, 0);
    m_column->addWidget(m_name);
    row->addLayout(m_column, 1);

    followUser(user);
    setStatusGlyph(state);
    m_statusFade->stop();
    fade->setOpacity(1);
}

QString AccountProfileCard::avatarLetters() const
{
    return static_cast<AvatarTile *>(m_avatar)->letters();
}

void AccountProfileCard::followUser(const UserSummary &user)
{
    static_cast<AvatarTile *>(m_avatar)->setLetters(initials(user.displayName));
    m_name->setText(user.displayName);
    m_name->setAccessibleName(QStringLiteral("Display name ") + user.displayName);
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

void AccountProfileCard::followHandleState(const ProfileFieldState &state)
{
    setStatusGlyph(state);
    const ScrylineAnimation curve =
        ScrylineMotion::contentFade(AccountLayout::statusFadeDuration, DesktopPreferences::shared().reduceMotion());
    m_statusFade->stop();
    m_statusFade->setDuration(curve.durationMilliseconds());
    m_statusFade->setEasingCurve(curve.easingCurve());
    m_statusFade->start();
}

void AccountProfileCard::setStatusGlyph(const ProfileFieldState &state)
{
    m_field->setSpokenValue(state.spokenValue());
    m_field->setError(state.isError());

    delete m_statusGlyph;
    m_statusGlyph = nullptr;
    switch (state.kind()) {
    case FieldCase::idle:
    case FieldCase::editing:
        break;
    case FieldCase::checking:
    case FieldCase::saving: {
        auto *box = new QWidget;
        box->setFixedSize(14, 14);
        auto *spinner = new PaneSpinner(10, box);
        spinner->setGeometry(2, 2, 10, 10);
        m_statusGlyph = box;
        break;
    }
    case FieldCase::invalidFormat:
    case FieldCase::reserved:
    case FieldCase::failed:
        m_statusGlyph = new AccountGlyph(AccountSymbol::exclamationCircle, Role::destructiveText, 12);
        break;
    case FieldCase::available:
    case FieldCase::saved:
        m_statusGlyph = new AccountGlyph(AccountSymbol::checkmarkCircleFill, Role::accentStatusText, 12);
        break;
    case FieldCase::taken:
    case FieldCase::conflicted:
        m_statusGlyph = new AccountGlyph(AccountSymbol::xmarkCircle, Role::destructiveText, 12);
        break;
    case FieldCase::reverted:
        m_statusGlyph = new AccountGlyph(AccountSymbol::arrowUturnBackward, Role::textTertiary, 12);
        break;
    }
    if (m_statusGlyph)
        m_statusLayout->insertWidget(0, m_statusGlyph, 0, Qt::AlignVCenter);

    const std::optional<QString> message = state.message();
    m_statusText->setVisible(message.has_value());
    m_statusText->setText(message.value_or(QString()));
    m_statusText->setColorRole(statusTint(state));
    m_status->setAccessibleName(message.value_or(QString()));
    m_status->setAccessibleValue(state.spokenValue());
    m_status->setAccessibleHidden(!message.has_value());
}

void AccountProfileCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath card = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
    painter.fillPath(card, kitColor(this, Role::surfaceCard));
    strokeCentred(painter, card, kitColor(this, Role::surfaceCardBorder));
}

void AccountProfileCard::mousePressEvent(QMouseEvent *event)
{
    // A click on the card outside the field ends the handle's edit.
    m_pane->setHandleFocused(false);
    event->accept();
}

} // namespace scryline
