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

class QTimer;

namespace scryline {

class AppModel;

// The configuration window itself: a top-level window of fixed size that holds one
// root (the setup wizard or the settings view) and reports its closing.
class ConfigurationWindow final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { setupWizard, settings };

    ConfigurationWindow(Kind kind, QWidget *root);

    Kind kind() const { return m_kind; }
    QWidget *root() const { return m_root; }
    QSize requestedContentSize() const;
    bool hasClosed() const { return m_closed; }
    // Fixes the size to the requested one made to fit the screen the window is on.
    void fitToScreen();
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
    // simply unmapped.
    explicit WindowCoordinator(Clock &clock = Clock::system(), SettingsPanes panes = SettingsPanes::standard(),
                               std::shared_ptr<WindowLeaving> leaving = nullptr, QObject *parent = nullptr);
    ~WindowCoordinator() override;

    void show(AppModel &model, SettingsDestination destination = SettingsDestination::general) override;
    // Closes the window on behalf of the setup wizard.
    void close();

    ConfigurationWindow *window() const { return m_window; }
    SettingsNavigation &navigation() { return m_navigation; }

private:
    void build(AppModel &model);
    // Forgets the window, but only when the one that closed is the one held: a close
    // followed at once by another request must not lose the window that request built.
    // Whether it forgot it.
    bool windowDidClose(QPointer<ConfigurationWindow> closed);
    void forget();

    Clock &m_clock;
    SettingsPanes m_panes;
    std::shared_ptr<WindowLeaving> m_leaving;
    SettingsNavigation m_navigation;
    QPointer<ConfigurationWindow> m_window;
};

} // namespace scryline
