#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/KitText.h"

#include <QMargins>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace scryline {

// A vertical layout on `owner`, its items `spacing` apart inside `margins` (none by
// default): the panes' columns and groups.
QVBoxLayout *verticalStack(QWidget *owner, int spacing, QMargins margins = {});

// The two ends of a slider's range on a row under it (11, `textTertiary`): `low` at
// the leading end, `high` at the trailing end, a space of at least 8 between them
// in a stack of the default spacing. Hidden from accessibility: the slider reads
// its own value out.
QHBoxLayout *rangeLegend(const QString &low, const QString &high);

// The window's background: nothing but `surfaceWindow`, filling all it is given.
class WindowBackground : public QWidget {
    Q_OBJECT
public:
    explicit WindowBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card: the content stacked on `surfaceCard` inside a rounded outline with a soft
// shadow. SettingsCard (radius 13) spaces its content 12 apart, 16 in from its
// edges; GroupedCard (radius 11) lays its rows edge to edge, the rows bringing
// their own margins. The shadow is drawn in the 2 pixels below the card.
class KitCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int shadowRoom = 2;

    // Adds a row under the others, above the trailing stretch.
    void addContent(QWidget *content);
    // Deletes every row (and nested layout) added so far, ready for a rebuild; the
    // trailing stretch stays, so rows added next stack in order at the top.
    void clearContent();
    QVBoxLayout *contentLayout() const { return m_layout; }
    double cornerRadius() const { return m_radius; }
    // The card's own rectangle (without the shadow's room).
    QRectF cardRect() const;

protected:
    KitCard(double radius, int spacing, int margin, const QList<QWidget *> &content, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    QVBoxLayout *m_layout;
};

class SettingsCard : public KitCard {
    Q_OBJECT
public:
    explicit SettingsCard(const QList<QWidget *> &content = {}, QWidget *parent = nullptr);
};

class GroupedCard : public KitCard {
    Q_OBJECT
public:
    explicit GroupedCard(const QList<QWidget *> &content = {}, QWidget *parent = nullptr);
};

// A group title: upper-cased, 10.5 semibold monospaced, tracking 1.365, `textTertiary`.
class SectionEyebrow : public KitText {
    Q_OBJECT
public:
    explicit SectionEyebrow(const QString &text, const QString &identifier = {}, QWidget *parent = nullptr);
};

// A value: as given, 12.5 medium monospaced, `accentFill`.
class ValueText : public KitText {
    Q_OBJECT
public:
    explicit ValueText(const QString &text, const QString &identifier = {}, QWidget *parent = nullptr);
};

// A tag: upper-cased, 10.5 medium monospaced, tracking 0.735, `accentFill` on
// `selectFill` in a rounded outline of `accentStatusBorder`.
class Tag : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit Tag(const QString &text, const QString &identifier = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A 1-pixel `surfaceCardBorder` rule between a card's rows; decoration, hidden from
// assistive technologies.
class CardDivider : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit CardDivider(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Separator; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One group of a pane: its eyebrow title over a GroupedCard of the content, 9
// apart. An accessibility container named by the title; its rows stay reachable.
class SettingsGroup : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int sectionGap = 26; // between a pane's groups
    static constexpr int eyebrowGap = 9;  // between the eyebrow and its card

    SettingsGroup(const QString &title, const QString &identifier, const QList<QWidget *> &content,
                  QWidget *parent = nullptr);

    SectionEyebrow *eyebrow() const { return m_eyebrow; }
    GroupedCard *card() const { return m_card; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

private:
    SectionEyebrow *m_eyebrow;
    GroupedCard *m_card;
};

// A labelled row of a card: the label (13.5 medium, `textPrimary`, wrapping) over an
// optional helper line (12, `textTertiary`, one line), free space of at least 16,
// then the control; 16 in at the sides, 13 at top and bottom, at least 46 high. An
// empty helper still shows its (empty) line; only an absent one removes it.
class SettingsRow : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 46;

    SettingsRow(const QString &label, const std::optional<QString> &helper, const QString &identifier,
                QWidget *control, QWidget *parent = nullptr);

    KitText *labelText() const { return m_label; }
    KitText *helperText() const { return m_helper; }
    QWidget *control() const { return m_control; }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

private:
    KitText *m_label;
    KitText *m_helper = nullptr;
    QWidget *m_control;
};

} // namespace scryline
