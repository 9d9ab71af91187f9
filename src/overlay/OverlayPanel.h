#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

namespace scryline {

class OverlayDisplayServing;

// A floating top-level window for one overlay. It sits above other windows, full
// screen ones included, on every desktop, out of the task bar and the pager, and
// never takes focus from the user's application. The exception is a keyboard panel
// (the two account cards): X11 has no window that takes keys without taking focus,
// so it is a managed dialog, kept above and on every desktop, that asks to be
// activated so that its buttons take Return and Escape.
//
// With a compositing manager the panel is translucent and its content paints its
// own rounded, possibly see-through surface; its shape keeps the pixels that surface
// covers at least about half of and leaves out the rest of the rounded corners, so
// that a compositor's shadow, which follows the shape and is drawn nowhere inside
// it, shades the corners and the rounding's outer edge as it shades the sides.
// Without one, see-through pixels would show black, so the panel fills itself
// opaquely with `opaqueFill` and cuts the rounded corners away with a shape mask;
// content should then paint opaquely too (isTranslucent() says which).
class OverlayPanel final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Takes clicks and hovering; otherwise every click goes to what lies below.
        bool interactive = true;
        // An activated dialog that takes the keyboard.
        bool acceptsKeyboard = false;
        // A drop shadow. Only a compositing manager can draw one; the panel tells it
        // whether to.
        bool hasShadow = true;
        // The fill behind the content when the panel cannot be translucent.
        QColor opaqueFill = QColor(0x1c, 0x1d, 0x1f);
        // Radius of the rounded corners the content draws.
        int cornerRadius = 11;
        // The accessible name of the window.
        QString accessibleName;
    };

    // Takes ownership of `content`, which fills the panel.
    OverlayPanel(QWidget *content, const Options &options);
    ~OverlayPanel() override;

    // Places the panel at `frame` (global, logical pixels) and puts it on screen.
    // A keyboard panel asks to be activated; any other panel leaves focus where it is.
    void present(const QRect &frame);
    // Takes the panel off every monitor for a screen grab; present() brings it back.
    // A panel outside the window manager's hands is moved beyond the screen's top-left
    // corner and stays mapped: a compositing manager draws again at once what a moved
    // window uncovered, while it may fade one that is unmapped out slowly, in sight
    // of the grab. A keyboard panel is hidden: its window manager decides where it
    // stands.
    void leaveScreen();

    const Options &options() const { return m_options; }
    QWidget *content() const { return m_content; }
    bool isTranslucent() const { return m_translucent; }

    // Puts this panel directly below `other`'s top-level window (its frame, when the
    // window manager gave it one), so that a card that takes the keyboard is not
    // covered by an overlay that stays above everything.
    void stackBelow(const QWidget *other);

    // The display server's side of every panel, installed once at start-up before
    // the first panel; without one (offscreen) the panels are opaque and unhinted.
    static void setDisplayServing(std::shared_ptr<OverlayDisplayServing> display);
    static OverlayDisplayServing *displayServing();
    // Whether a compositing manager runs; false without a display server.
    static bool compositorRunning();
    // Whether `widget` lies in a panel that cannot be translucent: its content must
    // paint opaquely.
    static bool paintsOpaquely(const QWidget *widget);

signals:
    // A keyboard panel became the active window.
    void activated();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyDesktopHints();
    void updateShape();

    Options m_options;
    QWidget *m_content;
    bool m_translucent;
};

} // namespace scryline
