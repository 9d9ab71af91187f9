// Shows every overlay view on the test X server in the dark and the light overlay
// style and keeps a screenshot of each under <test binary dir>/overlay-screenshots
// for a person to look at. The checks here only make sure something was drawn.

#include "overlay/AccountOverlayViews.h"
#include "overlay/NotesStatusViews.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/ResultOverlayView.h"
#include "overlay/WorkingOverlayView.h"
#include "support/FakeAnnouncer.h"
#include "ui/kit/ScrylineTheme.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace scryline;

namespace {

class MemoryPasteboard final : public ScrylinePasteboard {
public:
    int count = 0;
    int changeCount() const override { return count; }
    void clear() override { ++count; }
    // Ignores both strings and reports success, so a copy made during a test never takes the
    // failure path here.
    bool setString(const QString &, const QString &) override
    {
        ++count;
        return true;
    }
};

// A stand-in desktop behind the overlay, so translucency shows something.
class Desktop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient runs corner to corner and the faint vertical lines sit 40 pixels apart, so a
    // 448-wide desktop gets twelve of them, at x = 0 to 440.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(0x3A, 0x6E, 0xA5));
        gradient.setColorAt(1, QColor(0xC9, 0x8F, 0x5B));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 90));
        for (int x = 0; x < width(); x += 40)
            painter.drawLine(x, 0, x, height());
    }
};

// Card settings and application appearance are separate fields so that they can be combined
// freely. The name becomes part of the file name, so two styles with the same name would overwrite
// each other's pictures.
struct Style {
    const char *name;
    AppSettings settings;
    ScrylineAppearance appearance;
};

Style darkStyle()
{
    AppSettings settings;
    settings.overlayBackground = OverlayBackgroundStyle::graphite;
    settings.overlayTextColor = OverlayTextColor::white;
    settings.backgroundOpacity = 90;
    return {"dark", settings, ScrylineAppearance::dark};
}

Style lightStyle()
{
    AppSettings settings;
    settings.overlayBackground = OverlayBackgroundStyle::light;
    settings.overlayTextColor = OverlayTextColor::black;
    settings.backgroundOpacity = 95;
    return {"light", settings, ScrylineAppearance::light};
}

// The overlay colours are the user's own and need not match the application's
// appearance: the first-run graphite card in the light appearance, and the light
// card in the dark one.
Style graphiteInLightStyle()
{
    // Borrows the settings of the dark style, so a change made there shows up in this picture too.
    return {"graphite-in-light", darkStyle().settings, ScrylineAppearance::light};
}

Style lightCardInDarkStyle()
{
    return {"light-card-in-dark", lightStyle().settings, ScrylineAppearance::dark};
}

// Packs headings, bold, italic, inline code, a link, bullets and a fenced block into one answer.
// The last two lines start like a numbered list and a quote, so the picture shows how the view
// treats them.
const QString leetCodeAnswer = QStringLiteral(
    "# Two Sum\n**Status:** Locally checked\n## Approach\nKeep a **hash map** from each value to its index; "
    "for every `x` look up `target - x` first.\n- One pass, *no* sorting.\n- See [the notes](https://example.com).\n"
    "\n## Code\n```python\nprint(1)\n```\n## Complexity\nO(n) time and O(n) space.\n1. not a list\n> not a quote");

class OverlayScreenshots : public testing::Test {
protected:
    // mkpath also creates missing parents and succeeds when the folder already exists. Its result
    // is not checked here; a folder that could not be made shows up later as a failed save.
    void SetUp() override { QDir().mkpath(directory()); }

    static QString directory() { return QCoreApplication::applicationDirPath() + QStringLiteral("/overlay-screenshots"); }

    // Shows `view` at `size` over the desktop, saves the window as the X server
    // holds it and checks that the view's area has more than a couple of colours.
    void shoot(const QString &name, const Style &style, QSize size, const std::function<QWidget *(QWidget *)> &make)
    {
        // Lives on the stack and owns whatever `make` parents to it, so the view and its state are
        // freed on every way out, including an early return from a failed ASSERT.
        Desktop desktop;
        desktop.setWindowFlag(Qt::FramelessWindowHint);
        // Set before `make` runs, so the view is already built under the wanted appearance.
        ScrylineTheme::setAppearanceOverride(&desktop, style.appearance);
        // Leaves a 24-pixel border of desktop on each side of the view: a 400x112 view gets a
        // 448x160 window.
        desktop.resize(size + QSize(48, 48));
        // The factory must return a child of the desktop; otherwise the view would be neither in
        // the grabbed window nor freed with it.
        QWidget *view = make(&desktop);
        view->setGeometry(QRect(QPoint(24, 24), size));
        desktop.move(0, 0);
        desktop.show();
        // A failed ASSERT leaves only this function, so shootBoth still goes on to the next style.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
        // Keeps the event loop running for a moment, so that pending paints and timers are handled
        // before the grab.
        QTest::qWait(150);
        const QImage shot = desktop.screen()->grabWindow(desktop.winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        const QString file = directory() + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(style.name));
        // EXPECT rather than ASSERT, so the colour check still runs when the file cannot be
        // written.
        EXPECT_TRUE(shot.save(file)) << file.toStdString();

        QSet<QRgb> colours;
        const QRect area(QPoint(24, 24), size);
        // Samples every third pixel in both directions. QRect's bottom and right are the last
        // pixels inside, so the loops stay within the view; 400x112 gives 133 by 37 samples.
        for (int y = area.top(); y < area.bottom(); y += 3)
            for (int x = area.left(); x < area.right(); x += 3)
                colours.insert(shot.pixel(x, y));
        // At least nine distinct colours are needed; one flat fill would give a single entry.
        EXPECT_GT(colours.size(), 8) << name.toStdString() << " looks empty";
    }

    // Runs four styles despite its name, so each call writes four files, such as working-dark.png.
    // The factory is called afresh for each style and gets a new desktop every time.
    void shootBoth(const QString &name, QSize size, const std::function<QWidget *(QWidget *, const Style &)> &make)
    {
        for (const Style &style : {darkStyle(), lightStyle(), graphiteInLightStyle(), lightCardInDarkStyle()}) {
            // Adds the style to failure messages, which otherwise carry only the overlay's name.
            SCOPED_TRACE(style.name);
            shoot(name, style, size, [&](QWidget *parent) { return make(parent, style); });
        }
    }

    // Takes the content by value because its settings are overwritten with the style's; callers
    // need not fill them in.
    QWidget *result(QWidget *parent, const Style &style, ResultOverlayContent content, double remaining,
                    std::optional<QString> notesFailure = std::nullopt)
    {
        content.settings = style.settings;
        // Parented so that it outlives this function, since the view is handed the object itself
        // and not a pointer it would own.
        auto *state = new ResultOverlayState(parent);
        // The leetCode kind gets a countdown even when the content names none, starting from 180.
        // Without either condition `remaining` is unused, which is why the plain text overlays
        // pass 0.
        if (content.countdownSeconds || content.kind == ResultKind::leetCode) {
            state->beginCountdown(content.countdownSeconds.value_or(180));
            // Moves the countdown on before the view is built: the short choice card begins at 6
            // and is ticked with 4.4.
            state->tick(remaining, false);
        }
        state->setNotesFailure(notesFailure);
        return new ResultOverlayView(content, *state, pasteboard, announcer, {}, {}, Clock::system(), parent);
    }

    MemoryPasteboard memory;
    // Must stay declared after `memory`, which it is constructed from; members are built in
    // declaration order and destroyed in reverse.
    OverlayPasteboard pasteboard{memory};
    test::FakeAnnouncer announcer;
};

} // namespace

TEST_F(OverlayScreenshots, WorkingOverlay)
{
    shootBoth("working", {400, 112}, [](QWidget *parent, const Style &style) {
        auto *state = new WorkingOverlayState(parent);
        return new WorkingOverlayView(style.settings, *state, parent);
    });
    shootBoth("working-slow", {400, 112}, [](QWidget *parent, const Style &style) {
        auto *state = new WorkingOverlayState(parent);
        // Set before the view is built, so the slow state is there from the start.
        state->setSlow(true);
        return new WorkingOverlayView(style.settings, *state, parent);
    });
}

TEST_F(OverlayScreenshots, ResultOverlays)
{
    shootBoth("result-choice", {360, 210}, [this](QWidget *parent, const Style &style) {
        return result(parent, style, {.text = "B", .kind = ResultKind::choice, .countdownSeconds = 6}, 4.4);
    });
    shootBoth("result-choice-long", {360, 210}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = "B) The mitochondria is the powerhouse of the cell", .kind = ResultKind::choice,
                       .countdownSeconds = 6, .copiedToClipboard = true},
                      2.5);
    });
    shootBoth("result-answers", {500, 280}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = "1. B\n2. D\n3. A — both <b>are</b> right\n4. C\n5. A\n6. B", .kind = ResultKind::answers,
                       .countdownSeconds = 6},
                      5.1);
    });
    shootBoth("result-text", {500, 250}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = "The page is a quarterly report. Revenue rose 12 % to $4.1 M; the deadline for "
                               "comments is <img src=x> 14 March. Two action items are assigned to the design team.",
                       .kind = ResultKind::text,
                       .countdownSeconds = std::nullopt,
                       .copiedToClipboard = true},
                      0);
    });
    // A megabyte of answer, with a line that carries a right-to-left override.
    shootBoth("result-text-long", {500, 300}, [this](QWidget *parent, const Style &style) {
        QString text = QStringLiteral("Line 1 keeps its order: \u202Ereversed? no\n");
        // The size is tested before each append, so the text ends on a whole line just past a
        // million characters, after roughly fifteen thousand lines.
        for (int i = 2; text.size() < 1'000'000; ++i)
            text += QStringLiteral("Line %1: the total passes the target, so the left edge moves on.\n").arg(i);
        return result(parent, style, {.text = text, .kind = ResultKind::text, .countdownSeconds = std::nullopt}, 0);
    });
    shootBoth("result-error", {560, 240}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = "The analysis service is unavailable. Start the service and try again.",
                       .isError = true,
                       .countdownSeconds = 20},
                      13.7);
    });
}

TEST_F(OverlayScreenshots, LeetCodeOverlays)
{
    shootBoth("result-leetcode", {900, 620}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = leetCodeAnswer, .kind = ResultKind::leetCode,
                       .answerStatus = LeetCodeAnswerStatus::memoryValidated},
                      170);
    });
    shootBoth("result-leetcode-long", {600, 420}, [this](QWidget *parent, const Style &style) {
        QString text = QStringLiteral("# Minimum Size Subarray\n\u202EThis line keeps its own direction.\n");
        // Every step carries bold and italic marks, so the long answer exercises formatting as
        // well as length.
        for (int i = 1; i <= 3000; ++i)
            text += QStringLiteral("- Step %1 moves the **left** edge while the total is *too large*.\n").arg(i);
        return result(parent, style, {.text = text, .kind = ResultKind::leetCode}, 170);
    });
    shootBoth("result-leetcode-notes-failure", {900, 620}, [this](QWidget *parent, const Style &style) {
        return result(parent, style,
                      {.text = leetCodeAnswer, .kind = ResultKind::leetCode, .questionTitle = "1. Two Sum"}, 170,
                      QStringLiteral("Scryline could not add the solution to the notes folder. The folder is not "
                                     "writable."));
    });
}

TEST_F(OverlayScreenshots, NotesAndAccountCards)
{
    // The style's settings are ignored by these three cards, so only the appearance differs: the
    // dark and light-card-in-dark pictures are made from the same input.
    shootBoth("notes-status", {620, 132}, [](QWidget *parent, const Style &) {
        return new NotesStatusOverlay(QStringLiteral("Scryline could not add the solution to the notes folder. The "
                                                     "folder is not writable; check its permissions and try again."),
                                      {}, parent);
    });
    shootBoth("sign-in-required", {430, 190}, [](QWidget *parent, const Style &) {
        return new AuthenticationRequiredOverlay(DeviceEvictedOrigin::beforeCapture, {}, {}, parent);
    });
    shootBoth("device-evicted", {430, 205}, [](QWidget *parent, const Style &) {
        return new DeviceEvictedOverlay(DeviceEvictedOrigin::afterUpload, {}, {}, parent);
    });
}
