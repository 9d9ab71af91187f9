#include "platform/SingleInstanceService.h"
#include "support/Async.h"
#include "support/SessionBusFixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

using namespace scryline;
using namespace scryline::test;

namespace {

const QString busName = QString::fromLatin1(SingleInstanceService::busName);

QDBusMessage applicationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(busName, QString::fromLatin1(SingleInstanceService::objectPath),
        QStringLiteral("org.freedesktop.Application"), method);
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

    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
};

TEST_F(SingleInstanceTest, FirstLaunchOwnsTheNameUntilItEnds)
{
    {
        SingleInstanceService service;
        ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
        EXPECT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner(busName).value(),
            QDBusConnection::sessionBus().baseService());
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
    EXPECT_EQ(requests.activations, 1);

    const QStringList uris{QStringLiteral("com.vellmar.scryline.oauth://callback?code=1"), QStringLiteral("https://a.example/")};
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << uris << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(requests.opened.size(), 1u);
    EXPECT_EQ(requests.opened.front(), uris);

    QDBusMessage action = applicationCall(QStringLiteral("ActivateAction"));
    action << QStringLiteral("quit") << QVariantList() << QVariantMap();
    const QDBusMessage refused = call(action);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(requests.activations, 1);
    EXPECT_EQ(requests.opened.size(), 1u);
}

TEST_F(SingleInstanceTest, OpenPassesOnOnlyTheFirstURIsOfACall)
{
    SingleInstanceService service;
    ASSERT_EQ(service.startOrForward({}), SingleInstanceService::Launch::primary);
    Requests requests(service);

    QStringList flood;
    for (int i = 0; i < 5000; ++i)
        flood.append(QStringLiteral("junk:%1").arg(i));
    QDBusMessage open = applicationCall(QStringLiteral("Open"));
    open << flood << QVariantMap();
    EXPECT_EQ(call(open).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(requests.opened.size(), 1u);
    EXPECT_EQ(requests.opened.front(), flood.mid(0, SingleInstanceService::maximumOpenedURIs));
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
    if (GetParam().opens) {
        ASSERT_EQ(requests.opened.size(), 1u);
        EXPECT_EQ(requests.opened.front(), GetParam().arguments);
        EXPECT_EQ(requests.activations, 0);
    } else {
        EXPECT_EQ(requests.activations, 1);
        EXPECT_TRUE(requests.opened.empty());
    }
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner(busName).value(),
        QDBusConnection::sessionBus().baseService());
}

INSTANTIATE_TEST_SUITE_P(Arguments, SecondLaunch,
    ::testing::Values(LaunchCase{"WithoutUrl", {}, false},
        LaunchCase{"WithCallbackUrl", {QStringLiteral("com.vellmar.scryline.oauth://callback?code=a%2Fb&state=s")}, true},
        LaunchCase{"WithTwoUrls", {QStringLiteral("com.vellmar.scryline.oauth://one"), QStringLiteral("https://two.example/")},
            true}),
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
