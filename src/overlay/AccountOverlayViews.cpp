/*
 * Builds and paints the account cards from one shared layout. The two concrete constructors only
 * fill a Content and pass it to AccountOverlayCard, which creates the labels and buttons and
 * connects them to the callbacks. Mouse clicks and shortcuts meet in the buttons' clicked signal,
 * so a callback has a single path to it. The card keeps copies of the callbacks inside its
 * connections, while the concrete classes store their own for their getters.
 */
#include "overlay/AccountOverlayViews.h"

#include "overlay/OverlayFonts.h"
#include "overlay/OverlayTexts.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/KitStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace scryline {

namespace {

const QColor cardFill = QColor::fromRgbF(0.08f, 0.09f, 0.12f, 0.98f);

// Used for both the focus ring and the painted shape, so the ring follows the button's corners.
constexpr double buttonRadius = 7;

} // namespace

AccountCardButton::AccountCardButton(const QString &title, const QString &identifier, bool primary, QWidget *parent)
    : QPushButton(title, parent), m_primary(primary)
{
    setObjectName(identifier);
    setAccessibleName(title);
    // Return belongs to the primary button wherever the focus is: no button takes
    // it for itself.
    setAutoDefault(false);
    setDefault(primary);
    setFont(OverlayFonts::system(13, primary ? QFont::DemiBold : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    // With both directions fixed, a layout gives the button exactly its sizeHint() and never
    // squeezes the title.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::attach(this, {buttonRadius, {}, {}});
}

QColor AccountCardButton::textColor() const
{
    return kitColor(this, m_primary ? ScrylineTheme::Role::accentOnFill : ScrylineTheme::Role::textPrimary);
}

QColor AccountCardButton::backgroundColor() const
{
    return kitColor(this, m_primary ? ScrylineTheme::Role::accentFill : ScrylineTheme::Role::surfaceSegmentIdle);
}

// An absent colour tells paintEvent() to skip the stroke; the filled primary button has no border.
std::optional<QColor> AccountCardButton::outlineColor() const
{
    if (m_primary)
        return std::nullopt;
    return kitColor(this, ScrylineTheme::Role::surfaceInsetBorder);
}

// Leaves 14 pixels on either side of the title and 5 above and below, with a floor of 26 for the
// height. Rounding up keeps fractional text widths from being cut: a title 51.2 wide and 15.6 high
// gives 80 × 26.
QSize AccountCardButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 28)), std::max(26, int(std::ceil(metrics.height() + 10)))};
}

// The base class's painting is not called, so the platform style adds nothing and the whole look
// comes from here.
void AccountCardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity stays on the painter, so a pressed button fades its fill, outline and title
    // together.
    if (isDown())
        painter.setOpacity(0.7);
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius);
    painter.fillPath(shape, backgroundColor());
    if (const std::optional<QColor> outline = outlineColor())
        strokeCentred(painter, shape, *outline);
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

AccountOverlayCard::AccountOverlayCard(const Content &content, std::function<void()> onPrimary,
                                       std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
{
    ensureKitAccessibility();
    setObjectName(content.identifier);

    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(22, 22, 22, 22);
    card->setSpacing(12);
    // This stretch and the equal one after the buttons share any spare height, which keeps the
    // content vertically centred.
    card->addStretch(1);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new OverlaySymbolView(content.symbol, Qt::white, 16, this), 0, Qt::AlignVCenter);
    auto *eyebrow = new FittedLabel(content.eyebrow, this);
    eyebrow->setFont(OverlayFonts::system(12, QFont::Bold));
    eyebrow->setMaximumLines(1);
    header->addWidget(eyebrow, 1, Qt::AlignVCenter);
    card->addLayout(header);

    auto *title = new FittedLabel(content.title, this);
    title->setFont(OverlayFonts::system(16, QFont::DemiBold));
    card->addWidget(title);

    m_body = new FittedLabel(content.body, this);
    m_body->setFont(OverlayFonts::system(13));
    m_body->setColor(withOpacity(Qt::white, 0.78));
    card->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Takes up the free width on the left, so the buttons sit at the right edge with the primary
    // one last.
    buttons->addStretch(1);
    m_dismiss = new AccountCardButton(AccountOverlayCopy::notNow(), content.dismissIdentifier, false, this);
    m_primary = new AccountCardButton(content.primaryTitle, content.primaryIdentifier, true, this);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_primary);
    card->addLayout(buttons);
    card->addStretch(1);

    // The callback is captured by value, so it lives as long as the connection. An empty function
    // is accepted and makes the press do nothing.
    connect(m_primary, &QAbstractButton::clicked, this, [onPrimary] {
        if (onPrimary)
            onPrimary();
    });
    connect(m_dismiss, &QAbstractButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    // One press, one action: held keys do not repeat it.
    const auto bind = [this](const QKeySequence &keys, QAbstractButton *button) {
        auto *shortcut = new QShortcut(keys, this);
        // The keys work only while the focus is on the card or one of its children, so they are
        // not taken from other widgets in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        // Going through click() reaches the same connections as the mouse, and a disabled button
        // ignores the key as well.
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    };
    // Qt reports the main Return key and the keypad's Enter as different keys, so both need a
    // shortcut.
    bind(QKeySequence(Qt::Key_Return), m_primary);
    bind(QKeySequence(Qt::Key_Enter), m_primary);
    bind(QKeySequence(Qt::Key_Escape), m_dismiss);

    setFocusPolicy(Qt::StrongFocus);
    // Giving focus to the card hands it to the primary button.
    setFocusProxy(m_primary);
}

QString AccountOverlayCard::bodyText() const
{
    return m_body->text();
}

// Runs on every show, so a card that was hidden with the focus on the dismiss button starts at the
// primary button again.
void AccountOverlayCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_primary->setFocus(Qt::ActiveWindowFocusReason);
}

void AccountOverlayCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel border whole: on a card 430 wide the path runs from
    // 0.5 to 429.5, and the pen covers 0 to 430.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, cardFill);
    painter.setPen(QPen(withOpacity(Qt::white, 0.16), 1));
    painter.drawPath(path);
}

// The base is constructed before the members, so it must receive the callbacks as copies; the
// moves into the members come afterwards. Moving them into the base call would leave the getters
// with emptied functions.
AuthenticationRequiredOverlay::AuthenticationRequiredOverlay(DeviceEvictedOrigin origin,
                                                             std::function<void()> onLogin,
                                                             std::function<void()> onDismiss, QWidget *parent)
    : AccountOverlayCard(
          Content{
              .symbol = OverlaySymbol::personAlert,
              .eyebrow = AccountOverlayCopy::signInEyebrow(),
              .title = AccountOverlayCopy::signInTitle(),
              .body = AccountOverlayCopy::signInBody(origin),
              .primaryTitle = AccountOverlayCopy::signInButton(),
              .identifier = QStringLiteral("authenticationRequiredPopup"),
              .primaryIdentifier = QStringLiteral("authenticationRequiredLogin"),
              .dismissIdentifier = QStringLiteral("authenticationRequiredDismiss"),
          },
          onLogin, onDismiss, parent),
      m_onLogin(std::move(onLogin)), m_onDismiss(std::move(onDismiss))
{
}

// Follows the same copy-then-move order as the sign-in card. The origin selects the body text and
// is also stored, because origin() reports it later.
DeviceEvictedOverlay::DeviceEvictedOverlay(DeviceEvictedOrigin origin, std::function<void()> onOpenAccount,
                                           std::function<void()> onDismiss, QWidget *parent)
    : AccountOverlayCard(
          Content{
              .symbol = OverlaySymbol::laptopSlash,
              .eyebrow = AccountOverlayCopy::evictedEyebrow(),
              .title = AccountOverlayCopy::evictedTitle(),
              .body = AccountOverlayCopy::evictedBody(origin),
              .primaryTitle = AccountOverlayCopy::evictedButton(),
              .identifier = QStringLiteral("deviceEvictedPopup"),
              .primaryIdentifier = QStringLiteral("deviceEvictedLogIn"),
              .dismissIdentifier = QStringLiteral("deviceEvictedDismiss"),
          },
          onOpenAccount, onDismiss, parent),
      m_origin(origin), m_onOpenAccount(std::move(onOpenAccount)), m_onDismiss(std::move(onDismiss))
{
}

} // namespace scryline
