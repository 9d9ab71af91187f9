#include "platform/SingleInstanceService.h"
#include "support/Async.h"
#include "support/ManualClock.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QProcess>

using namespace scryline;
using namespace scryline::test;
using namespace std::chrono_literals;

namespace {

const QString busName = QString::fromLatin1(SingleInstanceService::busName);

QDBusMessage applicationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(busName, QString::fromLatin1(SingleInstanceService::objectPath),
        QStringLiteral("org.freedesktop.Application"), method);
}

// The process that owns the name, 0 when none does.
qint64 ownerProcess()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(busName);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// What the running instance was asked for.
struct Requests {
    explicit Requests(SingleInstanceService &service)
    {
        QObject::connect(&service, &SingleInstanceService::activateRequested, [this] { ++activations; });
        QObject::connect(&service, &SingleInstanceService::openRequested,
            [this](const QStringList &uris) { opened.push_back(uris); });
    }
    int activations = 0;
    std::vector<QStringList> opened;
};

// A main thread held up between two readings of the clock, as a loaded machine holds
// it: every reading finds the clock `step` further on.
class StallingClock final : public Clock {
public:
    explicit StallingClock(Duration step) : m_step(step) {}
    Instant now() const override { return m_now += m_step; }
    QCoro::Task<void> sleep(Duration duration, CancelToken token = {}) override
    {
        return Clock::system().sleep(duration, std::move(token));
    }

private:
    Duration m_step;
    mutable Instant m_now{};
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // Calls the running instance from another connection and waits for the answer.
    QDBusMessage call(const QDBusMessage &message)
    {
        QDBusPendingCall pending = other.asyncCall(message);
        if (!spinUntil([&] { return pending.isFinished(); })) {
            ADD_FAILURE() << "no answer to " << message.member().toStdString();
            return {};
        }
        return pending.reply();
    }

    // The running instance with its deliveries paced by a manual clock, after its
    // first request went through (at once: only later batches wait for the clock).
    struct PacedInstance {
        ManualClock deliveries;
        SingleInstanceService service{deliveries};
        Requests requests{service};
        QDBusMessage activate = activateCall();
    };
    void startWithFirstRequest(PacedInstance &instance)
    {
        ASSERT_EQ(instance.service.startOrForward({}), SingleInstanceService::Launch::primary);
        EXPECT_EQ(call(instance.activate).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(spinUntil([&] { return instance.requests.activations == 1; }));
    }
    static QDBusMessage activateCall()
    {
        QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
        activate << QVariantMap();
        return activate;
    }

    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
};

TEST_F(SingleInstanceTest, FirstLaunchOwnsTheNameUntilItEnds)
{
    {
        SingleInstanceService service;
        ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
        EXPECT_EQ(ownerProcess(), QCoreApplication::applicationPid());
    }
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value());
}

TEST_F(SingleInstanceTest, ApplicationInterfaceRaisesActivateAndOpen)
{
    SingleInstanceService service;
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
    activate << QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("x")}};
    EXPECT_EQ(call(activate).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(spinUntil([&] { return requests.activations == 1; }));

    const QStringList uris{QStringLiteral("com.vellmar.scryline.oauth://callback?code=1"), QStringLiteral("https://a.example/")};
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << uris << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return !requests.opened.empty(); }));
    EXPECT_EQ(requests.opened, std::vector<QStringList>{uris});

    QDBusMessage action = applicationCall(QStringLiteral("ActivateAction"));
    action << QStringLiteral("quit") << QVariantList() << QVariantMap();
    const QDBusMessage refused = call(action);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));

    // Open with arguments of other types is not the interface's Open.
    QDBusMessage malformed = applicationCall(QStringLiteral("Open"));
    malformed << QStringLiteral("com.vellmar.scryline.oauth://callback?code=2") << QVariantMap();
    EXPECT_EQ(call(malformed).type(), QDBusMessage::ErrorMessage);

    // The interface is described to callers that ask.
    const QDBusMessage described = call(QDBusMessage::createMethodCall(busName,
        QString::fromLatin1(SingleInstanceService::objectPath), QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect")));
    ASSERT_EQ(described.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(described.arguments().value(0).toString().contains(QStringLiteral("name=\"Open\"")));

    // Requests are handed on in order: once a later Open has arrived, nothing of the
    // refused calls can follow.
    const QStringList later{QStringLiteral("https://later.example/")};
    QDBusMessage sentinel = applicationCall(QStringLiteral("Open"));
    sentinel << later << QVariantMap();
    EXPECT_EQ(call(sentinel).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return requests.opened.size() == 2; }));
    EXPECT_EQ(requests.opened.back(), later);
    EXPECT_EQ(requests.activations, 1);
}

TEST_F(SingleInstanceTest, OpenPassesOnOnlyTheFirstURIsOfACall)
{
    SingleInstanceService service;
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    QStringList many;
    for (int i = 0; i < SingleInstanceService::maximumOpenURIs; ++i)
        many.append(QStringLiteral("junk:%1").arg(i));
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << many << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return !requests.opened.empty(); }));
    EXPECT_EQ(requests.opened, std::vector<QStringList>{many.mid(0, SingleInstanceService::maximumOpenedURIs)});
}

// Any program on the bus may send Open. One too large is refused whole and reaches
// nothing; the browser's callback that follows is served as ever.
TEST_F(SingleInstanceTest, AnOversizedOpenIsRefusedAndANormalOneStillWorks)
{
    SingleInstanceService service;
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    const auto uris = [](qsizetype count, qsizetype length) {
        QStringList list;
        for (qsizetype i = 0; i < count; ++i)
            list.append(QStringLiteral("junk:") + QString(length - 5, QLatin1Char('x')));
        return list;
    };
    const qsizetype limit = SingleInstanceService::maximumOpenSize;
    // The bound is on the bytes the bus carries: a character of several bytes in UTF-8
    // counts as that many.
    const auto repeated = [](const QString &head, const QString &character, qsizetype times) {
        QString text = head;
        for (qsizetype i = 0; i < times; ++i)
            text += character;
        return text;
    };
    const QString euro(QChar(0x20AC));              // 3 bytes
    const QString face = QStringLiteral("\U0001F600"); // 4 bytes, 2 UTF-16 units
    const struct {
        const char *name;
        QStringList uris;
    } cases[] = {
        {"too many", uris(SingleInstanceService::maximumOpenURIs + 1, 10)},
        {"200000 of them", uris(200000, 40)},
        {"one too long", uris(1, limit + 1)},
        {"too long together", uris(4, limit / 4 + 1)},
        {"30000 euro signs", {repeated(QStringLiteral("junk:"), euro, 30000)}},
        {"one byte too many", {repeated(QStringLiteral("junk:xxx"), euro, (limit - 8) / 3 + 1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDBusMessage open = applicationCall(QStringLiteral("Open"));
        open << c.uris << QVariantMap();
        const QDBusMessage answer = call(open);
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    }

    const QStringList callback{QStringLiteral("com.vellmar.scryline.oauth://callback?code=a&state=s")};
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << callback << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return !requests.opened.empty(); }));
    EXPECT_EQ(requests.opened, std::vector<QStringList>{callback}) << "a refused Open reached the application";
    EXPECT_EQ(requests.activations, 0);

    // Exactly the bound in bytes is taken, whatever the characters' sizes.
    const std::vector<QStringList> atTheBound = {
        {repeated(QStringLiteral("junk:xx"), euro, (limit - 7) / 3)},
        {repeated(QStringLiteral("junk:xxx"), face, (limit - 8) / 4)},
    };
    for (const QStringList &taken : atTheBound) {
        ASSERT_EQ(taken.front().toUtf8().size(), limit);
        QDBusMessage atLimit = applicationCall(QStringLiteral("Open"));
        atLimit << taken << QVariantMap();
        EXPECT_EQ(call(atLimit).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(spinUntil([&] { return requests.opened.back() == taken; }));
    }
}

TEST_F(SingleInstanceTest, AStallBetweenReadingsOfTheClockNeverStopsTheDeliveries)
{
    // The request after a delivery finds the clock 60 ms on and waits for the rest of
    // the interval; by the next reading the clock is already past it.
    StallingClock clock(60ms);
    SingleInstanceService service(clock);
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
        activate << QVariantMap();
        EXPECT_EQ(call(activate).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(spinUntil([&] { return requests.activations == i; })) << "the request never reached the application";
    }
    const QStringList callback{QStringLiteral("com.vellmar.scryline.oauth://callback?code=a&state=s")};
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << callback << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(spinUntil([&] { return requests.opened == std::vector<QStringList>{callback}; }));
}

// Thousands of calls in a row make a handful of requests on the main thread; the
// browser's callback and a second start sent right after the flood are served.
TEST_F(SingleInstanceTest, AFloodIsCoalescedAndALaunchRightAfterItIsServed)
{
    // Opens of the callback's scheme are kept apart from the others, and are as
    // bounded: one at a time.
    const struct {
        const char *name;
        QString uri; // with the number of the call in it
    } floods[] = {
        {"other URIs", QStringLiteral("junk:%1")},
        {"URIs of the callback's scheme", QStringLiteral("com.vellmar.scryline.oauth://callback?forged=%1")},
    };
    for (const auto &c : floods) {
        SCOPED_TRACE(c.name);
        SingleInstanceService service;
        ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
        Requests requests(service);

        constexpr int flood = 3000;
        for (int i = 0; i < flood; ++i) {
            QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
            activate << QVariantMap();
            other.send(activate);
            QDBusMessage open = applicationCall(QStringLiteral("Open"));
            open << QStringList{c.uri.arg(i)} << QVariantMap();
            other.send(open);
        }
        // Calls from one connection arrive in order: this one comes after the flood.
        const QStringList callback{QStringLiteral("com.vellmar.scryline.oauth://callback?code=a&state=s")};
        QDBusMessage open = applicationCall(QStringLiteral("Open"));
        open << callback << QVariantMap();
        EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(spinUntil([&] { return !requests.opened.empty() && requests.opened.back() == callback; }))
            << "the callback after the flood was lost";
        EXPECT_GE(requests.activations, 1);
        EXPECT_LT(requests.activations, flood);
        EXPECT_LT(requests.opened.size(), size_t(flood));

        // Everything of the flood has been handed on with the callback; a second start
        // now is one more activation.
        const int before = requests.activations;
        QDBusMessage activate = applicationCall(QStringLiteral("Activate"));
        activate << QVariantMap();
        EXPECT_EQ(call(activate).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(spinUntil([&] { return requests.activations == before + 1; })) << "the second start was lost";
    }
}

// An Open of our callback's scheme stands for an earlier one between two deliveries;
// the scheme compares in ASCII letters only, so a look-alike is one of the other
// Opens and leaves the earlier callback in place.
TEST_F(SingleInstanceTest, OnlyOurSchemeInAnyAsciiCaseStandsForAnEarlierCallback)
{
    PacedInstance instance;
    ASSERT_NO_FATAL_FAILURE(startWithFirstRequest(instance));
    auto &[deliveries, service, requests, activate] = instance;
    const auto open = [this](const QString &uri) {
        QDBusMessage message = applicationCall(QStringLiteral("Open"));
        message << QStringList{uri} << QVariantMap();
        EXPECT_EQ(call(message).type(), QDBusMessage::ReplyMessage);
    };

    const QString earlier = QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=t&handoff_code=c");
    const struct {
        const char *name;
        QString uri;
        bool ours;
    } cases[] = {
        {"as registered", QStringLiteral("com.vellmar.scryline.oauth://callback?x=1"), true},
        {"capitals", QStringLiteral("COM.VELLMAR.SCRYLINE.OAUTH://callback?x=2"), true},
        {"mixed case", QStringLiteral("Com.Vellmar.Scryline.OAuth:x"), true},
        {"long s (U+017F)", QStringLiteral("com.vellmar.\u017fcryline.oauth://callback?x=3"), false},
        {"another scheme", QStringLiteral("com.vellmar.scryline.oauthx://callback?x=5"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        requests.opened.clear();
        const int before = requests.activations;
        open(earlier);
        open(c.uri);
        // Answered after both were taken: the bus answers one call after the other.
        EXPECT_EQ(call(activate).type(), QDBusMessage::ReplyMessage);
        deliveries.advance(SingleInstanceService::requestInterval);
        ASSERT_TRUE(spinUntil([&] { return requests.activations == before + 1; }));
        const std::vector<QStringList> both{{earlier}, {c.uri}};
        const std::vector<QStringList> onlyTheLater{{c.uri}};
        EXPECT_EQ(requests.opened, c.ours ? onlyTheLater : both);
    }
}

// Callbacks naming the waiting transaction are all kept up to their bound, the first
// ones first, whatever floods around them; beyond it they are dropped, and the other
// Opens and callbacks keep their own bounds beside them.
TEST_F(SingleInstanceTest, CallbacksNamingTheWaitingTransactionAreKeptUpToTheirBound)
{
    PacedInstance instance;
    ASSERT_NO_FATAL_FAILURE(startWithFirstRequest(instance));
    auto &[deliveries, service, requests, activate] = instance;
    service.setAwaitedTransaction(QStringLiteral("t1"));

    // Each Open carries one URI, numbered by its place in the flood.
    const auto awaited = [](int i) {
        return QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=t1&handoff_code=c%1").arg(i);
    };
    const auto otherTransaction = [](int i) {
        return QStringLiteral("com.vellmar.scryline.oauth://callback?transaction_id=t2&handoff_code=c%1").arg(i);
    };
    const auto junk = [](int i) { return QStringLiteral("junk:%1").arg(i); };
    const auto send = [this](const QString &uri) {
        QDBusMessage open = applicationCall(QStringLiteral("Open"));
        open << QStringList{uri} << QVariantMap();
        other.send(open);
    };
    constexpr int flood = 40;
    for (int i = 0; i < flood; ++i) {
        send(awaited(i));
        send(otherTransaction(i));
        send(junk(i));
    }
    // Answered after the whole flood was taken: one connection's calls arrive in order.
    EXPECT_EQ(call(activate).type(), QDBusMessage::ReplyMessage);
    deliveries.advance(SingleInstanceService::requestInterval);
    ASSERT_TRUE(spinUntil([&] { return requests.activations == 2; }));

    QStringList delivered;
    QStringList others;
    for (const QStringList &uris : requests.opened) {
        ASSERT_EQ(uris.size(), 1);
        (uris.constFirst().contains(QLatin1String("transaction_id=t1")) ? delivered : others) << uris.constFirst();
    }
    QStringList firstAwaited;
    for (int i = 0; i < SingleInstanceService::maximumAwaitedOpens; ++i)
        firstAwaited << awaited(i);
    EXPECT_EQ(delivered.join(u'\n').toStdString(), firstAwaited.join(u'\n').toStdString());
    // Beside them, in the order they came: the newest other Opens and the newest
    // callback of another transaction.
    QStringList newestOthers;
    for (int i = flood - SingleInstanceService::maximumPendingOpens; i < flood - 1; ++i)
        newestOthers << junk(i);
    newestOthers << otherTransaction(flood - 1) << junk(flood - 1);
    EXPECT_EQ(others.join(u'\n').toStdString(), newestOthers.join(u'\n').toStdString());
}

struct LaunchCase {
    const char *name;
    QStringList arguments;
    bool opens; // else activates
};

void PrintTo(const LaunchCase &c, std::ostream *os)
{
    *os << c.name;
}

class SecondLaunch : public SingleInstanceTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(SecondLaunch, ForwardsToTheRunningInstanceAndExitsZero)
{
    SingleInstanceService service;
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    const ProcessResult launch = runTestProcess(QStringList{QStringLiteral("open")} + GetParam().arguments);

    EXPECT_FALSE(launch.crashed);
    EXPECT_EQ(launch.exitCode, 0);
    EXPECT_TRUE(spinUntil([&] { return requests.activations + requests.opened.size() > 0; }));
    if (GetParam().opens) {
        ASSERT_EQ(requests.opened.size(), 1u);
        EXPECT_EQ(requests.opened.front(), GetParam().arguments);
        EXPECT_EQ(requests.activations, 0);
    } else {
        EXPECT_EQ(requests.activations, 1);
        EXPECT_TRUE(requests.opened.empty());
    }
    EXPECT_EQ(ownerProcess(), QCoreApplication::applicationPid());
}

INSTANTIATE_TEST_SUITE_P(Arguments, SecondLaunch,
    ::testing::Values(LaunchCase{"WithoutUrl", {}, false},
        LaunchCase{"WithCallbackUrl", {QStringLiteral("com.vellmar.scryline.oauth://callback?code=a%2Fb&state=s")}, true},
        LaunchCase{"WithTwoUrls", {QStringLiteral("com.vellmar.scryline.oauth://one"), QStringLiteral("https://two.example/")},
            true}),
    [](const auto &entry) { return std::string(entry.param.name); });

// The running instance as a process of its own (the helper's `serve`), started afresh
// so that nothing of this program's bus connections is in it.
class StartingInstance {
public:
    explicit StartingInstance(const QString &hold)
    {
        m_process.start(testProcessPath(), {QStringLiteral("serve"), hold});
    }
    ~StartingInstance()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    StartingInstance(const StartingInstance &) = delete;
    StartingInstance &operator=(const StartingInstance &) = delete;

    // Waits until the instance has printed `line`.
    bool waitForLine(const QString &line)
    {
        return spinUntil([&] {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            return m_output.split(u'\n').contains(line);
        });
    }
    // Lets a held main thread go on.
    void release() { m_process.write("go\n"); }
    // Ends it as standard input ends; its exit code, or -1 when it did not end well.
    int finish()
    {
        m_process.closeWriteChannel();
        if (!spinUntil([&] { return m_process.state() == QProcess::NotRunning; }))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    qint64 processId() const { return m_process.processId(); }
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

struct StartUpHold {
    const char *name;
    const char *hold; // where the running instance's main thread stops: see the helper's `serve`
};

void PrintTo(const StartUpHold &c, std::ostream *os)
{
    *os << c.name;
}

class SecondLaunchDuringStartUp : public SingleInstanceTest, public ::testing::WithParamInterface<StartUpHold> {};

// From the moment the running instance owns the name it answers, whatever its main
// thread does: a second launch is handed over and ends, also while the first one's
// main thread has not yet run its event loop at all. What it handed over waits for
// that thread.
TEST_P(SecondLaunchDuringStartUp, IsForwardedAndNeverBecomesASecondInstance)
{
    const QString hold = QString::fromLatin1(GetParam().hold);
    StartingInstance first(hold);
    ASSERT_TRUE(first.waitForLine(QStringLiteral("serving"))) << first.output().toStdString();
    if (hold != QLatin1String("never")) {
        ASSERT_TRUE(first.waitForLine(QStringLiteral("holding"))) << first.output().toStdString();
    }

    const QString callback = QStringLiteral("com.vellmar.scryline.oauth://callback?code=a&state=s");
    const struct {
        const char *name;
        ProcessResult result;
    } launches[] = {
        {"activating", runTestProcess({QStringLiteral("open")})},
        {"opening", runTestProcess({QStringLiteral("open"), callback})},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.name);
        EXPECT_FALSE(launch.result.crashed);
        // 3: it became the running instance; 4: it found no answer and would run on its own.
        EXPECT_EQ(launch.result.exitCode, 0) << "not handed over";
    }
    EXPECT_EQ(ownerProcess(), first.processId());

    first.release();
    EXPECT_TRUE(first.waitForLine(QStringLiteral("activated"))) << first.output().toStdString();
    EXPECT_TRUE(first.waitForLine(QStringLiteral("opened ") + callback)) << first.output().toStdString();
    EXPECT_EQ(first.finish(), 0) << first.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(MainThreadHeld, SecondLaunchDuringStartUp,
    ::testing::Values(StartUpHold{"BeforeItsFirstEventLoop", "before-first-loop"},
        StartUpHold{"InItsFirstEventLoop", "in-first-loop"}, StartUpHold{"Never", "never"}),
    [](const auto &entry) { return std::string(entry.param.name); });

TEST_F(SingleInstanceTest, LaunchWithNothingRunningBecomesTheRunningInstance)
{
    const ProcessResult launch = runTestProcess({QStringLiteral("open"), QStringLiteral("com.vellmar.scryline.oauth://x")});
    EXPECT_FALSE(launch.crashed);
    EXPECT_EQ(launch.exitCode, 3);
    // The name went with the process.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value());
}

TEST(SingleInstanceWithoutBus, LaunchIsUnavailable)
{
    SingleInstanceService service(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(service.startOrForward({}), SingleInstanceService::Launch::unavailable);
}

} // namespace
