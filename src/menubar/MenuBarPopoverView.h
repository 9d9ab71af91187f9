#pragma once

#include "analysis/AppModel.h"
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "menubar/MenuBarPopoverState.h"
#include "menubar/PopoverDropdowns.h"
#include "ui/kit/KitAccessibility.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace scryline {

class CompactReadinessPill;
class KitText;
class PopoverDropdownList;
class PopoverDropdownTrigger;
class PopoverPrimaryButton;
class TextButton;

// What the popover's buttons do once the popover has asked to be closed. By default
// each calls the model; the host may replace one (it starts the analysis only after
// the popover is off the screen, so that the capture does not contain it).
struct MenuBarPopoverCommands {
    std::function<void()> analyze;
    std::function<void()> copyLastResult;
    std::function<void()> showLastResultAgain;
    std::function<void()> presentSettings;
    std::function<void()> togglePaused;
    std::function<void()> terminate;

    static MenuBarPopoverCommands forModel(AppModel &model);
};

// The last answer in the popover: 12 pt, 6 between lines, at most four lines, the
// fourth cut with an ellipsis when the answer goes on. Read out whole as the value
// of "Last answer". Plain text.
class PopoverAnswerText : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    static constexpr int maximumLines = 4;
    static constexpr int lineSpacing = 6;

    explicit PopoverAnswerText(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The lines shown at `width` (the last one carries the ellipsis when cut).
    QStringList shownLines(int width) const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::StaticText; }
    QString kitAccessibleValue() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Lines {
        QStringList shown;
        bool elided = false;
    };
    Lines layOut(int width) const;

    QString m_text;
    mutable int m_cachedWidth = -1;
    mutable Lines m_cached;
};

// The content of the tray icon's popover: the header with the readiness pill, the
// analyse button, the quick settings (Preset and Trigger dropdowns, the analysis
// mode), the last result, the caption of a refused dropdown choice, and the footer
// with Settings, Pause or Resume and Quit. 320 wide, as tall as its content. Every
// text comes from the model's settings and last analysis through MenuBarPopoverState,
// rebuilt at each change; the last result's age follows a clock that ticks every 30 s
// while the popover is shown. Each showing starts clean: the clock reset, no caption.
class MenuBarPopoverView : public QWidget, public KitAccessible {
    Q_OBJECT

public:
    MenuBarPopoverView(AppModel &model, PopoverDropdownController &dropdowns, Clock &clock = Clock::system(),
        QWidget *parent = nullptr);
    ~MenuBarPopoverView() override;

    MenuBarPopoverCommands &commands() { return m_commands; }

    // What the view shows now.
    MenuBarPopoverState state() const;
    QDateTime now() const { return m_now; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // The trigger that holds the keyboard focus among the two.
    std::optional<PopoverDropdownID> focusedDropdown() const;
    PopoverDropdownTrigger *trigger(PopoverDropdownID id) const;
    PopoverDropdownList *dropdownList() const { return m_list; }
    // The two dropdowns as they would open now.
    PopoverDropdownSpec spec(PopoverDropdownID id);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role kitAccessibleRole() const override { return QAccessible::Grouping; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void render();
    // Hangs the open list under its trigger; false when there is nowhere to hang it.
    bool placeDropdown();
    // Keeps the open list under its trigger as the popover's layout changes, and shows
    // it once its trigger is laid out when it had none to hang from as it opened.
    void followTrigger();
    void dropdownOpenChanged();
    void apply(const std::function<void(AppSettings &)> &edit);
    PopoverDropdownSpec presetSpec();
    PopoverDropdownSpec triggerSpec();
    PopoverSettingsEdit settingsEdit();
    // Asks the host to close the popover, then runs the command.
    static void run(bool restoringFocus, const std::function<void()> &command);
    QCoro::Task<void> runClock(CancelToken token);
    void stopClock();

    QPointer<AppModel> m_model;
    QPointer<PopoverDropdownController> m_dropdowns;
    Clock &m_clock;
    MenuBarPopoverCommands m_commands;
    QDateTime m_now;
    std::optional<QString> m_errorMessage;
    std::optional<PopoverDropdownID> m_lastOpen;
    std::optional<CancelToken> m_clockTask;

    CompactReadinessPill *m_pill = nullptr;
    PopoverPrimaryButton *m_analyze = nullptr;
    PopoverDropdownTrigger *m_presetTrigger = nullptr;
    PopoverDropdownTrigger *m_triggerTrigger = nullptr;
    KitText *m_modeValue = nullptr;
    QWidget *m_lastResultSection = nullptr;
    KitText *m_eyebrow = nullptr;
    PopoverAnswerText *m_answer = nullptr;
    QWidget *m_errorBlock = nullptr;
    KitText *m_errorCaption = nullptr;
    TextButton *m_pauseButton = nullptr;
    PopoverDropdownList *m_list = nullptr;
};

} // namespace scryline
