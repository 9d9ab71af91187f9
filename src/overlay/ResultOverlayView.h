#pragma once

#include "base/Clock.h"
#include "model/AppSettings.h"
#include "model/Options.h"
#include "overlay/Announcer.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/OverlayWidgets.h"
#include "overlay/ResultOverlayState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;
class QVBoxLayout;

namespace scryline {

class CountdownBar;
class LeetCodeStatusChip;
class NotesFailureBanner;
class ResultFooter;

// What a result or error overlay shows. An error passes its message as `text`, kind
// text, no title or status.
struct ResultOverlayContent {
    QString text;
    ResultKind kind = ResultKind::text;
    std::optional<QString> questionTitle;
    std::optional<LeetCodeAnswerStatus> answerStatus;
    bool isError = false;
    AppSettings settings;
    // Length of the visible countdown; absent: no countdown bar.
    std::optional<double> countdownSeconds;
    // The answer was put on the clipboard as the overlay opened.
    bool copiedToClipboard = false;
};

// The content of the result panel: header (mark or warning, title, time left and,
// for LeetCode, a close button), the LeetCode heading with its status chip, the
// Notes-failure banner while the state holds one, the answer laid out by kind, the
// countdown bar and the footer, on the overlay surface. Every outside text is shown
// as plain text; only a LeetCode explanation is selectable.
//
// Hosting: make it the whole content of the result panel. It observes `state` (the
// time left, the pause for the bar, the Notes failure, which its banner clears) and
// reports through `onDismiss` (a click anywhere on a result that is not LeetCode, or
// the LeetCode close button) and `onHover` (pointer in and out); whether the overlay
// then closes is the host's choice. `pasteboard` and `announcer` serve the Copy
// button and must outlive the view.
class ResultOverlayView final : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    ResultOverlayView(const ResultOverlayContent &content, ResultOverlayState &state, OverlayPasteboard &pasteboard,
                      Announcer &announcer, std::function<void()> onDismiss, std::function<void(bool)> onHover,
                      Clock &clock = Clock::system(), QWidget *parent = nullptr);

    const ResultOverlayContent &content() const { return m_content; }
    QString title() const;
    // The LeetCode heading: the question title, else the answer's own "# title",
    // else a fixed fallback.
    QString heading() const;
    QColor foreground() const;
    double bodyPointSize() const;

    // Parts, for hosts and tests; absent where the kind has none.
    FittedLabel *titleLabel() const { return m_titleLabel; }
    FittedLabel *remainingLabel() const { return m_remaining; }
    QWidget *answerView() const { return m_answer; }
    QTextEdit *solutionView() const { return m_solution; }
    OverlayCloseButton *closeButton() const { return m_close; }
    LeetCodeStatusChip *statusChip() const { return m_chip; }
    NotesFailureBanner *notesBanner() const { return m_banner; }
    CountdownBar *countdownBar() const { return m_bar; }
    ResultFooter *footer() const { return m_footer; }

    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }
    QString kitAccessibleHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildLeetCodeHeading(QVBoxLayout *column);
    void buildAnswer(QVBoxLayout *column);
    void updateRemaining();
    void updateBanner();
    void updateSurfaceTone();
    void reportHover(bool inside);

    ResultOverlayContent m_content;
    QPointer<ResultOverlayState> m_state;
    std::function<void()> m_onDismiss;
    std::function<void(bool)> m_onHover;
    bool m_pressed = false;
    bool m_hovered = false;

    FittedLabel *m_titleLabel = nullptr;
    FittedLabel *m_remaining = nullptr;
    OverlayCloseButton *m_close = nullptr;
    LeetCodeStatusChip *m_chip = nullptr;
    QVBoxLayout *m_bannerSlot = nullptr;
    NotesFailureBanner *m_banner = nullptr;
    QWidget *m_answer = nullptr;
    QTextEdit *m_solution = nullptr;
    CountdownBar *m_bar = nullptr;
    ResultFooter *m_footer = nullptr;
};

} // namespace scryline
