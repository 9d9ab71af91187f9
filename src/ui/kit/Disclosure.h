#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace scryline {

// The clickable header of a collapsible group: the title, a one-line summary of
// the group's settings and a chevron. A click anywhere on it flips the caller's
// open flag, and the chevron turns within the disclosure animation (under Reduce
// Motion the symbol is swapped instead of turned).
class DisclosureHeader : public QAbstractButton, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 46;

    DisclosureHeader(const QString &title, const QString &summary, Binding<bool> isExpanded,
                     const QString &identifier = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString summary() const { return m_summary; }
    void setSummary(const QString &summary);
    bool isExpanded() const { return m_expanded.get(); }
    // The chevron as drawn now: its rotation in degrees (0 right, 90 down) and
    // whether the down symbol is shown instead.
    double chevronRotation() const { return m_rotation; }
    bool showsDownSymbol() const;
    QVariantAnimation *chevronAnimation() const { return m_animation; }
    // Whether the summary is cut to fit.
    bool isSummaryElided() const;
    // A background filling the header (none by default); inside a card it follows
    // the card's rounded corners where the header reaches them.
    void setFill(std::optional<ScrylineTheme::Role> fill);
    std::optional<ScrylineTheme::Role> fill() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Button; }
    QString kitAccessibleValue() const override { return m_summary; }
    QString kitAccessibleHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void toggle();
    void refresh();
    double titleWidthFor(int width) const;

    QString m_title;
    QString m_summary;
    Binding<bool> m_expanded;
    double m_rotation = 0;
    bool m_writing = false;
    std::optional<ScrylineTheme::Role> m_fill;
    QVariantAnimation *m_animation;
};

// The body of a disclosure: it grows from nothing to its content's height when
// opened and shrinks back to nothing when closed, on the disclosure curve (the
// short ease-in-out under Reduce Motion), while the parts it fades come and go on
// the content fade. `gap` is space above the content that comes and goes with it
// (the spacing a card would put above a row of its own). The content is laid out
// at its full height from the top and clipped to the height reached so far; a
// closed body is hidden and takes no room, not even its layout's spacing.
class DisclosureBody : public QWidget {
    Q_OBJECT
public:
    DisclosureBody(QWidget *content, double fadeDuration, int gap = 0, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The parts that fade in and out (by default the content itself): a part the
    // content holds beside others, such as the divider above a list of facts, fades
    // with them.
    void setFadingParts(const QList<QWidget *> &parts);
    bool isOpen() const { return m_open; }
    // Opens or closes the body, animated or at once; a new change takes over from
    // the one running at the height reached.
    void setOpen(bool open, bool animated = true);
    // The height the body takes for `width` now, and at rest when open.
    int revealedHeight(int width) const;
    int fullHeight(int width) const;
    QVariantAnimation *heightAnimation() const { return m_animation; }

private:
    friend class DisclosureBodyLayout;
    void settleAncestorLayouts();

    QWidget *m_content;
    QList<QWidget *> m_fading;
    double m_fadeDuration;
    int m_gap;
    bool m_open = false;
    // The height the running change started from; it ends at the full height when
    // opening and at nothing when closing.
    double m_startHeight = 0;
    double m_progress = 1;
    QVariantAnimation *m_animation;
};

// One fact of a plain list: its label at the leading edge, its value at the
// trailing edge in the caption style, monospaced, `selectValueText`; 5 above and
// below.
class DisclosureRow : public QWidget {
    Q_OBJECT
public:
    DisclosureRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    QWidget *labelWidget() const { return m_label; }
    QWidget *valueWidget() const { return m_value; }

private:
    QWidget *m_label;
    QWidget *m_value;
};

// The swatch of "no background": `surfaceInset` filling all it is given with a
// slashed circle centred on it. Its owner gives it its frame and shape.
class NoBackgroundSwatch : public QWidget {
    Q_OBJECT
public:
    explicit NoBackgroundSwatch(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace scryline
