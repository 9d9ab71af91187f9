#include "overlay/OverlayPasteboard.h"
#include "overlay/ResultOverlayView.h"
#include "support/FakeAnnouncer.h"
#include "support/ManualClock.h"
#include "support/XClipboardClient.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>

// Selecting in the LeetCode answer puts the selection on the X server's PRIMARY
// selection, where clipboard managers with a selection history read it: it must
// carry the same no-history hint as every other copy of an answer.

using namespace scryline;
using scryline::test::XClipboardClient;

namespace {

class NoClipboard final : public ScrylinePasteboard {
public:
    int changeCount() const override { return 0; }
    void clear() override {}
    bool setString(const QString &, const QString &) override { return true; }
};

} // namespace

TEST(SolutionSelection, PrimarySelectionCarriesTheNoHistoryHint)
{
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    ResultOverlayState state;
    NoClipboard memory;
    OverlayPasteboard pasteboard{memory};
    test::FakeAnnouncer announcer;
    test::ManualClock clock;
    ResultOverlayView view({.text = "# Two Sum\nKeep a **map** of seen values.", .kind = ResultKind::leetCode}, state,
                           pasteboard, announcer, [] {}, [](bool) {}, clock);
    view.resize(600, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QWidget *text = view.solutionView()->viewport();
    QTest::mousePress(text, Qt::LeftButton, {}, QPoint(1, 5));
    QTest::mouseMove(text, QPoint(400, 5));
    QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(400, 5));
    ASSERT_EQ(view.solutionView()->textCursor().selectedText(), "Keep a map of seen values.");

    const XClipboardClient::Read targets = XClipboardClient::read(QStringLiteral("TARGETS"), QStringLiteral("primary"));
    ASSERT_TRUE(targets.ok);
    EXPECT_TRUE(targets.output.contains(QStringLiteral("x-kde-passwordManagerHint"))) << targets.output.toStdString();
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("primary")).output,
              QStringLiteral("secret"));
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")).output,
              QStringLiteral("Keep a map of seen values."));
    // Only plain text leaves the overlay.
    EXPECT_FALSE(targets.output.contains(QStringLiteral("text/html"))) << targets.output.toStdString();
}
