#pragma once

#include "overlay/DeviceEvictedOrigin.h"
#include "overlay/OverlayWidgets.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace scryline {

// A push button of an account card, drawn as the kit's primary (accent-filled, the
// default button) or secondary button in the look of the application.
class AccountCardButton final : public QPushButton {
    Q_OBJECT

public:
    AccountCardButton(const QString &title, const QString &identifier, bool primary, QWidget *parent);

    QColor textColor() const;
    QColor backgroundColor() const;
    std::optional<QColor> outlineColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_primary;
};

// The two account cards that stop an analysis for account reasons: a dark card with
// white text (they follow neither the overlay colour settings nor the appearance),
// an eyebrow, a title, a body and two buttons, "Not now" (Escape) and the log-in
// button (Return). The buttons, like every control of the application, take its
// light or dark look.
//
// Hosting: make the card the whole content of a focusable panel of 430 × 190
// (sign-in) or 430 × 205 (signed in elsewhere) and activate the panel; Return and
// Escape then reach the buttons from anywhere in the card. Each callback runs once
// per press of its button (click, Return or Escape), never on its own.
class AccountOverlayCard : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    AccountCardButton *primaryButton() const { return m_primary; }
    AccountCardButton *dismissButton() const { return m_dismiss; }
    QString bodyText() const;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

protected:
    struct Content {
        OverlaySymbol symbol;
        QString eyebrow;
        QString title;
        QString body;
        QString primaryTitle;
        QString identifier;
        QString primaryIdentifier;
        QString dismissIdentifier;
    };
    AccountOverlayCard(const Content &content, std::function<void()> onPrimary, std::function<void()> onDismiss,
                       QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AccountCardButton *m_primary = nullptr;
    AccountCardButton *m_dismiss = nullptr;
    FittedLabel *m_body = nullptr;
};

// "LOGIN REQUIRED": shown when an analysis needs a signed-in account.
class AuthenticationRequiredOverlay final : public AccountOverlayCard {
    Q_OBJECT

public:
    AuthenticationRequiredOverlay(DeviceEvictedOrigin origin, std::function<void()> onLogin,
                                  std::function<void()> onDismiss, QWidget *parent = nullptr);

    const std::function<void()> &onLogin() const { return m_onLogin; }
    const std::function<void()> &onDismiss() const { return m_onDismiss; }

private:
    std::function<void()> m_onLogin;
    std::function<void()> m_onDismiss;
};

// "SIGNED IN ELSEWHERE": shown when the account moved to another computer.
class DeviceEvictedOverlay final : public AccountOverlayCard {
    Q_OBJECT

public:
    DeviceEvictedOverlay(DeviceEvictedOrigin origin, std::function<void()> onOpenAccount,
                         std::function<void()> onDismiss, QWidget *parent = nullptr);

    DeviceEvictedOrigin origin() const { return m_origin; }
    const std::function<void()> &onOpenAccount() const { return m_onOpenAccount; }
    const std::function<void()> &onDismiss() const { return m_onDismiss; }

private:
    DeviceEvictedOrigin m_origin;
    std::function<void()> m_onOpenAccount;
    std::function<void()> m_onDismiss;
};

} // namespace scryline
