#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace scryline {

// Stand-in content for overlay panels whose own views are not built yet: a rounded
// card with a title and a plain-text message that reports clicks and hovering.
class PlaceholderOverlayView final : public QWidget {
    Q_OBJECT

public:
    PlaceholderOverlayView(const QString &title, const QString &text, const QColor &fill,
        std::function<void()> onClick = {}, std::function<void(bool)> onHover = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_title;
    QString m_text;
    QColor m_fill;
    std::function<void()> m_onClick;
    std::function<void(bool)> m_onHover;
};

// Stand-in for the two account cards: a message with a dismiss button (Escape) and
// a primary button (Return).
class PlaceholderCardView final : public QWidget {
    Q_OBJECT

public:
    PlaceholderCardView(const QString &title, const QString &primaryTitle, const QString &identifier,
        std::function<void()> onPrimary, std::function<void()> onDismiss, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace scryline
