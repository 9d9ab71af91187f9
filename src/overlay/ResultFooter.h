#pragma once

#include "model/AppSettings.h"
#include "overlay/Announcer.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayTexts.h"
#include "overlay/OverlayWidgets.h"

#include <QAbstractButton>
#include <QWidget>

namespace scryline {

// The Copy button of the result footer: a symbol and a word in an outlined
// rounded rectangle, "Copy" until it has copied once and "Copied" after.
class FooterCopyButton final : public QAbstractButton {
    Q_OBJECT

public:
    FooterCopyButton(const QColor &tint, QWidget *parent = nullptr);

    void setCopied(bool copied);
    bool isCopied() const { return m_copied; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    bool m_copied = false;
};

// The bottom row of a result overlay: the dismissal hint, and either the note that
// the answer is already on the clipboard or the Copy button. Every press of Copy
// copies the answer (with the settings' prompt rule), shows "Copied", announces
// "Copied to clipboard" and logs it; the button stays enabled.
//
// Hosting: built by ResultOverlayView. `pasteboard` and `announcer` must outlive it.
class ResultFooter final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    ResultFooter(const QString &hint, ResultCopyState copyState, const QString &answer, const QColor &tint,
                 const AppSettings &settings, OverlayPasteboard &pasteboard, Announcer &announcer,
                 QWidget *parent = nullptr);

    static constexpr double quietOpacity = 0.6;

    bool didCopy() const { return m_didCopy; }
    FittedLabel *hintLabel() const { return m_hint; }
    // Absent when the answer was already on the clipboard.
    FooterCopyButton *copyButton() const { return m_copyButton; }
    FittedLabel *copiedNote() const { return m_copiedNote; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

private:
    void copy();

    QString m_answer;
    AppSettings m_settings;
    OverlayPasteboard &m_pasteboard;
    Announcer &m_announcer;
    bool m_didCopy = false;
    FittedLabel *m_hint;
    FooterCopyButton *m_copyButton = nullptr;
    FittedLabel *m_copiedNote = nullptr;
};

} // namespace scryline
