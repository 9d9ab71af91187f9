#include "platform/SystemScrylinePasteboard.h"

#include "support/Async.h"
#include "support/XClipboardClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace scryline;
using scryline::test::XClipboardClient;

namespace {

// One pasteboard for the whole program, as the application keeps one for its whole
// run: whatever a test leaves behind, the next one counts on from there.
class SystemPasteboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = std::make_unique<SystemScrylinePasteboard>(QGuiApplication::clipboard()); }
    static void TearDownTestSuite() { shared.reset(); }
    void TearDown() override { pasteboard.clear(); }

    // Counts the toolkit's notices of CLIPBOARD changes while the test runs.
    struct ToolkitNotices {
        ToolkitNotices()
        {
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context,
                [this](QClipboard::Mode mode) { count += mode == QClipboard::Clipboard; });
        }
        int count = 0;
        // Ends the connection before the count goes.
        QObject context;
    };

    static inline std::unique_ptr<SystemScrylinePasteboard> shared;
    SystemScrylinePasteboard &pasteboard = *shared;
};

TEST_F(SystemPasteboardTest, AWriteOffersTheTextTheTransientMarkerAndTheNoHistoryHint)
{
    ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("The answer is B.")));

    const XClipboardClient::Read targets = XClipboardClient::read(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets.ok) << targets.output.toStdString();
    EXPECT_TRUE(targets.output.contains(QStringLiteral("UTF8_STRING")));
    EXPECT_TRUE(targets.output.contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_TRUE(targets.output.contains(QStringLiteral("x-kde-passwordManagerHint")));

    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("The answer is B."));
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("x-kde-passwordManagerHint")).output, QStringLiteral("secret"));
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("org.nspasteboard.TransientType")).output, QString());
}

TEST_F(SystemPasteboardTest, EachOwnWriteCountsOnceWhateverTheToolkitReports)
{
    const ToolkitNotices notices;
    const int before = pasteboard.changeCount();
    ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("first")));
    // Late notices of our own writes, if the toolkit sends any, arrive now.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(pasteboard.changeCount(), before + 3);
    EXPECT_TRUE(pasteboard.ownsClipboard());
    // The toolkit does report our own writes; the layer must not count them again.
    EXPECT_GE(notices.count, 1);
    RecordProperty("toolkitNoticesForThreeOwnWrites", notices.count);
}

TEST_F(SystemPasteboardTest, AnotherClientsCopyRaisesTheCountEvenBeforeItsNoticeArrives)
{
    ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("ours")));
    const int claim = pasteboard.changeCount();

    XClipboardClient other(QStringLiteral("theirs"));
    ASSERT_TRUE(other.waitUntilOwnerUnheard());
    EXPECT_FALSE(pasteboard.ownsClipboard());
    EXPECT_EQ(pasteboard.changeCount(), claim + 1);
    // The notice that arrives later does not count the same change twice.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(pasteboard.changeCount(), claim + 1);
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("theirs"));
}

TEST_F(SystemPasteboardTest, AWriteAfterAnotherClientsCopyOffersOnlyItsOwnEntries)
{
    ASSERT_TRUE(pasteboard.setString(QString(), QString::fromLatin1(transientPasteboardType)));
    XClipboardClient other(QStringLiteral("theirs"));
    ASSERT_TRUE(test::spinUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));

    ASSERT_TRUE(pasteboard.setString(QStringLiteral("plain"), QString::fromLatin1(plainTextPasteboardType)));
    const XClipboardClient::Read targets = XClipboardClient::read(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets.ok);
    EXPECT_FALSE(targets.output.contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("plain"));
}

TEST_F(SystemPasteboardTest, ClearLeavesTheSelectionWithoutOwnerAndCountsOnce)
{
    ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("gone soon")));
    const int before = pasteboard.changeCount();
    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_FALSE(pasteboard.ownsClipboard());
    // Reading lets the toolkit take its late notice of the clear: still one change.
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    // A clear that finds nothing to clear still counts once.
    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
}

// Another client copies while we hold nothing and, before the toolkit has heard of
// it, we write: the server refuses the write, its time being older than the other
// copy's. The toolkit still believes it owns the selection; the layer does not.
TEST_F(SystemPasteboardTest, AWriteTheServerRefusedFailsAndEveryLaterCopyByOthersCounts)
{
    // The toolkit writes at the time of the last event it took: one of our copy.
    ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("earlier")));
    pasteboard.clear();
    const int before = pasteboard.changeCount();
    XClipboardClient other(QStringLiteral("the user's text"));
    ASSERT_TRUE(other.waitUntilOwnerUnheard());

    EXPECT_FALSE(pasteboard.setString(QStringLiteral("ours"), QString::fromLatin1(plainTextPasteboardType)));
    EXPECT_FALSE(pasteboard.ownsClipboard());
    EXPECT_EQ(pasteboard.changeCount(), before + 1) << "their copy counts; the refused write does not";
    const ToolkitNotices notices;
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("the user's text"));
    ASSERT_TRUE(test::spinUntil([&] { return notices.count >= 1; }));

    const ToolkitNotices laterNotices;
    XClipboardClient later(QStringLiteral("the user's later text"));
    ASSERT_TRUE(later.waitUntilOwnerUnheard());
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
    ASSERT_TRUE(test::spinUntil([&] { return laterNotices.count >= 1; }));
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
    EXPECT_FALSE(pasteboard.ownsClipboard());

    // Once the toolkit has heard of the other copies, a write is taken again.
    EXPECT_TRUE(pasteboard.setString(QStringLiteral("ours"), QString::fromLatin1(plainTextPasteboardType)));
    EXPECT_TRUE(pasteboard.ownsClipboard());
    EXPECT_EQ(pasteboard.changeCount(), before + 3);
}

// What happens on the selection, in the order given, with nothing else in between:
// in particular the toolkit takes no notice between two steps unless `Settle` lets
// it take every notice it has.
enum class Step { OurCopy, OurClear, TheirCopy, TheirCopyUnheard, Settle };

struct Order {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Order &order, std::ostream *out) { *out << order.name; }

class SystemPasteboardOrderTest : public SystemPasteboardTest, public ::testing::WithParamInterface<Order> {};

TEST_P(SystemPasteboardOrderTest, CountsEachChangeOnce)
{
    const ToolkitNotices notices;
    std::vector<std::unique_ptr<XClipboardClient>> others;
    int expected = pasteboard.changeCount();
    int step = 0;
    for (const Step kind : GetParam().steps) {
        ++step;
        switch (kind) {
        case Step::OurCopy:
            ASSERT_TRUE(writeResultCopy(pasteboard, QStringLiteral("ours %1").arg(step)));
            EXPECT_TRUE(pasteboard.ownsClipboard()) << "step " << step;
            expected += 3;
            break;
        case Step::OurClear:
            pasteboard.clear();
            expected += 1;
            break;
        case Step::TheirCopy:
        case Step::TheirCopyUnheard: {
            const int heard = notices.count;
            others.push_back(std::make_unique<XClipboardClient>(QStringLiteral("theirs %1").arg(step)));
            ASSERT_TRUE(others.back()->waitUntilOwnerUnheard());
            if (kind == Step::TheirCopy) {
                ASSERT_TRUE(test::spinUntil([&] { return notices.count > heard; }));
            }
            EXPECT_FALSE(pasteboard.ownsClipboard()) << "step " << step;
            expected += 1;
            break;
        }
        case Step::Settle:
            test::spinUntil([] { return false; }, 200);
            break;
        }
        EXPECT_EQ(pasteboard.changeCount(), expected) << "after step " << step;
    }
    // Every notice the toolkit still had to give changes nothing.
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(pasteboard.changeCount(), expected);
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(Orders, SystemPasteboardOrderTest,
    ::testing::Values(
        // A copy and the clear at sign-out, in one turn and with the notices between.
        Order{"copy_clear", {OurCopy, OurClear}},
        Order{"copy_settle_clear", {OurCopy, Settle, OurClear}},
        // Our clear that reached the server, our writes, our next clear before the
        // toolkit took the first clear's notice: two, then three sessions.
        Order{"two_sessions_in_one_turn", {OurCopy, OurClear, OurCopy, OurClear}},
        Order{"three_sessions_in_one_turn", {OurCopy, OurClear, OurCopy, OurClear, OurCopy, OurClear}},
        Order{"three_sessions_settled",
            {OurCopy, Settle, OurClear, Settle, OurCopy, Settle, OurClear, Settle, OurCopy, Settle, OurClear}},
        Order{"two_copies_then_clear", {OurCopy, OurCopy, OurClear, OurCopy, OurClear}},
        // Another client's copy between the sessions, heard or not yet.
        Order{"their_copy_between_sessions", {OurCopy, OurClear, TheirCopy, OurCopy, OurClear}},
        Order{"their_copy_after_ours", {OurCopy, TheirCopy, Settle, OurCopy, OurClear, OurCopy}},
        Order{"their_unheard_copy_after_ours", {OurCopy, TheirCopyUnheard, Settle, OurCopy, OurClear}},
        Order{"their_unheard_copy_then_our_clear", {OurCopy, TheirCopyUnheard, OurClear, Settle, OurCopy}},
        Order{"their_copies_in_three_sessions",
            {OurCopy, TheirCopy, OurClear, OurCopy, TheirCopyUnheard, TheirCopy, Settle, OurCopy, OurClear}}),
    [](const auto &order) { return order.param.name; });

} // namespace
