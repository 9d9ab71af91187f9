/*
 * Drives the desktop notification sender against a fake notification server over D-Bus, checking
 * what reaches the server, what the caller gets back and what is logged. One parameterized suite
 * posts texts to a working server and compares the recorded notification with the expected one.
 * The other makes the server absent, refusing or hanging, and expects a failure to end as a log
 * line, not an exception. Servers are configured and started before the first call, and a
 * LogRecorder is created ahead of the calls whose lines it is compared against.
 */
#include "platform/FreedesktopNotifications.h"

#include "base/Log.h"
#include "support/Async.h"
#include "support/FakeNotificationServer.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <functional>
#include <ostream>

using namespace scryline;
using scryline::test::FakeNotificationServer;
using scryline::test::runTask;
using Behaviour = FakeNotificationServer::Behaviour;
using namespace std::chrono_literals;

namespace {

// Short enough to keep the hung-server cases quick; the bound itself is what counts.
constexpr auto testTimeout = 300ms;

// Failures share one category and level, so expectations differ only in the message. Callers
// compare whole vectors of these lines, so an extra, missing or reordered line fails the test.
LogRecorder::Line lifecycleError(const char *message)
{
    return {QStringLiteral("lifecycle"), LogLevel::Error, QString::fromUtf8(message)};
}

// The capabilities are what the server advertises, while summary and body are the texts expected
// to arrive, after any escaping.
struct PostCase {
    const char *name;
    std::function<QCoro::Task<void>(NotificationServing &)> post;
    QStringList capabilities;
    QString summary;
    QString body;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PostCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const PostCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotificationPosting : public ::testing::TestWithParam<PostCase> {};

} // namespace

TEST_P(NotificationPosting, ShowsTheTextAsANewNotificationOfScryline)
{
    const PostCase &c = GetParam();
    FakeNotificationServer server(c.capabilities);
    ASSERT_TRUE(server.start());
    FreedesktopNotifications notifications;
    LogRecorder log;

    runTask(c.post(notifications));

    // Fatal on purpose: front() on an empty container would be undefined behaviour.
    ASSERT_EQ(server.notifications().size(), 1u);
    const FakeNotificationServer::Notification &shown = server.notifications().front();
    EXPECT_EQ(shown.appName, QStringLiteral("Scryline"));
    // Zero asks the server for a new notification; another number would replace the one with that
    // ID.
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.summary, c.summary);
    EXPECT_EQ(shown.body, c.body);
    EXPECT_TRUE(shown.appIcon.isEmpty());
    EXPECT_TRUE(shown.actions.isEmpty());
    EXPECT_TRUE(shown.hints.isEmpty());
    // -1 leaves the expiry time to the server.
    EXPECT_EQ(shown.expireTimeout, -1);
    EXPECT_TRUE(log.lines().empty());
}

// Whether the body is escaped hangs on "body-markup" alone. The same input <b>a</b> & "c" arrives
// untouched with only "body" advertised, and as &lt;b&gt;a&lt;/b&gt; &amp; &quot;c&quot; with
// "body-markup". The copied text has no special characters, so it is identical in both cases. Case
// names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, NotificationPosting,
    ::testing::Values(
        PostCase{"CopiedPlain", [](NotificationServing &n) { return n.notifyCopied(); }, {QStringLiteral("body")},
            QStringLiteral("Scryline"), QStringLiteral("The analysis was copied to the clipboard.")},
        PostCase{"CopiedMarkup", [](NotificationServing &n) { return n.notifyCopied(); },
            {QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("Scryline"),
            QStringLiteral("The analysis was copied to the clipboard.")},
        PostCase{"NotesFailurePlainKeepsMarkupCharacters",
            [](NotificationServing &n) { return n.notifyNotesFailure(QStringLiteral("<b>a</b> & \"c\"")); },
            {QStringLiteral("body")}, QStringLiteral("Scryline couldn\u2019t save to the notes folder"),
            QStringLiteral("<b>a</b> & \"c\"")},
        PostCase{"NotesFailureMarkupIsEscaped",
            [](NotificationServing &n) { return n.notifyNotesFailure(QStringLiteral("<b>a</b> & \"c\"")); },
            {QStringLiteral("body-markup")}, QStringLiteral("Scryline couldn\u2019t save to the notes folder"),
            QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp; &quot;c&quot;")},
        PostCase{"NotesFailureEmptyBody", [](NotificationServing &n) { return n.notifyNotesFailure(QString()); },
            {QStringLiteral("body")}, QStringLiteral("Scryline couldn\u2019t save to the notes folder"), QString()}),
    [](const ::testing::TestParamInfo<PostCase> &param) { return std::string(param.param.name); });

// Posting the same text twice must leave two entries with different IDs, so the second neither
// replaces nor merges with the first.
TEST(Notifications, EveryPostIsANewNotification)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    FreedesktopNotifications notifications;

    runTask(notifications.notifyCopied());
    runTask(notifications.notifyCopied());

    ASSERT_EQ(server.notifications().size(), 2u);
    EXPECT_EQ(server.notifications()[0].replacesId, 0u);
    EXPECT_EQ(server.notifications()[1].replacesId, 0u);
    EXPECT_NE(server.notifications()[0].id, server.notifications()[1].id);
}

namespace {

enum class Server { Missing, RefusesEverything, RefusesNotify, HangsOnCapabilities, HangsOnNotify };

struct FailureCase {
    const char *name;
    Server server;
    bool authorized; // what requestAuthorization() answers
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture sets the server's behaviour first and starts it last, so the sender meets the chosen
// failure from its first call.
class NotificationFailures : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        switch (GetParam().server) {
        // Returning here skips start(), which is what makes the server missing.
        case Server::Missing:
            return;
        case Server::RefusesEverything:
            m_server.setCapabilitiesBehaviour(Behaviour::Refuse);
            m_server.setNotifyBehaviour(Behaviour::Refuse);
            break;
        case Server::RefusesNotify:
            m_server.setNotifyBehaviour(Behaviour::Refuse);
            break;
        // Notify keeps its default behaviour here, yet posting is still expected to fail: a post
        // needs the capabilities answer too.
        case Server::HangsOnCapabilities:
            m_server.setCapabilitiesBehaviour(Behaviour::Hang);
            break;
        case Server::HangsOnNotify:
            m_server.setNotifyBehaviour(Behaviour::Hang);
            break;
        }
        // A fatal failure in SetUp keeps the test body from running against a server that did not
        // start.
        ASSERT_TRUE(m_server.start());
    }

    FakeNotificationServer m_server;
    // The short timeout replaces the default one, so a hanging call gives up after 300 ms.
    FreedesktopNotifications m_notifications{QDBusConnection::sessionBus(), testTimeout};
};

} // namespace

TEST_P(NotificationFailures, AreLoggedAndNeverThrown)
{
    LogRecorder log;
    EXPECT_NO_THROW(runTask(m_notifications.notifyCopied()));
    EXPECT_NO_THROW(runTask(m_notifications.notifyNotesFailure(QStringLiteral("x"))));

    EXPECT_TRUE(m_server.notifications().empty());
    // One line for each failed post, in call order, whichever way the server failed.
    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{lifecycleError("Copy notification could not be delivered"),
                               lifecycleError("Notes failure notification could not be delivered")}));
}

TEST_P(NotificationFailures, AuthorizationIsGrantedOnlyWhenTheServerAnswers)
{
    LogRecorder log;
    EXPECT_EQ(runTask(m_notifications.requestAuthorization()), GetParam().authorized);
    if (GetParam().authorized)
        EXPECT_TRUE(log.lines().empty());
    else
        EXPECT_EQ(log.lines(), std::vector<LogRecorder::Line>{lifecycleError("Notification authorization request failed")});
}

// Authorization follows the capabilities call alone: a server that refuses or hangs only on Notify
// still counts as authorized, although posts to it fail.
INSTANTIATE_TEST_SUITE_P(Servers, NotificationFailures,
    ::testing::Values(FailureCase{"Missing", Server::Missing, false},
        FailureCase{"RefusesEverything", Server::RefusesEverything, false},
        FailureCase{"RefusesNotify", Server::RefusesNotify, true},
        FailureCase{"HangsOnCapabilities", Server::HangsOnCapabilities, false},
        FailureCase{"HangsOnNotify", Server::HangsOnNotify, true}),
    [](const ::testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// The "missing" server above is missing only where the test's bus starts nothing by
// itself: a machine with a notification daemon installed would have it activated.
TEST(Notifications, TheTestsBusStartsNoInstalledService)
{
    const QDBusReply<QStringList> activatable = QDBusConnection::sessionBus().interface()->activatableServiceNames();
    // An error reply would otherwise show up as a puzzling mismatch with an empty list.
    ASSERT_TRUE(activatable.isValid());
    EXPECT_EQ(activatable.value(), QStringList{QStringLiteral("org.freedesktop.DBus")});
}

TEST(Notifications, WithoutASessionBusNothingIsThrown)
{
    // No connection was ever opened under this name, so QDBusConnection yields a disconnected one
    // and calls fail without reaching a bus.
    FreedesktopNotifications notifications(QDBusConnection(QStringLiteral("not-connected")), testTimeout);
    LogRecorder log;

    EXPECT_FALSE(runTask(notifications.requestAuthorization()));
    EXPECT_NO_THROW(runTask(notifications.notifyCopied()));

    EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{lifecycleError("Notification authorization request failed"),
                               lifecycleError("Copy notification could not be delivered")}));
}
