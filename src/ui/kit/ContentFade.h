#pragma once

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QList>
#include <QWidget>

class QPropertyAnimation;

namespace scryline {

// The opacity of a fading widget, safe to nest: a fade may run inside another (a
// panel fading in a card that fades out, anything fading in a pane that fades in).
// Qt's own opacity effect paints a widget it holds at full opacity straight onto
// the device it is drawing to, and an effect further in then opens a second
// painter on that device and paints nothing; this one always draws the widget
// through an image of its own, which an effect inside fills as usual.
class FadeEffect : public QGraphicsOpacityEffect {
    Q_OBJECT
public:
    explicit FadeEffect(QObject *parent = nullptr) : QGraphicsOpacityEffect(parent) {}

protected:
    void draw(QPainter *painter) override;
};

// One fade for content that comes and goes with a choice: a panel that opens or
// closes, a card that takes another's place. Both directions run over `duration`
// seconds (the short reduced fade under Reduce Motion) on the ease-in-out curve.
//
// Fading in shows the widget and lifts it from its current opacity (transparent
// when it was hidden); fading out keeps it in place until it is transparent and
// then hides it. A new fade of the same widget takes over from the one running, so
// opening a panel that is still fading out turns it round without a jump. Once a
// fade ends the effect is dropped and the widget paints plainly again.
void fadeInContent(QWidget *widget, double duration);
void fadeOutContent(QWidget *widget, double duration);

// Shows or hides `widget`, with the fade above when `animated`, else at once (which
// also ends a fade that is running).
void setContentShown(QWidget *widget, bool shown, double duration, bool animated = true);

// Whether the widget is shown and not on its way out.
bool isContentShown(const QWidget *widget);

// The fade running on `widget`, or null: its end value is 1 while fading in and 0
// while fading out. Driving its current time to the duration ends the fade.
QPropertyAnimation *contentFade(const QWidget *widget);

// A holder whose panels lie over one another at its top instead of stacking, so
// that a panel fading out and the one fading in share one place. Its height is the
// tallest shown panel's (nothing when none is shown).
class ContentFadeStack : public QWidget {
    Q_OBJECT
public:
    explicit ContentFadeStack(QWidget *parent = nullptr);

    // Adds a panel, hidden until it is shown.
    void addPanel(QWidget *panel);
};

} // namespace scryline
