#pragma once

#include "model/AnalysisRecords.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include <QAbstractButton>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace scryline {

class KitText;

// The popover's fixed metrics, in pixels.
struct PopoverLayout {
    static constexpr int width = 320;
    static constexpr int horizontalInset = 14;
    static constexpr int headerVerticalInset = 13;
    static constexpr int actionVerticalInset = 12;
    static constexpr int footerVerticalInset = 11;
    static constexpr int blockBottomInset = 12;
    static constexpr int cardRadius = 9;
    static constexpr int rowVerticalInset = 10;
    static constexpr int rowHorizontalInset = 12;
    static constexpr int primaryVerticalInset = 11;
    static constexpr int primaryHorizontalInset = 14;
    static constexpr int primaryRadius = 9;
    static constexpr int eyebrowGap = 7;
    static constexpr int resultActionGap = 14;
    // How often an open popover refreshes the last result's age.
    static constexpr std::chrono::seconds ageRefreshSeconds{30};
};

// The framed container of one block of the popover: the content stacked edge to edge
// on `surfaceCard` in a 1-pixel `surfaceCardBorder` outline. The content brings its
// own padding.
class PopoverCard : public QWidget {
    Q_OBJECT
public:
    explicit PopoverCard(const QList<QWidget *> &content = {}, QWidget *parent = nullptr);
    void addContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// A label on the left (12, `textSecondary`) and a value view on the right. One
// accessibility container carrying the identifier; the value keeps its own element.
class PopoverRow : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    PopoverRow(const QString &label, const QString &identifier, QWidget *value, QWidget *parent = nullptr);

    KitText *labelText() const { return m_label; }
    QWidget *value() const { return m_value; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

private:
    KitText *m_label;
    QWidget *m_value;
};

// The popover's main action across its whole width: the title (13 semibold) at the
// leading edge and, when given, the shortcut (11.5 monospaced, 70 % opacity) at the
// trailing edge; `accentOnFill` on `accentFill`, or `textTertiary` on
// `surfaceSegmentIdle` with a `surfaceInsetBorder` outline while disabled. The whole
// rounded rectangle takes clicks.
class PopoverPrimaryButton : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    PopoverPrimaryButton(const QString &title, const std::optional<QString> &shortcut,
        const std::optional<QString> &spokenShortcut, bool isEnabled, const QString &identifier,
        std::function<void()> action, QWidget *parent = nullptr);

    std::optional<QString> shortcut() const { return m_shortcut; }
    void setShortcutText(const std::optional<QString> &shortcut, const std::optional<QString> &spokenShortcut);
    QColor textColor() const;
    QColor backgroundColor() const;
    std::optional<QColor> outlineColor() const;

    // Where the title and the shortcut are drawn: the title as far as it shows (cut
    // at the end when long), at least 8 + 8 + 8 before the shortcut at the trailing
    // edge, or 8 + 8 before that edge without one.
    struct Areas {
        QRectF title;
        std::optional<QRectF> shortcut;
    };
    Areas areas() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override { return m_spokenShortcut.value_or(QString()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    std::optional<QString> m_shortcut;
    std::optional<QString> m_spokenShortcut;
};

// A quiet text action of the footer: 12 medium `textTertiary`, padded 4 all round,
// the padding taking clicks too.
class PopoverTertiaryButton : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    PopoverTertiaryButton(const QString &title, const QString &identifier, std::function<void()> action,
        QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// The small readiness capsule of the popover's header: a 5-pixel indicator and a
// lower-case label (10.5 monospaced). Read as "Scryline status" with the label as its
// value.
class CompactReadinessPill : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int indicatorSize = 5;

    CompactReadinessPill(ReadinessState state, bool isPaused, QWidget *parent = nullptr);

    void setState(ReadinessState state, bool isPaused);
    ReadinessState state() const { return m_state; }
    bool isPaused() const { return m_isPaused; }
    ReadinessPillMood mood() const { return readinessPillMood(m_state, m_isPaused); }
    QString label() const;
    ScrylineTheme::Role foreground() const;
    ScrylineTheme::Role fill() const;
    ScrylineTheme::Role stroke() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    QString kitAccessibleValue() const override { return label(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReadinessState m_state;
    bool m_isPaused;
};

} // namespace scryline
