#pragma once

#include "model/Options.h"
#include "overlay/OverlayWidgets.h"

#include <QWidget>

#include <functional>

namespace scryline {

// The status of a LeetCode answer as a coloured capsule: "Locally checked" in the
// ok colour, anything else in the pending colour. Placed by the result overlay under
// the question title, which sets the chip's appearance to the tone of its card; it
// says nothing to assistive technologies of its own.
class LeetCodeStatusChip final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    explicit LeetCodeStatusChip(LeetCodeAnswerStatus status, QWidget *parent = nullptr);

    LeetCodeAnswerStatus status() const { return m_status; }
    QString text() const;
    QColor textColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    bool kitAccessibleHidden() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LeetCodeAnswerStatus m_status;
};

// The report that a solution was not saved to the notes folder, in two shapes that
// look alike (dark brown card, orange hairline, the note symbol, the message in
// white, a round close button). Neither follows the user's overlay colours.
//
// Hosting: the result overlay shows a NotesFailureBanner in its own column; the
// coordinator puts a NotesStatusOverlay as the whole content of its Notes panel.
// `onDismiss` runs once per click of the close button; what it does is the host's
// choice. The message is shown as plain text.
class NotesReport : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    QString message() const { return m_message; }
    const std::function<void()> &onDismiss() const { return m_onDismiss; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

protected:
    NotesReport(const QString &message, std::function<void()> onDismiss, QWidget *parent);

    QString m_message;
    std::function<void()> m_onDismiss;
};

class NotesFailureBanner final : public NotesReport {
    Q_OBJECT

public:
    NotesFailureBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class NotesStatusOverlay final : public NotesReport {
    Q_OBJECT

public:
    NotesStatusOverlay(const QString &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The orange of the Notes reports.
QColor notesOrange();

} // namespace scryline
