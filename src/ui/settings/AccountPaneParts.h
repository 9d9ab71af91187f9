#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/KitText.h"
#include "ui/kit/ScrylineTheme.h"

#include <QFont>
#include <QWidget>

class QVariantAnimation;

// Small drawn elements of the Account pane's views.

namespace scryline {

// A kit text as the account views make them: aligned and wrapped as asked, at most
// `maximumWidth` wide when one is set.
class PaneText final : public KitText {
    Q_OBJECT
public:
    PaneText(const QString &text, const QFont &font, ScrylineTheme::Role color, Qt::Alignment alignment,
             bool wraps, int maximumWidth = 0, QWidget *parent = nullptr);
};

// The pane's symbols, drawn in a colour role; decoration, hidden from assistive
// technologies.
enum class AccountSymbol {
    wifiExclamation,     // "wifi.exclamationmark"
    exclamationCircle,   // "exclamationmark.circle"
    checkmarkCircleFill, // "checkmark.circle.fill"
    xmarkCircle,         // "xmark.circle"
    arrowUturnBackward,  // "arrow.uturn.backward"
    minusCircle,         // "minus.circle"
};

class AccountGlyph final : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    AccountGlyph(AccountSymbol symbol, ScrylineTheme::Role color, double pointSize, QWidget *parent = nullptr);

    AccountSymbol symbol() const { return m_symbol; }
    ScrylineTheme::Role colorRole() const { return m_color; }
    void setColorRole(ScrylineTheme::Role color);

    QSize sizeHint() const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountSymbol m_symbol;
    ScrylineTheme::Role m_color;
    double m_pointSize;
};

// The small indeterminate progress indicator: an open arc turning while shown.
class PaneSpinner final : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit PaneSpinner(int diameter = 16, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    // Draws the indicator of `diameter` scaled by `scale` about the widget's centre,
    // line and all, as a smaller copy of the same indicator.
    void setScale(double scale);
    double drawnDiameter() const { return m_diameter * m_scale; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Animation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    double m_scale = 1;
    double m_angle = 0;
    QVariantAnimation *m_turn;
};

// A bundled image (a provider logo) drawn into its square; decoration.
class PaneImage final : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    PaneImage(const QString &assetName, int size, QWidget *parent = nullptr);

    QString assetName() const { return m_asset; }
    QSize sizeHint() const override { return {m_size, m_size}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Graphic; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_asset;
    int m_size;
};

// A stack of widgets that a screen reader reads as one element (a status row, the
// progress view).
class PaneElement final : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit PaneElement(QAccessible::Role role = QAccessible::StaticText, QWidget *parent = nullptr)
        : QWidget(parent), m_role(role)
    {
        ensureKitAccessibility();
    }
    QAccessible::Role kitAccessibleRole() const override { return m_role; }
    bool kitAccessibleCombinesChildren() const override { return m_combines; }
    QString kitAccessibleValue() const override { return m_value; }
    // A container whose children stay reachable instead.
    void setCombinesChildren(bool combines) { m_combines = combines; }
    bool kitAccessibleHidden() const override { return m_hidden; }
    void setAccessibleValue(const QString &value) { m_value = value; }
    void setAccessibleHidden(bool hidden) { m_hidden = hidden; }

private:
    QAccessible::Role m_role;
    QString m_value;
    bool m_hidden = false;
    bool m_combines = true;
};

} // namespace scryline
