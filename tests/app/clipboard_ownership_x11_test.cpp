#include "analysis/AppModel.h"

#include "overlay/OverlayPasteboard.h"
#include "platform/SystemScrylinePasteboard.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/XClipboardClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

// Scryline's own copy leaves the clipboard at the end of the session and at quit,
// and only while nobody has copied anything since: the real CLIPBOARD selection, a
// second X client for the user's other applications.

using namespace scryline;
using scryline::test::XClipboardClient;

namespace {

class ClipboardOwnershipTest : public ::testing::Test {
protected:
    ClipboardOwnershipTest()
    {
        // The real selection behind the model and the overlays' Copy button.
        auto overlayPasteboard = std::make_shared<OverlayPasteboard>(*system);
        fakes.overlays = std::make_shared<OverlayCoordinator>(
            fakes.hotKeys, fakes.screens, fakes.announcer, *overlayPasteboard, fakes.clock);
        fakes.overlayPasteboard = overlayPasteboard;
        AppModel::Services services = fakes.services();
        services.pasteboard = system;
        model = std::make_unique<AppModel>(std::move(services), AppHostMode::unitTesting());
    }
    ~ClipboardOwnershipTest() override
    {
        model.reset();
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }

    // A result copied with the overlay's Copy button.
    void copyFromOverlay(const QString &answer) { fakes.overlayPasteboard->copy(answer, AppSettings::defaults()); }
    void signOut() { fakes.authentication->signOutLocallyAfterEviction(); }
    static QString clipboardText() { return XClipboardClient::read(QStringLiteral("UTF8_STRING")).output; }
    bool waitUntilNotOwner()
    {
        return test::spinUntil([this] { return !system->ownsClipboard(); });
    }

    test::AppModelFakes fakes;
    std::shared_ptr<SystemScrylinePasteboard> system =
        std::make_shared<SystemScrylinePasteboard>(QGuiApplication::clipboard());
    std::unique_ptr<AppModel> model;
};

TEST_F(ClipboardOwnershipTest, OwnCopyThenSignOutEmptiesTheClipboard)
{
    copyFromOverlay(QStringLiteral("answer"));
    ASSERT_EQ(clipboardText(), QStringLiteral("answer"));
    signOut();
    EXPECT_FALSE(system->ownsClipboard());
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
}

TEST_F(ClipboardOwnershipTest, AnotherClientsCopyAfterOursIsKeptAtSignOut)
{
    copyFromOverlay(QStringLiteral("answer"));
    XClipboardClient other(QStringLiteral("the user's own text"));
    ASSERT_TRUE(waitUntilNotOwner());
    signOut();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
}

TEST_F(ClipboardOwnershipTest, AnotherClientsCopyIsKeptEvenBeforeItsNoticeArrives)
{
    copyFromOverlay(QStringLiteral("answer"));
    XClipboardClient other(QStringLiteral("the user's own text"));
    // Signed out at once: the toolkit may not have heard of the new owner yet.
    test::spinUntil([] { return false; }, 200);
    signOut();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
}

TEST_F(ClipboardOwnershipTest, OfTwoOwnCopiesTheLastCounts)
{
    copyFromOverlay(QStringLiteral("first"));
    copyFromOverlay(QStringLiteral("second"));
    ASSERT_EQ(clipboardText(), QStringLiteral("second"));
    signOut();
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
}

TEST_F(ClipboardOwnershipTest, OverlayCopyIsGoneWhenQuitReturns)
{
    copyFromOverlay(QStringLiteral("answer"));
    model->terminate();
    // Cleared before the application is asked to end: nothing is left to hand to a
    // clipboard manager on the way out.
    EXPECT_EQ(fakes.quits, 1);
    EXPECT_FALSE(system->ownsClipboard());
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
}

TEST_F(ClipboardOwnershipTest, WithoutAnOwnCopyTheClipboardIsUntouched)
{
    XClipboardClient other(QStringLiteral("the user's own text"));
    ASSERT_TRUE(test::spinUntil([] { return XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok; }));
    signOut();
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
}

TEST_F(ClipboardOwnershipTest, QuitAfterSignOutClearsNothingMore)
{
    copyFromOverlay(QStringLiteral("answer"));
    signOut();
    XClipboardClient other(QStringLiteral("copied after the sign-out"));
    ASSERT_TRUE(test::spinUntil([] { return XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok; }));
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("copied after the sign-out"));
}

TEST_F(ClipboardOwnershipTest, AClipboardManagerThatTakesTheCopyOverIsNeverCleared)
{
    copyFromOverlay(QStringLiteral("answer"));
    // What a clipboard manager does: read the content, then own the selection with it.
    const QString taken = clipboardText();
    XClipboardClient manager(taken);
    ASSERT_TRUE(waitUntilNotOwner());
    signOut();
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("answer"));
}

} // namespace
