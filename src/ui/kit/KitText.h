#pragma once

#include "ui/kit/KitAccessibility.h"
#include "ui/kit/ScrylineTheme.h"

#include <QFont>
#include <QWidget>

namespace scryline {

// A text of the kit: painted as plain text (never interpreted as markup), in a kit
// font and a colour role, on one line cut at its end or wrapped onto as many lines
// as it needs. Assistive technologies read it as static text.
class KitText : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    enum class Lines { one, wrap };

    KitText(const QString &text, const QFont &font, ScrylineTheme::Role color, Lines lines = Lines::one,
            QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    ScrylineTheme::Role colorRole() const { return m_color; }
    void setColorRole(ScrylineTheme::Role color);
    // An explicit colour wins over the role (a pill's label follows its mood).
    Lines lines() const { return m_lines; }
    // Whether the shown text is cut (one line only).
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines == Lines::wrap; }
    int heightForWidth(int width) const override;

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    ScrylineTheme::Role m_color;
    Lines m_lines;
};

} // namespace scryline
