#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class QWidget;

namespace scryline {

// Where a companion drawn around `widget` and beyond its edges lives: the nearest
// ancestor that scrolls it (so a part scrolled out of view stays hidden), else its
// window. Null for a window of its own.
QWidget *outsideHost(const QWidget *widget);

// The widgets from `widget`'s parent up to (not including) `host`, each reporting
// its events to `filter` while watched: scrolling or a layout moves an ancestor
// rather than the widget itself.
class AncestorWatch {
public:
    void watch(QWidget *widget, const QWidget *host, QObject *filter);
    void clear();
    bool contains(const QObject *object) const;

private:
    QList<QPointer<QWidget>> m_watched;
    QPointer<QObject> m_filter;
};

// Whether a control's focus is one the user gave it, and so should show its ring:
// not the focus a window hands its first control when it opens, which would ring a
// control the user never chose. A focus the user gave stays shown when the window
// is left and activated again.
class FocusReasonMemory {
public:
    void focusIn(Qt::FocusReason reason);
    void focusOut(Qt::FocusReason reason);
    bool userGiven() const { return m_userGiven; }

private:
    bool m_userGiven = false;
    bool m_keptWhileInactive = false;
};

// The keyboard focus ring of a control, drawn just outside it, 1 to 3 pixels beyond
// its shape, by a companion widget above its neighbours. Drawn by the control
// itself the ring would fall on its own fill (invisible on an accent-filled button
// or a switch that is on) or be cut in half by its edge. The companion lives in the
// nearest ancestor that scrolls the control, else in its window, so neither the
// control's edge nor its parent's cuts the ring, while a part scrolled out of view
// stays hidden. It takes no clicks and no layout space.
class FocusRing : public QObject {
    Q_OBJECT
public:
    struct Shape {
        double radius = 8; // corner radius of the control's shape; < 0: a capsule
        // The shape's rectangle in the control's coordinates; the whole control when empty.
        std::function<QRectF()> area;
        // Whether the ring shows now; when empty, while the control has a focus that
        // the user gave it (see FocusReasonMemory).
        std::function<bool()> shows;
    };

    // Rings `control` from now on; the ring goes with it.
    static FocusRing *attach(QWidget *control, Shape shape);
    // The ring of `control`, if it has one.
    static FocusRing *of(const QWidget *control);
    ~FocusRing() override;

    // The widget that paints the ring while it shows, else null.
    QWidget *ringWidget() const;
    // Reads `shows` again, later in the event loop (a control that keeps its own
    // reason for the ring calls it when that reason changes).
    void refresh();

    // How far the ring reaches beyond the control's shape.
    static constexpr double outset = 3.0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Painter;
    FocusRing(QWidget *control, Shape shape);
    void apply();
    void place();

    QWidget *m_control;
    Shape m_shape;
    QPointer<Painter> m_painter;
    AncestorWatch m_ancestors;
    FocusReasonMemory m_reason;
    bool m_pending = false;
};

} // namespace scryline
