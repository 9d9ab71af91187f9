/*
 * Provides the account pane's views for the times when no account is shown: waiting on a login or
 * session restore, a failed restore, and the signed-out page with its provider tiles. Each view is
 * built from an AuthenticationState and later updated in place through follow(), so widgets
 * survive a change of text. Buttons start coordinator operations through guarded pointers, and the
 * outcome returns as a new state or a change signal. The signed-out page also rebuilds its
 * provider block when availability changes, and the tiles there animate their own hover and press
 * feedback.
 */
#include "ui/settings/AccountPaneViews.h"

#include "ui/kit/DesktopPreferences.h"
#include "ui/kit/KitButtons.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/ScrylineAssets.h"
#include "ui/kit/ScrylineMark.h"
#include "ui/kit/ScrylineMotion.h"
#include "ui/settings/AccountPaneFormatting.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace scryline {

using Role = ScrylineTheme::Role;

// MARK: Progress

QString AccountProgressView::textFor(const AuthenticationState &state)
{
    using Case = AuthenticationState::Case;
    // The authorizing case dereferences the provider, so a state of that kind must carry one. Any
    // kind not named here falls to the default and reads as a session restore.
    switch (state.kind()) {
    case Case::authorizing:
        return QStringLiteral("Waiting for ") + title(*state.authorizingProvider()) + QStringLiteral("\u2026");
    case Case::signingOut:
        return QStringLiteral("Signing out securely\u2026");
    case Case::restoring:
    case Case::refreshing:
    default:
        return QStringLiteral("Restoring your session\u2026");
    }
}

// Shows a spinner over a text, both inside one accessible element named after the text. The Cancel
// button, the Escape shortcut and the signal connection are set up only when the view is
// constructed in the authorizing state. follow() does not add them later, so a login that can be
// cancelled needs a view built for it.
AccountProgressView::AccountProgressView(AccountPane *pane, const AuthenticationState &state, QWidget *parent)
    : AccountStateView(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 100, 0, 0);
    outer->setSpacing(0);
    m_element = new PaneElement(QAccessible::StaticText);
    m_element->setObjectName(QStringLiteral("accountLoginProgress"));
    auto *stack = new QVBoxLayout(m_element);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    auto *spinner = new PaneSpinner(16);
    stack->addWidget(spinner, 0, Qt::AlignHCenter);
    m_text = new PaneText(textFor(state), kitFont(14, QFont::Medium), Role::textSecondary, Qt::AlignHCenter, false);
    stack->addWidget(m_text, 0, Qt::AlignHCenter);
    m_element->setAccessibleName(m_text->text());
    outer->addWidget(m_element, 0, Qt::AlignHCenter);
    if (state.kind() == AuthenticationState::Case::authorizing) {
        m_coordinator = &pane->authentication();
        m_outer = outer;
        outer->addSpacing(14);
        // The position at which Cancel is inserted each time it appears. The element is item 0 and
        // the spacing item 1, so this is 2; the stretch added at the end of the constructor always
        // stays behind the button.
        m_cancelSlot = outer->count();
        // Anywhere in the window, for as long as the login can still be given up.
        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_escape->setContext(Qt::WindowShortcut);
        connect(m_escape, &QShortcut::activated, this, &AccountProgressView::cancelLogin);
        connect(m_coordinator, &AuthenticationCoordinator::loginCancellableChanged, this,
                &AccountProgressView::followCancellable);
        // The signal reports changes only, so the present value has to be fetched once here.
        followCancellable();
    }
    outer->addStretch(1);
}

void AccountProgressView::follow(const AuthenticationState &state)
{
    m_text->setText(textFor(state));
    m_element->setAccessibleName(m_text->text());
    // The new state may come with a different answer on cancelling, so the button is checked here
    // as well as on the signal.
    followCancellable();
}

// Shared by the button and the Escape shortcut. It only passes the request on; the view changes
// when the coordinator reports a new state or a new cancellable value.
void AccountProgressView::cancelLogin()
{
    if (m_coordinator)
        m_coordinator->cancelWebSignIn();
}

// Brings the shortcut and the button in line with the coordinator. It can be called at any time
// and any number of times: it returns at once if the view was not built for a login, and it
// touches the button only when the button's presence disagrees with the answer. A coordinator that
// is gone counts as not cancellable.
void AccountProgressView::followCancellable()
{
    if (!m_escape)
        return;
    const bool cancellable = m_coordinator && m_coordinator->loginCancellable();
    // Set before the early return below, so the shortcut follows the coordinator even when the
    // button already matches. While disabled it does not claim the Escape key.
    m_escape->setEnabled(cancellable);
    // Compares the wish with the fact. True with no button goes on to create one, false with a
    // button goes on to remove it, and the two matching pairs stop here.
    if (cancellable == (m_cancel != nullptr))
        return;
    if (cancellable) {
        // Outside the combined element, so that it is read and reached as a button.
        m_cancel = new SecondaryButton(QStringLiteral("Cancel"), QStringLiteral("cancelLogin"), std::nullopt, true,
                                       [this] { cancelLogin(); });
        m_outer->insertWidget(m_cancelSlot, m_cancel, 0, Qt::AlignHCenter);
        // Giving the view the focus now lands on Cancel. The proxy is cleared again before the
        // button is taken away.
        setFocusProxy(m_cancel);
        return;
    }
    // The browser has answered and the login runs to its end: a Cancel that could no
    // longer act leaves the window, and assistive technology with it. The keyboard
    // focus it held goes to the waiting text, which is read out, instead of to
    // whatever control of the window comes next.
    SecondaryButton *going = std::exchange(m_cancel, nullptr);
    setFocusProxy(nullptr);
    // Has to be asked before hide(), because hiding a focused widget already moves the focus
    // elsewhere.
    if (going->hasFocus())
        m_element->setFocus(Qt::OtherFocusReason);
    m_outer->removeWidget(going);
    going->hide();
    // Possibly inside its own click.
    going->deleteLater();
}

// MARK: Restore failed

AccountRestoreFailedView::AccountRestoreFailedView(AccountPane *pane, const QString &message, QWidget *parent)
    : AccountStateView(parent)
{
    setObjectName(QStringLiteral("accountRestoreFailed"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 72, 0, 0);
    outer->setSpacing(14);
    outer->addWidget(new AccountGlyph(AccountSymbol::wifiExclamation, Role::warning, 28), 0, Qt::AlignHCenter);
    outer->addWidget(new PaneText(QStringLiteral("Your saved session is still secure"), kitFont(18, QFont::DemiBold),
                                  Role::textPrimary, Qt::AlignHCenter, false),
                     0, Qt::AlignHCenter);
    m_message = new PaneText(message, kitFont(13), Role::textSecondary, Qt::AlignHCenter, true, 420);
    outer->addWidget(m_message, 0, Qt::AlignHCenter);
    // The button keeps this handler for as long as it lives, so the coordinator is held through a
    // guard and a click after its destruction does nothing.
    QPointer<AuthenticationCoordinator> coordinator(&pane->authentication());
    outer->addWidget(new PrimaryButton(QStringLiteral("Retry session restore"), QStringLiteral("retrySessionRestore"),
                                       true,
                                       [coordinator] {
                                           if (coordinator)
                                               startAccountOperation(coordinator->retryRestore());
                                       }),
                     0, Qt::AlignHCenter);
    outer->addStretch(1);
}

// Only the message can differ between two failures, so the rest of the page is left alone. A state
// without a message empties the text.
void AccountRestoreFailedView::follow(const AuthenticationState &state)
{
    m_message->setText(state.failureMessage().value_or(QString()));
}

// MARK: Provider tile

ProviderTile::ProviderTile(AuthProvider provider, QWidget *parent) : QAbstractButton(parent), m_provider(provider)
{
    const QString name = title(provider);
    setText(name);
    setObjectName(QStringLiteral("loginWith") + name);
    setAccessibleName(QStringLiteral("Continue with ") + name);
    setAccessibleDescription(QStringLiteral("Opens your browser for a secure login"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(kitFont(AccountLayout::tileCaptionSize));
    m_feedback = new QVariantAnimation(this);
    connect(m_feedback, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const QPointF point = value.toPointF();
        m_scale = point.x();
        m_opacity = point.y();
        update();
    });
    // QAbstractButton updates isDown() before it emits these signals, so phase() already gives the
    // new answer when the slot runs.
    connect(this, &QAbstractButton::pressed, this, &ProviderTile::animateToPhase);
    connect(this, &QAbstractButton::released, this, &ProviderTile::animateToPhase);
}

// Pressed wins over hovered, since the pointer is normally over the tile during a press. On
// release the tile falls back to hovered or idle, depending on m_hovering.
ProviderTile::Phase ProviderTile::phase() const
{
    if (isDown())
        return Phase::pressed;
    return m_hovering ? Phase::hovered : Phase::idle;
}

double ProviderTile::targetScale() const
{
    // With reduced motion the tile keeps its size in every phase. targetOpacity() has no such
    // exception, so hover and press still show.
    if (DesktopPreferences::shared().reduceMotion())
        return 1;
    switch (phase()) {
    case Phase::pressed:
        return AccountLayout::tilePressedScale;
    case Phase::hovered:
        return AccountLayout::tileHoverScale;
    case Phase::idle:
        break;
    }
    return 1;
}

double ProviderTile::targetOpacity() const
{
    switch (phase()) {
    case Phase::pressed:
        return AccountLayout::tilePressedOpacity;
    case Phase::hovered:
        return AccountLayout::tileHoverOpacity;
    case Phase::idle:
        break;
    }
    return 1;
}

// Starts again from the scale and opacity last applied, not from the resting values of the
// previous phase. If the pointer leaves halfway through the hover change, the tile therefore turns
// back from where it is instead of jumping. The reduced-motion preference is read on every call,
// so a change of it takes effect at the next hover or press.
void ProviderTile::animateToPhase()
{
    const ScrylineAnimation curve =
        ScrylineMotion::contentFade(AccountLayout::tileFeedbackDuration, DesktopPreferences::shared().reduceMotion());
    m_feedback->stop();
    m_feedback->setDuration(curve.durationMilliseconds());
    m_feedback->setEasingCurve(curve.easingCurve());
    m_feedback->setStartValue(QPointF(m_scale, m_opacity));
    m_feedback->setEndValue(QPointF(targetScale(), targetOpacity()));
    m_feedback->start();
}

// At least the hit target in both directions, and more if the content needs it. Fractions are
// rounded up so the caption is not cut: an advance of 71.3 asks for 72. The size policy is fixed,
// so a layout uses this size as it is, and the height sum has to match the one in paintEvent().
QSize ProviderTile::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int width = std::max<int>(AccountLayout::tileHitTarget, int(std::ceil(metrics.horizontalAdvance(text()))));
    const int height = std::max<int>(AccountLayout::tileHitTarget, AccountLayout::tileSize + AccountLayout::tileCaptionGap
                                                                       + int(std::ceil(metrics.height())));
    return {width, height};
}

void ProviderTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre, scaling and moving back makes the tile grow and shrink
    // about its middle. In a tile of 60 by 80 the point (30, 40) stays where it is; scaling alone
    // would hold the top left corner instead.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    const QFontMetricsF metrics(font());
    // Logo, gap and caption are centred vertically as one group, so extra height from the hit
    // target is split evenly above and below.
    const double contentHeight = AccountLayout::tileSize + AccountLayout::tileCaptionGap + metrics.height();
    const double top = (height() - contentHeight) / 2;
    const QRectF logo((width() - AccountLayout::tileSize) / 2.0, top, AccountLayout::tileSize, AccountLayout::tileSize);
    const QPixmap image = ScrylineAssets::pixmap(providerLogoAssetName(m_provider), logo.size().toSize(),
                                                 devicePixelRatioF());
    // The source rectangle is the pixmap's full pixel size, so an image made for a high-density
    // screen still fills exactly the logo's area.
    painter.drawPixmap(logo, image, QRectF(image.rect()));
    painter.setPen(kitColor(this, Role::textSecondary));
    painter.setFont(font());
    painter.drawText(QRectF(0, logo.bottom() + AccountLayout::tileCaptionGap, width(), metrics.height()),
                     int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine), text());
    // Drawn under the same transform and opacity as the logo, so the ring moves with the tile. It
    // is built around the logo, not the larger hit target.
    if (hasFocus())
        paintFocusRing(painter, continuousRoundedRect(logo.adjusted(-2, -2, 2, 2), 10), this);
}

void ProviderTile::enterEvent(QEnterEvent *event)
{
    // Set before animateToPhase(), which reads it through phase(); leaveEvent() keeps the same
    // order.
    m_hovering = true;
    animateToPhase();
    QAbstractButton::enterEvent(event);
}

void ProviderTile::leaveEvent(QEvent *event)
{
    m_hovering = false;
    animateToPhase();
    QAbstractButton::leaveEvent(event);
}

// MARK: Signed out

AccountSignedOutView::AccountSignedOutView(AccountPane *pane, const AuthenticationState &state, QWidget *parent)
    : AccountStateView(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("accountSignedOut"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 64, 0, 0);
    m_layout->setSpacing(0);

    auto *mark = new ScrylineMark;
    mark->setFixedSize(44, 44);
    m_layout->addWidget(mark, 0, Qt::AlignHCenter);
    m_layout->addSpacing(18);
    m_layout->addWidget(new PaneText(QStringLiteral("Log in to Scryline"), kitFont(24, QFont::DemiBold),
                                     Role::textPrimary, Qt::AlignHCenter, false),
                        0, Qt::AlignHCenter);
    m_layout->addSpacing(8);
    m_layout->addWidget(new PaneText(QStringLiteral("Choose a provider to analyze your screen. Your provider "
                                                    "credentials never enter the Scryline app."),
                                     kitFont(14), Role::textSecondary, Qt::AlignHCenter, true, 410),
                        0, Qt::AlignHCenter);
    m_layout->addSpacing(22);

    m_block = new QWidget;
    m_block->setFixedWidth(460);
    m_blockLayout = new QVBoxLayout(m_block);
    m_blockLayout->setContentsMargins(0, 0, 0, 0);
    m_blockLayout->setSpacing(10);
    m_layout->addWidget(m_block, 0, Qt::AlignHCenter);
    m_layout->addStretch(1);

    followAvailability();
    follow(state);
}

// A failed state brings its own message; in any other state the coordinator's current error is
// shown, if it has one. Availability is checked again as well, since this view connects to no
// signal for it.
void AccountSignedOutView::follow(const AuthenticationState &state)
{
    if (state.kind() == AuthenticationState::Case::failed)
        setError(state.failureMessage());
    else
        setError(m_pane->authentication().errorMessage());
    followAvailability();
}

// The label exists only while there is an error, so no empty row takes up space. A changed message
// reuses the label, and no message removes it.
void AccountSignedOutView::setError(const std::optional<QString> &message)
{
    if (!message) {
        if (m_error) {
            m_layout->removeWidget(m_error);
            delete m_error;
            m_error = nullptr;
        }
        return;
    }
    if (!m_error) {
        m_error = new PaneText(*message, kitFont(KitTextStyle::caption), Role::destructiveText, Qt::AlignHCenter, true, 460);
        m_error->setObjectName(QStringLiteral("accountLoginError"));
        m_error->setContentsMargins(0, 14, 0, 0);
        // Under the block, above the stretch; its 14 above come from a spacer row.
        m_layout->insertWidget(m_layout->indexOf(m_block) + 1, m_error, 0, Qt::AlignHCenter);
    }
    m_error->setText(*message);
}

// Replaces the content of the block when the availability differs from the one last shown. An
// equal value returns early, which keeps the keyboard focus on a tile or button while unrelated
// states pass through follow(). m_block itself stays, so the position of the error below it does
// not move.
void AccountSignedOutView::followAvailability()
{
    const ProviderAvailability availability = m_pane->authentication().providerAvailability();
    if (m_shownAvailability == availability)
        return;
    m_shownAvailability = availability;
    delete m_blockContent;
    m_blockContent = new QWidget(m_block);
    auto *content = new QVBoxLayout(m_blockContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    m_blockLayout->addWidget(m_blockContent);

    QPointer<AuthenticationCoordinator> coordinator(&m_pane->authentication());
    // Shared by the Retry and Check again buttons.
    auto reload = [coordinator] {
        if (coordinator)
            startAccountOperation(coordinator->loadProviders(true));
    };

    switch (availability.kind()) {
    case ProviderAvailability::Case::loading: {
        auto *loading = new PaneElement(QAccessible::Animation);
        loading->setObjectName(QStringLiteral("loginProvidersLoading"));
        loading->setAccessibleName(QStringLiteral("Loading login providers\u2026"));
        // The indicator with its label under it; read as one element by its name.
        auto *column = new QVBoxLayout(loading);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new PaneSpinner(16), 0, Qt::AlignHCenter);
        // Takes the text from the accessible name, so what is shown and what is read out cannot
        // drift apart.
        column->addWidget(new PaneText(loading->accessibleName(), kitFont(13), Role::textSecondary, Qt::AlignHCenter,
                                       false),
                          0, Qt::AlignHCenter);
        content->addWidget(loading, 0, Qt::AlignHCenter);
        break;
    }
    case ProviderAvailability::Case::unavailable:
        content->addWidget(new PaneText(QStringLiteral("Login providers are temporarily unavailable."), kitFont(13),
                                        Role::textSecondary, Qt::AlignHCenter, true),
                           0, Qt::AlignHCenter);
        content->addWidget(new SecondaryButton(QStringLiteral("Retry"), QStringLiteral("retryLoginProviders"),
                                               std::nullopt, true, reload),
                           0, Qt::AlignHCenter);
        break;
    case ProviderAvailability::Case::available: {
        auto *tiles = new QWidget;
        auto *row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AccountLayout::tileRowSpacing);
        // The order on screen comes from orderedProviders(), not from the order in which the
        // availability lists them.
        for (const AuthProvider provider : orderedProviders(availability.providers())) {
            auto *tile = new ProviderTile(provider);
            connect(tile, &QAbstractButton::clicked, tile, [coordinator, provider] {
                if (coordinator)
                    startAccountOperation(coordinator->signIn(provider));
            });
            row->addWidget(tile, 0, Qt::AlignVCenter);
        }
        content->addWidget(tiles, 0, Qt::AlignHCenter);
        // Available with an empty list is a valid answer and not the same as unavailable: the row
        // of tiles is then empty, and a hint with a button to ask again takes its place.
        if (availability.providers().empty()) {
            auto *none = new PaneText(QStringLiteral("No login providers are switched on yet. Turn one on in the "
                                                     "analysis service, then check again."),
                                      kitFont(13), Role::textSecondary, Qt::AlignHCenter, true, 410);
            none->setObjectName(QStringLiteral("noLoginProviders"));
            content->addWidget(none, 0, Qt::AlignHCenter);
            content->addSpacing(4);
            content->addWidget(new SecondaryButton(QStringLiteral("Check again"), QStringLiteral("recheckLoginProviders"),
                                                   std::nullopt, true, reload),
                               0, Qt::AlignHCenter);
        }
        break;
    }
    }
}

} // namespace scryline
