#include "analysis/AppModel.h"

#include "overlay/OverlayPasteboard.h"
#include "platform/SystemScrylinePasteboard.h"
#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/XClipboardClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Scryline's own copy leaves the clipboard at the end of the session and at quit,
// and only while nobody has copied anything since: the real CLIPBOARD selection, a
// second X client for the user's other applications.

using namespace scryline;
using scryline::test::XClipboardClient;

namespace {

class ClipboardOwnershipTest : public ::testing::Test {
protected:
    // One clipboard layer for the whole program, as the application has one for its
    // whole run: every test goes on from the count the earlier ones left.
    static void SetUpTestSuite() { system = std::make_shared<SystemScrylinePasteboard>(QGuiApplication::clipboard()); }
    static void TearDownTestSuite() { system.reset(); }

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
        system->clear();
    }

    // A result copied with the overlay's Copy button; false when it failed. The click
    // on the button gives the toolkit the server's time, so what others copied before
    // is older than the write.
    bool copyFromOverlay(const QString &answer)
    {
        EXPECT_TRUE(XClipboardClient::letToolkitHearTheServer());
        return copyUnheard(answer);
    }
    // The same copy made before the toolkit has heard of what others did meanwhile.
    bool copyUnheard(const QString &answer) { return fakes.overlayPasteboard->copy(answer, AppSettings::defaults()); }
    void signOut() { fakes.authentication->signOutLocallyAfterEviction(); }
    static QString clipboardText() { return XClipboardClient::read(QStringLiteral("UTF8_STRING")).output; }
    bool waitUntilNotOwner()
    {
        return test::spinUntil([] { return !system->ownsClipboard(); });
    }

    static inline std::shared_ptr<SystemScrylinePasteboard> system;
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
};

TEST_F(ClipboardOwnershipTest, OwnCopyThenSignOutEmptiesTheClipboard)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
    ASSERT_EQ(clipboardText(), QStringLiteral("answer"));
    signOut();
    EXPECT_FALSE(system->ownsClipboard());
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
}

TEST_F(ClipboardOwnershipTest, AnotherClientsCopyAfterOursIsKeptAtSignOut)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
    XClipboardClient other(QStringLiteral("the user's own text"));
    ASSERT_TRUE(waitUntilNotOwner());
    signOut();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
}

TEST_F(ClipboardOwnershipTest, AnotherClientsCopyIsKeptEvenBeforeItsNoticeArrives)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
    XClipboardClient other(QStringLiteral("the user's own text"));
    // Signed out at once: the toolkit may not have heard of the new owner yet.
    test::spinUntil([] { return false; }, 200);
    signOut();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
}

TEST_F(ClipboardOwnershipTest, OfTwoOwnCopiesTheLastCounts)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("first")));
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("second")));
    ASSERT_EQ(clipboardText(), QStringLiteral("second"));
    signOut();
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
}

TEST_F(ClipboardOwnershipTest, OverlayCopyIsGoneWhenQuitReturns)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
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
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
    signOut();
    XClipboardClient other(QStringLiteral("copied after the sign-out"));
    ASSERT_TRUE(test::spinUntil([] { return XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok; }));
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("copied after the sign-out"));
}

TEST_F(ClipboardOwnershipTest, AClipboardManagerThatTakesTheCopyOverIsNeverCleared)
{
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("answer")));
    // What a clipboard manager does: read the content, then own the selection with it.
    const QString taken = clipboardText();
    XClipboardClient manager(taken);
    ASSERT_TRUE(waitUntilNotOwner());
    signOut();
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("answer"));
}

// Another client copies just before a result is copied, before the toolkit has heard
// of it: the server refuses the toolkit's write. That copy failed, and no sign-out
// afterwards clears what the user copied.
TEST_F(ClipboardOwnershipTest, ACopyTheServerRefusedFailsAndTheUsersLaterCopyOutlivesTheSignOut)
{
    // A first session: the toolkit writes at the time of the last event it took.
    ASSERT_TRUE(copyFromOverlay(QStringLiteral("first")));
    signOut();

    XClipboardClient other(QStringLiteral("the user's text"));
    ASSERT_TRUE(other.waitUntilOwnerUnheard());
    EXPECT_FALSE(copyUnheard(QStringLiteral("answer")));
    EXPECT_FALSE(system->ownsClipboard());
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's text"));

    XClipboardClient later(QStringLiteral("the user's later text"));
    ASSERT_TRUE(test::spinUntil([] { return clipboardText() == QStringLiteral("the user's later text"); }));
    signOut();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's later text"));
    model->terminate();
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's later text"));
}

// Sessions one after another on the one clipboard layer, with the user's copies in
// between, heard by the toolkit or not yet. At each sign-out our copy goes when it is
// the last thing copied, and nothing else does.
enum class Step { OurCopy, TheirCopy, TheirCopyUnheard, SignOut, Quit };

struct Sessions {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Sessions &sessions, std::ostream *out) { *out << sessions.name; }

class ClipboardSessionsTest : public ClipboardOwnershipTest, public ::testing::WithParamInterface<Sessions> {};

TEST_P(ClipboardSessionsTest, OurCopyGoesAtEachSignOutWhileNobodyCopiedSince)
{
    // The toolkit's notices of changes; the context ends the connection before the count goes.
    int toolkitNotices = 0;
    const QObject context;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context,
        [&toolkitNotices](QClipboard::Mode mode) { toolkitNotices += mode == QClipboard::Clipboard; });
    std::vector<std::unique_ptr<XClipboardClient>> others;
    // What the clipboard holds: absent while empty.
    std::optional<QString> expected;
    bool lastCopyOurs = false;
    int step = 0;
    for (const Step kind : GetParam().steps) {
        ++step;
        const QString text = QStringLiteral("text %1").arg(step);
        switch (kind) {
        case Step::OurCopy:
            ASSERT_TRUE(copyFromOverlay(text)) << "step " << step;
            expected = text;
            lastCopyOurs = true;
            break;
        case Step::TheirCopy:
        case Step::TheirCopyUnheard:
        {
            const int heard = toolkitNotices;
            others.push_back(std::make_unique<XClipboardClient>(text));
            ASSERT_TRUE(others.back()->waitUntilOwnerUnheard());
            EXPECT_FALSE(system->ownsClipboard()) << "step " << step;
            if (kind == Step::TheirCopy) {
                ASSERT_TRUE(test::spinUntil([&] { return toolkitNotices > heard; }));
            }
            expected = text;
            lastCopyOurs = false;
            break;
        }
        case Step::SignOut:
        case Step::Quit:
            if (kind == Step::SignOut)
                signOut();
            else
                model->terminate();
            if (lastCopyOurs)
                expected.reset();
            lastCopyOurs = false;
            EXPECT_FALSE(system->ownsClipboard()) << "step " << step;
            const XClipboardClient::Read read = XClipboardClient::read(QStringLiteral("UTF8_STRING"));
            EXPECT_EQ(read.ok, expected.has_value()) << "step " << step;
            EXPECT_EQ(read.output, expected.value_or(QString())) << "step " << step;
            break;
        }
    }
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(Orders, ClipboardSessionsTest,
    ::testing::Values(Sessions{"two_sessions", {OurCopy, SignOut, OurCopy, SignOut}},
        Sessions{"three_sessions", {OurCopy, SignOut, OurCopy, SignOut, OurCopy, SignOut}},
        Sessions{"three_sessions_of_two_copies", {OurCopy, OurCopy, SignOut, OurCopy, OurCopy, SignOut, OurCopy,
                                                     OurCopy, SignOut}},
        Sessions{"a_session_without_a_copy", {OurCopy, SignOut, SignOut, OurCopy, SignOut}},
        Sessions{"their_copy_between_sessions", {OurCopy, SignOut, TheirCopy, SignOut, OurCopy, SignOut}},
        Sessions{"their_copy_after_ours", {OurCopy, SignOut, OurCopy, TheirCopy, SignOut, OurCopy, SignOut}},
        Sessions{"their_unheard_copy_after_ours",
            {OurCopy, TheirCopyUnheard, SignOut, OurCopy, TheirCopyUnheard, SignOut, OurCopy, SignOut}},
        Sessions{"three_sessions_then_quit",
            {OurCopy, SignOut, TheirCopy, OurCopy, SignOut, OurCopy, TheirCopyUnheard, SignOut, OurCopy, Quit}}),
    [](const auto &sessions) { return sessions.param.name; });

} // namespace
