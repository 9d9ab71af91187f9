#include "platform/SystemScrylinePasteboard.h"

#include "support/Async.h"
#include "support/XClipboardClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace scryline;
using scryline::test::XClipboardClient;

namespace {

// The copy of a result: clear, the text, the empty transient marker.
void copyResult(ScrylinePasteboard &pasteboard, const QString &text)
{
    pasteboard.clear();
    pasteboard.setString(text, QString::fromLatin1(plainTextPasteboardType));
    pasteboard.setString(QString(), QString::fromLatin1(transientPasteboardType));
}

class SystemPasteboardTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

    SystemScrylinePasteboard pasteboard{QGuiApplication::clipboard()};
};

TEST_F(SystemPasteboardTest, AWriteOffersTheTextTheTransientMarkerAndTheNoHistoryHint)
{
    copyResult(pasteboard, QStringLiteral("The answer is B."));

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
    int toolkitNotices = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &pasteboard,
        [&toolkitNotices](QClipboard::Mode mode) { toolkitNotices += mode == QClipboard::Clipboard; });

    const int before = pasteboard.changeCount();
    copyResult(pasteboard, QStringLiteral("first"));
    // Late notices of our own writes, if the toolkit sends any, arrive now.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(pasteboard.changeCount(), before + 3);
    EXPECT_TRUE(pasteboard.ownsClipboard());
    // The toolkit does report our own writes (once per write, synchronously); the
    // layer must not count them again.
    EXPECT_GE(toolkitNotices, 1);
    RecordProperty("toolkitNoticesForThreeOwnWrites", toolkitNotices);
}

TEST_F(SystemPasteboardTest, AnotherClientsCopyRaisesTheCountEvenBeforeItsNoticeArrives)
{
    copyResult(pasteboard, QStringLiteral("ours"));
    const int claim = pasteboard.changeCount();

    XClipboardClient other(QStringLiteral("theirs"));
    ASSERT_TRUE(test::spinUntil([this] { return !pasteboard.ownsClipboard(); }));
    EXPECT_GT(pasteboard.changeCount(), claim);
    const int afterTheirs = pasteboard.changeCount();
    test::spinUntil([] { return false; }, 300);
    // The notice that arrives later does not count the same change twice… unless it
    // is a further change, which it is not here.
    EXPECT_EQ(pasteboard.changeCount(), afterTheirs);
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("theirs"));
}

TEST_F(SystemPasteboardTest, AWriteAfterAnotherClientsCopyOffersOnlyItsOwnEntries)
{
    pasteboard.setString(QString(), QString::fromLatin1(transientPasteboardType));
    XClipboardClient other(QStringLiteral("theirs"));
    ASSERT_TRUE(test::spinUntil([this] { return !pasteboard.ownsClipboard(); }));

    pasteboard.setString(QStringLiteral("plain"), QString::fromLatin1(plainTextPasteboardType));
    const XClipboardClient::Read targets = XClipboardClient::read(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets.ok);
    EXPECT_FALSE(targets.output.contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_EQ(XClipboardClient::read(QStringLiteral("UTF8_STRING")).output, QStringLiteral("plain"));
}

TEST_F(SystemPasteboardTest, ClearLeavesTheSelectionWithoutOwnerAndCountsOnce)
{
    copyResult(pasteboard, QStringLiteral("gone soon"));
    int toolkitNotices = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &pasteboard,
        [&toolkitNotices](QClipboard::Mode mode) { toolkitNotices += mode == QClipboard::Clipboard; });
    const int before = pasteboard.changeCount();
    pasteboard.clear();
    const int atOnce = toolkitNotices;
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_FALSE(pasteboard.ownsClipboard());
    EXPECT_FALSE(XClipboardClient::read(QStringLiteral("UTF8_STRING")).ok);

    // The toolkit reports the clear at once and, once the server's notice of the new
    // (absent) owner arrives, again as if another client had cleared: still one change.
    ASSERT_TRUE(test::spinUntil([&] { return toolkitNotices > atOnce; })) << "no later notice of the clear";
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

} // namespace
