#pragma once

#include "analysis/AppPresentation.h"
#include "base/Clock.h"
#include "ui/settings/SettingsNavigation.h"
#include "ui/kit/WindowLeaving.h"
#include "ui/settings/SettingsPanes.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScreen;
class QTimer;

namespace scryline {

class AppModel;
class PointerLocating;

// The configuration window itself: a top-level window of fixed size that holds one
// root (the setup wizard or the settings view) and reports its closing.
class ConfigurationWindow final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { setupWizard, settings };

    // `screen` is the monitor the window is first centred on and fitted to; without
    // one, the window's own screen.
    ConfigurationWindow(Kind kind, QWidget *root, QScreen *screen = nullptr);

    Kind kind() const { return m_kind; }
    QWidget *root() const { return m_root; }
    QSize requestedContentSize() const;
    bool hasClosed() const { return m_closed; }
    // Fixes the size to the requested one made to fit the monitor the window is on.
    // While the window is first placed, it also keeps its frame within that monitor;
    // afterwards the window stands wherever it is put.
    void fitToScreen();
    // The monitor the window is on: the one it is being placed on, then the one that
    // holds the centre of its frame.
    QScreen *monitor() const;
    // Shows the window (again) and asks the window manager to make it the active one.
    void bringForward();
    // How the window leaves the screen when it is hidden or closed; without one it is
    // simply unmapped.
    void setLeaving(std::shared_ptr<WindowLeaving> leaving) { m_hiding.setLeaving(std::move(leaving)); }
    bool isLeaving() const { return m_hiding.isLeaving(); }
    // Deletes the window (later) once it is hidden: a window still leaving the screen
    // would be unmapped at once by its deletion.
    void deleteOnceHidden();
    void setVisible(bool visible) override;

signals:
    void closed(scryline::ConfigurationWindow *window);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int frameHeight() const;
    // The window manager's frame around the window, once it has one.
    std::optional<QMargins> knownFrame() const;
    void awaitFrame();

    Kind m_kind;
    QWidget *m_root;
    bool m_closed = false;
    bool m_centred = false;
    // From its building until its frame has been kept within its monitor once.
    bool m_placing = true;
    QPointer<QScreen> m_placement;
    QTimer *m_frameCheck;
    int m_frameChecks = 0;
    LeavingOnHide m_hiding;
};

// Owns the one configuration window: builds it on demand with the setup wizard
// while setup is incomplete and with the settings view afterwards, brings an open
// one forward (it keeps its root), and forgets it when it closes. The destination
// of every request is written into the navigation, which outlives every window.
class WindowCoordinator final : public QObject, public ConfigurationWindowPresenting {
    Q_OBJECT

public:
    // `leaving` takes each window off the screen when it closes; without one it is
    // simply unmapped. A new window opens on the monitor under the pointer that
    // `pointer` finds (the toolkit's pointer without one).
    explicit WindowCoordinator(Clock &clock = Clock::system(), SettingsPanes panes = SettingsPanes::standard(),
                               std::shared_ptr<WindowLeaving> leaving = nullptr,
                               std::shared_ptr<const PointerLocating> pointer = nullptr, QObject *parent = nullptr);
    ~WindowCoordinator() override;

    void show(AppModel &model, SettingsDestination destination = SettingsDestination::general) override;
    // Closes the window on behalf of the setup wizard.
    void close();

    ConfigurationWindow *window() const { return m_window; }
    SettingsNavigation &navigation() { return m_navigation; }

private:
    void build(AppModel &model);
    // The monitor under the pointer, or the primary one when the pointer is over none.
    QScreen *screenUnderPointer() const;
    // Forgets the window, but only when the one that closed is the one held: a close
    // followed at once by another request must not lose the window that request built.
    // Whether it forgot it.
    bool windowDidClose(QPointer<ConfigurationWindow> closed);
    void forget();

    Clock &m_clock;
    SettingsPanes m_panes;
    std::shared_ptr<WindowLeaving> m_leaving;
    std::shared_ptr<const PointerLocating> m_pointer;
    SettingsNavigation m_navigation;
    QPointer<ConfigurationWindow> m_window;
};

} // namespace scryline
