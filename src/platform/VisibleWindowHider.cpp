#include "platform/VisibleWindowHider.h"

#include "base/Background.h"
#include "platform/X11Support.h"
#include "platform/X11WindowLeaving.h"
#include "ui/kit/WindowLeaving.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace scryline {

namespace {

// The toolkit waits a fraction of a second for the keyboard to come back, but on a
// busy machine it hears of the hand-over late. This only ends a wait for a hand-over
// that never comes (the popup never had the keyboard after all).
constexpr Duration focusHandOverBound = std::chrono::seconds(3);

// One round trip on the toolkit's own connection: once it returns, the server has
// processed every unmap sent before it, and says which windows are still viewable.
void waitUntilUnmapped(const std::vector<QPointer<QWindow>> &windows)
{
    xcb_connection_t *connection = x11ToolkitConnection();
    if (!connection)
        return;
    xcb_flush(connection);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const QPointer<QWindow> &window : windows) {
        if (window)
            cookies.push_back(xcb_get_window_attributes(connection, xcb_window_t(window->winId())));
    }
    for (const xcb_get_window_attributes_cookie_t &cookie : cookies)
        std::free(xcb_get_window_attributes_reply(connection, cookie, nullptr));
}

// Hiding the window that has the keyboard ends its activation among the widgets at
// once, while the toolkit keeps it as its focus window until the display server says
// where the focus went, and it gives the server a moment to say so. A window shown
// again within that moment gets the focus back from the window manager, but the
// toolkit takes that for no change and the window stays inactive while it has the
// keyboard: no tool tips, no focus ring, the look of a window in the background.
// Where the toolkit still holds `window` as its focus window, its widget is made the
// active window again; if the focus does not come back, the toolkit's own wait for
// it ends the activation as usual.
void reactivate(QWindow *window)
{
    if (!window || !window->isVisible() || QGuiApplication::focusWindow() != window
        || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            if (QApplication::activeWindow() != widget)
                QApplication::setActiveWindow(widget);
            return;
        }
    }
}

} // namespace

// An open popup has the keyboard: the toolkit grabs it when the popup opens, and the
// popup gives it up with its window. The toolkit then waits a moment for the keyboard
// to come back to the application before it takes it for gone and closes every popup.
// It learns of both from the display server, and on a busy machine late: when the
// capture begins it may not even have heard that the popup took the keyboard. The
// hand-over is over once the toolkit has had the popup as its focus window and has
// let it go.
struct VisibleWindowHider::KeyboardHandOver {
    QPointer<QWindow> popup;
    bool toolkitGaveItThePopup = false;
    CancelToken over;
    QMetaObject::Connection watch;

    ~KeyboardHandOver() { QObject::disconnect(watch); }

    static std::shared_ptr<KeyboardHandOver> follow(QWindow *popup)
    {
        auto handOver = std::make_shared<KeyboardHandOver>();
        handOver->popup = popup;
        handOver->toolkitGaveItThePopup = QGuiApplication::focusWindow() == popup;
        handOver->watch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
            [weak = std::weak_ptr<KeyboardHandOver>(handOver)](QWindow *focus) {
                const std::shared_ptr<KeyboardHandOver> self = weak.lock();
                if (!self)
                    return;
                if (focus && focus == self->popup)
                    self->toolkitGaveItThePopup = true;
                else if (self->toolkitGaveItThePopup)
                    self->over.cancel();
            });
        return handOver;
    }
};

namespace {

// Whether any of `window`, its frame included, stands on a monitor. A window moved
// beyond every monitor (the popover while it is withdrawn) is in no grab: taken away
// and brought back, it would come back though its owner hid it meanwhile.
bool onAMonitor(const QWindow *window)
{
    return standsOnAMonitor(window->frameGeometry());
}

// The toolkit's open popup, when it is among `windows`.
QWindow *openPopupAmong(const std::vector<QPointer<QWindow>> &windows)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *popup = QApplication::activePopupWidget();
    QWindow *window = popup ? popup->window()->windowHandle() : nullptr;
    const bool hidden = std::ranges::any_of(windows, [window](const QPointer<QWindow> &each) { return each == window; });
    return window && hidden ? window : nullptr;
}

} // namespace

// Hears of every top-level window of this process that leaves a monitor, other than
// by the capture's own hand: the toolkit says that a window is hidden before it unmaps
// it (so its place can still be read), and sends it a hide event once it has sent the
// unmap.
class VisibleWindowHider::DepartureHook final : public QObject {
public:
    explicit DepartureHook(VisibleWindowHider &hider) : m_hider(hider)
    {
        QCoreApplication::instance()->installEventFilter(this);
        for (QWindow *window : QGuiApplication::topLevelWindows())
            hear(window);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType()) {
            if (event->type() == QEvent::Show) {
                auto *window = static_cast<QWindow *>(watched);
                hear(window);
                // The toolkit maps the window only after this event: it is taken away
                // once the show is through, before it can draw anything.
                if (m_hider.m_depth > 0 && !window->parent())
                    QMetaObject::invokeMethod(
                        this,
                        [this, window = QPointer<QWindow>(window), round = m_hider.m_round] {
                            m_hider.takeAwayShownMidCapture(window, round);
                        },
                        Qt::QueuedConnection);
            }
            else if (event->type() == QEvent::Hide)
                m_hider.m_departures->left();
        }
        return false;
    }

private:
    void hear(QWindow *window)
    {
        connect(window, &QWindow::visibleChanged, this, &DepartureHook::visibilityChanged, Qt::UniqueConnection);
    }

    void visibilityChanged(bool visible)
    {
        // Also while the window is being destroyed: only what QWindow has is asked. The
        // overlays bypass the window manager, and fade as any other window does.
        auto *window = static_cast<QWindow *>(sender());
        if (visible || m_hider.m_takingAway || !window || window->parent() || !window->handle() || !onAMonitor(window)
            || m_hider.m_outOfSight->leavesInPlace(window))
            return;
        m_hider.m_departures->leaving({window->winId()});
    }

    VisibleWindowHider &m_hider;
};

VisibleWindowHider::VisibleWindowHider(
    std::shared_ptr<ScreenRepaintWatching> repaints, Duration settleTime, Clock &clock, Duration departureMemory)
    : m_repaints(std::move(repaints)), m_settleTime(settleTime), m_clock(clock), m_wait(clock),
      m_departures(std::make_shared<WindowDepartures>(m_repaints, clock, departureMemory))
{
    if (m_repaints && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_departureHook = std::make_unique<DepartureHook>(*this);
}

VisibleWindowHider::~VisibleWindowHider() = default;

std::shared_ptr<VisibleWindowHider> VisibleWindowHider::shared()
{
    static const auto hider = std::make_shared<VisibleWindowHider>();
    return hider;
}

QCoro::Task<void> VisibleWindowHider::hideForCapture(std::optional<Clock::Instant> deadline)
{
    const bool outermost = m_depth++ == 0;
    const quint64 round = outermost ? ++m_round : m_round;
    const Clock::Instant until = deadline.value_or(m_clock.now() + m_settleTime);
    if (outermost)
        m_settled = CancelToken();
    const CancelToken settled = m_settled;
    if (outermost) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && !window->flags().testFlag(Qt::BypassWindowManagerHint) && onAMonitor(window)
                && !m_outOfSight->leavesInPlace(window))
                m_hidden.emplace_back(window);
        }
        QWindow *focus = QGuiApplication::focusWindow();
        const bool focusHidden = std::ranges::any_of(m_hidden, [focus](const QPointer<QWindow> &window) {
            return window == focus;
        });
        m_focused = focusHidden ? focus : nullptr;
        QWindow *popup = openPopupAmong(m_hidden);
        // Followed from before the popup goes, so that no change of focus is missed.
        m_handOver = popup ? KeyboardHandOver::follow(popup) : nullptr;
        m_wait.begin(until);
        m_wait.takeIn(m_departures->recent());
        if (!m_hidden.empty() && m_repaints) {
            // Followed from before the windows go, so that a repaint that comes at
            // once is not missed.
            std::vector<WId> windows;
            for (const QPointer<QWindow> &window : m_hidden) {
                if (window->handle())
                    windows.push_back(window->winId());
            }
            m_wait.follow(*m_repaints, windows);
        }
        // A compositing manager may fade an unmapped window out for longer than the
        // wait, in sight of the grab; one taken out of sight while mapped is gone from
        // its next frame, and keeps the keyboard.
        const bool outOfSight = m_repaints && m_repaints->compositing();
        m_takingAway = true;
        for (const QPointer<QWindow> &window : m_hidden) {
            if (!window) // hiding one window may have taken another with it
                continue;
            if (outOfSight) {
                if (std::optional<X11OutOfSight> away = x11TakeOutOfSight(*window)) {
                    m_outOfSight->takeForCapture(std::move(*away));
                    continue;
                }
            }
            window->setVisible(false);
        }
        m_takingAway = false;
        const std::vector<X11OutOfSight> takenOutOfSight = m_outOfSight->takenByCapture();
        std::erase_if(m_hidden, [&takenOutOfSight](const QPointer<QWindow> &window) {
            return std::ranges::any_of(takenOutOfSight, [&window](const X11OutOfSight &each) { return each.window == window; });
        });
        // A popup taken out of sight holds its grabs: it gives no keyboard up.
        if (m_handOver && !std::ranges::any_of(m_hidden, [this](const QPointer<QWindow> &window) {
                return window == m_handOver->popup;
            }))
            m_handOver.reset();
        waitUntilUnmapped(m_hidden);
        m_wait.windowsGone();
        if (m_hidden.empty() && takenOutOfSight.empty())
            m_wait.finish();
    }
    if (outermost) {
        co_await m_wait.over();
        if (m_depth > 0 && round == m_round && !m_outOfSight->takenByCapture().empty())
            co_await hideWhereStillShown(until);
        settled.cancel();
    } else if (!settled.isCancelled() && m_clock.now() < until) {
        // A nested capture waits too: the outer one may still be settling, or looking
        // at the windows that may still show. Every capture waits at most until the
        // outermost one's deadline.
        try {
            co_await m_clock.sleep(until - m_clock.now(), settled);
        } catch (const CancellationError &) {
            // The outer one's windows are off the screen.
        }
    }
    // A popup of ours that had the keyboard gave it up with its window. Back on the
    // screen before the toolkit has taken the keyboard for gone, the popup would lose
    // it again when the toolkit's wait runs out: the capture waits the hand-over out
    // while the popup is away.
    if (const std::shared_ptr<KeyboardHandOver> handOver = m_handOver; handOver && !handOver->over.isCancelled()) {
        try {
            co_await m_clock.sleep(focusHandOverBound, handOver->over);
        } catch (const CancellationError &) {
            // The toolkit has let the keyboard go.
        }
    }
}

void VisibleWindowHider::takeAwayShownMidCapture(QPointer<QWindow> window, quint64 round)
{
    // Taken as the capture took the others: those that bypass the window manager (the
    // tray icon, the overlays, which wait for the capture themselves), stand beyond
    // every monitor or leave in their place are left alone.
    if (!window || m_depth == 0 || round != m_round || !window->isVisible() || !window->handle() || window->parent()
        || window->flags().testFlag(Qt::BypassWindowManagerHint) || !onAMonitor(window)
        || m_outOfSight->leavesInPlace(window) || m_outOfSight->isTakenByCapture(window))
        return;
    // Followed from before it goes, among the places the capture waits for.
    std::shared_ptr<const WindowDepartures::Place> place =
        m_repaints ? m_departures->leaving({window->winId()}) : nullptr;
    const bool outOfSight = m_repaints && m_repaints->compositing();
    bool takenOutOfSight = false;
    m_takingAway = true;
    if (outOfSight) {
        if (std::optional<X11OutOfSight> away = x11TakeOutOfSight(*window)) {
            m_outOfSight->takeForCapture(std::move(*away));
            takenOutOfSight = true;
        }
    }
    if (!takenOutOfSight) {
        window->setVisible(false);
        // Shown again by its owner after the capture hid it, it is there already.
        if (!std::ranges::any_of(m_hidden, [&window](const QPointer<QWindow> &each) { return each == window; }))
            m_hidden.push_back(window);
        waitUntilUnmapped({window});
    }
    m_takingAway = false;
    m_departures->left();
    if (place)
        m_wait.takeIn({std::move(place)});
}

QCoro::Task<void> VisibleWindowHider::hideWhereStillShown(Clock::Instant deadline)
{
    // A compositor may draw a framed window whole whatever its frame's shape: where
    // the window still shows once its place was drawn, it has not left the frame. It
    // is unmapped then, its place followed from before that.
    if (!m_repaints || m_clock.now() >= deadline)
        co_return;
    std::vector<std::pair<quint64, std::function<bool()>>> looks;
    for (const X11OutOfSight &each : m_outOfSight->takenByCapture()) {
        if (each.window && each.window->handle() && each.window->isVisible() && each.stillShown
            && !m_outOfSight->leavesInPlace(each.window))
            looks.emplace_back(each.capture, each.stillShown);
    }
    if (looks.empty())
        co_return;
    // The looks read the screen through round trips that a busy server answers late:
    // they are taken off the main thread, whose event loop meanwhile reads the drawing
    // that the capture's other waits follow (the tray icon's blank place).
    const quint64 round = m_round;
    // A named job: GCC 12 destroys a lambda temporary inside a co_await expression
    // twice.
    auto looking = [looks = std::move(looks)] {
        std::vector<quint64> shown;
        for (const auto &[serial, stillShown] : looks) {
            if (stillShown())
                shown.push_back(serial);
        }
        return shown;
    };
    const std::vector<quint64> shownStill = co_await runInBackground(std::move(looking));
    // The capture may have ended meanwhile, and its windows come back.
    if (m_depth == 0 || round != m_round || m_clock.now() >= deadline)
        co_return;
    std::vector<X11OutOfSight> stillShown;
    for (const quint64 serial : shownStill) {
        const X11OutOfSight *each = m_outOfSight->takenByCapture(serial);
        // Closed, or leaving by its owner's hand, meanwhile.
        if (!each || !each->window || !each->window->handle() || !each->window->isVisible()
            || m_outOfSight->leavesInPlace(each->window))
            continue;
        if (std::optional<X11OutOfSight> released = m_outOfSight->bringBackFromCapture(serial))
            stillShown.push_back(std::move(*released));
    }
    if (stillShown.empty())
        co_return;
    // Their frames whole again, for the watch to take in the place they show in and for
    // their next showing; the unmapping takes them away.
    for (const X11OutOfSight &each : stillShown)
        x11BringBack(each);
    m_wait.begin(deadline);
    std::vector<WId> windows;
    for (const X11OutOfSight &each : stillShown) {
        if (each.window)
            windows.push_back(each.window->winId());
    }
    m_wait.follow(*m_repaints, windows);
    std::vector<QPointer<QWindow>> showing;
    m_takingAway = true;
    for (const X11OutOfSight &each : stillShown) {
        if (!each.window) // hiding one window may have taken another with it
            continue;
        m_framePositions.emplace_back(each.window, each.window->framePosition());
        each.window->setVisible(false);
        showing.push_back(each.window);
        m_hidden.push_back(each.window);
    }
    m_takingAway = false;
    waitUntilUnmapped(showing);
    m_wait.windowsGone();
    co_await m_wait.over();
}

std::optional<QRegion> VisibleWindowHider::notDrawnAgain() const
{
    if (m_depth == 0)
        return std::nullopt;
    return m_wait.notDrawnAgain(std::nullopt);
}

QRegion VisibleWindowHider::windowsArea() const
{
    if (m_depth == 0)
        return {};
    return m_wait.area();
}

void VisibleWindowHider::showAgain()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    // A wait still under way (a hiding that nobody awaits any more) ends now.
    m_wait.end();
    m_settled.cancel();
    m_handOver.reset();
    const std::vector<QPointer<QWindow>> hidden = std::move(m_hidden);
    m_hidden.clear();
    // One that its owner closed meanwhile stays held as leaving, and leaves the screen
    // as its owner has it: brought back now, it would show until its place is drawn.
    for (const X11OutOfSight &each : m_outOfSight->captureOver())
        x11BringBack(each);
    for (const QPointer<QWindow> &window : hidden) {
        // Hiding keeps a window's native window; closing it meanwhile destroyed it.
        if (window && window->handle())
            window->setVisible(true);
    }
    // A window manager places a framed window that is mapped again as it places a new
    // one, and may put its inside where its frame stood: each comes back where its
    // frame stood.
    for (const auto &[window, framePosition] : std::exchange(m_framePositions, {})) {
        if (window && window->handle() && window->isVisible())
            window->setFramePosition(framePosition);
    }
    reactivate(std::exchange(m_focused, nullptr));
    for (const std::function<void()> &done : std::exchange(m_whenNoCapture, {})) {
        // One of them may begin another capture.
        if (m_depth > 0)
            m_whenNoCapture.push_back(done);
        else
            done();
    }
}

void VisibleWindowHider::whenNoCapture(std::function<void()> done)
{
    if (!done)
        return;
    if (m_depth > 0)
        m_whenNoCapture.push_back(std::move(done));
    else
        done();
}

} // namespace scryline
