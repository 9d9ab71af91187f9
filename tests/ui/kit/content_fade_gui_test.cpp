// The one fade of content that comes and goes: both directions, the hand-over when
// a fade is turned round, and the holder that lets two panels share one place.

#include "ui/kit/ContentFade.h"
#include "ui/kit/ScrylineMotion.h"

#include "KitTestSupport.h"
#include "support/QtMessageRecorder.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scryline;
using namespace scryline::test;

namespace {

QWidget *box(int height, QWidget *parent = nullptr)
{
    auto *widget = new QWidget(parent);
    widget->setMinimumHeight(height);
    widget->setMaximumHeight(height);
    return widget;
}

double opacity(const QWidget *widget)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Runs the widget's fade to its end, as the animation timer would.
void finish(const QWidget *widget)
{
    QPropertyAnimation *fade = contentFade(widget);
    ASSERT_NE(fade, nullptr);
    fade->setCurrentTime(fade->duration());
}

TEST(ContentFade, BothDirectionsRunTheirDurationAndTheOutgoingWidgetIsHiddenAtTheEnd)
{
    struct Case {
        bool reduceMotion;
        int milliseconds;
    };
    for (const Case &c : {Case{false, 220}, Case{true, 160}}) {
        SCOPED_TRACE(c.reduceMotion);
        ReduceMotion motion(c.reduceMotion);
        QWidget window;
        QWidget *panel = box(40, &window);
        panel->hide();
        window.show();

        fadeInContent(panel, 0.22);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(isContentShown(panel));
        QPropertyAnimation *in = contentFade(panel);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->duration(), c.milliseconds);
        EXPECT_EQ(in->easingCurve(), ScrylineMotion::easeInOutCurve());
        EXPECT_DOUBLE_EQ(opacity(panel), 0.0) << "starts transparent";
        finish(panel);
        EXPECT_EQ(contentFade(panel), nullptr);
        EXPECT_EQ(panel->graphicsEffect(), nullptr) << "paints plainly once shown";

        fadeOutContent(panel, 0.22);
        QPropertyAnimation *out = contentFade(panel);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->duration(), c.milliseconds);
        EXPECT_EQ(out->endValue().toDouble(), 0.0);
        EXPECT_FALSE(isContentShown(panel));
        out->setCurrentTime(c.milliseconds / 2);
        EXPECT_TRUE(panel->isVisible()) << "stays in place while it fades";
        EXPECT_GT(opacity(panel), 0.0);
        EXPECT_LT(opacity(panel), 1.0);
        finish(panel);
        EXPECT_FALSE(panel->isVisible()) << "gone once transparent";
        EXPECT_EQ(panel->graphicsEffect(), nullptr);
    }
}

TEST(ContentFade, TurningAFadeRoundStartsWhereItStandsAndKeepsTheWidget)
{
    ReduceMotion motion(false);
    QWidget window;
    QWidget *panel = box(40, &window);
    window.show();

    fadeOutContent(panel, 0.22);
    contentFade(panel)->setCurrentTime(110);
    const double halfway = opacity(panel);
    fadeInContent(panel, 0.22);
    QPropertyAnimation *in = contentFade(panel);
    ASSERT_NE(in, nullptr);
    EXPECT_DOUBLE_EQ(in->startValue().toDouble(), halfway) << "no jump to transparent";
    finish(panel);
    EXPECT_TRUE(panel->isVisible()) << "the fade-out that was turned round hides nothing";
    EXPECT_EQ(panel->graphicsEffect(), nullptr);

    // At once: a running fade ends and the widget takes its state.
    fadeOutContent(panel, 0.22);
    setContentShown(panel, false, 0.22, false);
    EXPECT_EQ(contentFade(panel), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->graphicsEffect(), nullptr);

    fadeOutContent(panel, 0.22);
    EXPECT_EQ(contentFade(panel), nullptr) << "nothing on screen to fade";
}

// A plain block of one colour.
class Block final : public QWidget {
public:
    Block(QColor color, QWidget *parent) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

TEST(ContentFade, AFadeInsideAnotherPaintsItsContentInEveryFrame)
{
    // A panel fading in inside a card that fades out (or in, as a pane does when it
    // is shown), sampled over both fades: at each frame the panel's colour shows
    // through as much as the two opacities let it, and Qt reports no painter that
    // could not begin.
    ReduceMotion motion(false);
    struct Case {
        const char *name;
        bool outerFadesIn;
    };
    for (const Case &c : {Case{"card fading out", false}, Case{"pane fading in", true}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 200);
        auto *outer = new Block(Qt::blue, &window);
        outer->setGeometry(10, 10, 180, 180);
        auto *inner = new Block(Qt::red, outer);
        inner->setGeometry(20, 20, 120, 120);
        inner->hide();
        if (c.outerFadesIn)
            outer->hide();
        window.show();

        test::QtMessageRecorder messages;
        fadeInContent(inner, 0.22);
        if (c.outerFadesIn)
            fadeInContent(outer, 0.22);
        else
            fadeOutContent(outer, 0.22);
        QPropertyAnimation *innerFade = contentFade(inner);
        QPropertyAnimation *outerFade = contentFade(outer);
        ASSERT_NE(innerFade, nullptr);
        ASSERT_NE(outerFade, nullptr);

        // The frames: the outer fade at each step, the inner one a little behind.
        for (const double progress : {0.0, 0.3, 0.5, 0.7, 0.9}) {
            const int at = int(progress * outerFade->duration());
            outerFade->setCurrentTime(at);
            innerFade->setCurrentTime(std::min(innerFade->duration() - 1, at + 60));
            const double o = opacity(outer);
            const double i = opacity(inner);
            const QImage frame = window.grab().toImage();
            const auto red = [&frame](QPoint p) { return frame.pixelColor(p * frame.devicePixelRatio()).red(); };
            // Red over the outer card's blue: the red channel rises by 255 × i × o.
            const int lift = red(QPoint(80, 80)) - red(QPoint(180, 180));
            EXPECT_NEAR(lift, 255 * i * o, 12) << "at " << at << " ms, outer " << o << ", inner " << i;
        }
        for (const QString &message : messages.messages())
            EXPECT_FALSE(message.contains(QStringLiteral("QPainter"))) << message.toStdString();
    }
}

TEST(ContentFadeStack, PanelsShareOnePlaceAndTheTallestShownSetsTheHeight)
{
    ReduceMotion motion(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *stack = new ContentFadeStack;
    QWidget *tall = box(80);
    QWidget *short_ = box(30);
    stack->addPanel(tall);
    stack->addPanel(short_);
    layout->addWidget(stack);
    layout->addStretch(1);
    window.resize(300, 400);
    window.show();
    auto settle = [&] { layout->activate(); };

    settle();
    EXPECT_FALSE(tall->isVisible());
    EXPECT_EQ(stack->height(), 0) << "no panel, no room";

    fadeInContent(short_, 0.22);
    settle();
    EXPECT_EQ(stack->height(), 30);

    // A cross-fade: the outgoing panel stays until its fade ends, in the same place.
    fadeOutContent(short_, 0.22);
    fadeInContent(tall, 0.22);
    settle();
    EXPECT_TRUE(short_->isVisible());
    EXPECT_EQ(short_->y(), tall->y());
    EXPECT_EQ(stack->height(), 80);
    finish(short_);
    finish(tall);
    settle();
    EXPECT_FALSE(short_->isVisible());
    EXPECT_EQ(stack->height(), 80);
    EXPECT_EQ(tall->width(), 300);
}

TEST(ContentFadeStack, APanelOfWrappingTextGetsTheHeightOfAllItsLines)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stack = new ContentFadeStack;
    auto *notice = new QLabel(QStringLiteral("A notice long enough to wrap onto several lines in a narrow column. ").repeated(4));
    notice->setWordWrap(true);
    auto *panel = new QWidget;
    (new QVBoxLayout(panel))->addWidget(notice);
    stack->addPanel(panel);
    layout->addWidget(stack);
    layout->addStretch(1);
    window.resize(240, 600);
    window.show();
    setContentShown(panel, true, 0.22, false);
    layout->activate();
    EXPECT_GE(stack->height(), panel->heightForWidth(240));
    EXPECT_GT(notice->height(), 3 * notice->fontMetrics().height()) << "every line has its room";
}

} // namespace
