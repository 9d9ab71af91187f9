#pragma once

#include "ui/kit/KitAccessibility.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace scryline {

// The circled "i" beside a group heading. While the pointer is inside its 28-point
// square a bubble explains the group; the bubble fades in and out over 0.16 s, lies
// over the neighbouring views and lets every click through to what is under it.
// Assistive technologies read "More information" with the text as its value,
// whether or not the bubble shows. It takes no keyboard focus and has no action.
class InfoHint : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int glyphDiameter = 20;
    static constexpr int hitTarget = 28;
    static constexpr double ringOpacity = 0.7;
    static constexpr int bubbleWidth = 280;

    explicit InfoHint(const QString &text, const QString &identifier = {}, QWidget *parent = nullptr);
    ~InfoHint() override;

    QString text() const { return m_text; }
    bool isHovering() const { return m_hovering; }
    // The bubble (while it exists: shown or fading out); null otherwise.
    QWidget *bubble() const;
    QVariantAnimation *bubbleAnimation() const { return m_animation; }

    QSize sizeHint() const override { return {hitTarget, hitTarget}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    QString kitAccessibleValue() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Bubble;
    void setHovering(bool hovering);
    void placeBubble();

    QString m_text;
    bool m_hovering = false;
    QPointer<Bubble> m_bubble;
    QVariantAnimation *m_animation;
};

} // namespace scryline
