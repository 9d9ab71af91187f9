/*
 * Checks how values from a D-Bus settings portal become the reduce-motion, reduce-transparency and
 * appearance preferences. The rule tests pass values straight to static functions; the fixture
 * tests start a reader on the bus, most of them against a fake portal, and look at the shared
 * preferences it changes. Answers and change signals arrive through the event loop, so these tests
 * wait on a signal spy. The portal needs its first values and its place on the bus before the
 * reader starts.
 */
#include "platform/PortalDesktopPreferences.h"

#include "ui/kit/DesktopPreferences.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QUuid>

#include <map>

using namespace scryline;

namespace {

// A settings portal on the test's private bus, on a connection of its own.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // connectToBus hands back the existing connection when a name is already in use, so the UUID
    // gives each portal a connection of its own.
    FakeSettingsPortal()
        : m_name(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
    }
    ~FakeSettingsPortal() override
    {
        // Giving up the service name lets the next test's portal register it. Disconnecting by
        // name does not close the connection yet: m_connection still holds it until the members
        // are destroyed.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool start()
    {
        // The object is registered before the service name, so whoever sees the name on the bus
        // also finds the object behind it.
        return m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                           QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Older portals answer Read with the value wrapped twice.
    void setValue(const QString &nameSpace, const QString &key, const QVariant &value) { m_values[{nameSpace, key}] = value; }

    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        setValue(nameSpace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // Wrapped, the value travels as a D-Bus variant whatever its type; bare, 1u would go out
        // as a plain uint32 and change the signal's signature from ssv to ssu.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const auto found = m_values.find({nameSpace, key});
        if (found == m_values.end()) {
            // This answers the caller itself and keeps Qt from sending the return value, so the
            // empty variant below never reaches the bus.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // A stored 1u leaves as a variant holding a variant holding 1u, while change() wraps it
        // once, so a reader has to unwrap both forms.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(found->second)));
    }

private:
    QString m_name;
    QDBusConnection m_connection;
    std::map<std::pair<QString, QString>, QVariant> m_values;
};

class PortalDesktopPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        qunsetenv(DesktopPreferences::reduceMotionVariable);
        qunsetenv(DesktopPreferences::reduceTransparencyVariable);
        // This has to follow the unsetting: reloaded earlier, an override left by a test would
        // stay in force in the shared object.
        DesktopPreferences::shared().reloadOverrides();
        // The tests count on starting from off and light: a portal value asking for reduced motion
        // or dark is then a change, which gives the signal they wait for.
        DesktopPreferences::shared().setDesktopValues(false, false);
        DesktopPreferences::shared().setDesktopAppearance(ScrylineAppearance::light);
    }
};

TEST(PortalDesktopPreferencesRules, WhatReducesMotionAndTransparency)
{
    using Values = PortalDesktopPreferences::Values;
    struct Case {
        const char *name;
        Values values;
        bool motion, transparency;
    };
    // The inner braces give, in order, GNOME's enable-animations, KDE's animation factor, the
    // portal's contrast and GNOME's high contrast; nullopt is a setting that was not read. A
    // factor of 0 reduces motion but 0.5 does not, and contrast 1 or GNOME's true is enough alone
    // to reduce transparency.
    const Case cases[] = {
        {"nothing read", {}, false, false},
        {"GNOME animations on", {true, std::nullopt, std::nullopt, std::nullopt}, false, false},
        {"GNOME animations off", {false, std::nullopt, std::nullopt, std::nullopt}, true, false},
        {"KDE factor 0", {std::nullopt, 0.0, std::nullopt, std::nullopt}, true, false},
        {"KDE factor 0.5", {std::nullopt, 0.5, std::nullopt, std::nullopt}, false, false},
        {"high contrast", {std::nullopt, std::nullopt, 1u, std::nullopt}, false, true},
        {"no contrast preference", {std::nullopt, std::nullopt, 0u, false}, false, false},
        {"GNOME high contrast", {std::nullopt, std::nullopt, std::nullopt, true}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PortalDesktopPreferences::reducesMotion(c.values), c.motion) << c.name;
        EXPECT_EQ(PortalDesktopPreferences::reducesTransparency(c.values), c.transparency) << c.name;
    }
}

TEST(PortalDesktopPreferencesRules, TheColourSchemeIsTheDesktopsAppearance)
{
    struct Case {
        const char *name;
        std::optional<uint> scheme;
        ScrylineAppearance appearance;
    };
    const Case cases[] = {
        {"nothing read", std::nullopt, ScrylineAppearance::light},
        {"no preference", 0u, ScrylineAppearance::light},
        {"prefers dark", 1u, ScrylineAppearance::dark},
        {"prefers light", 2u, ScrylineAppearance::light},
        {"a value the portal does not define", 7u, ScrylineAppearance::light},
    };
    for (const Case &c : cases) {
        PortalDesktopPreferences::Values values;
        values.colorScheme = c.scheme;
        EXPECT_EQ(PortalDesktopPreferences::desktopAppearance(values), c.appearance) << c.name;
    }
}

TEST_F(PortalDesktopPreferencesTest, ReadsAndFollowsTheColourScheme)
{
    FakeSettingsPortal portal;
    portal.setValue("org.freedesktop.appearance", "color-scheme", 1u);
    ASSERT_TRUE(portal.start());
    DesktopPreferences &preferences = DesktopPreferences::shared();
    QSignalSpy scheme(&preferences, &DesktopPreferences::desktopAppearanceChanged);
    PortalDesktopPreferences reader(preferences);
    reader.start();
    // wait() counts only signals emitted while it runs, so the first answer has to arrive through
    // the event loop, after start() has returned.
    ASSERT_TRUE(scheme.wait(5000));
    EXPECT_EQ(preferences.desktopAppearance(), ScrylineAppearance::dark);

    portal.change("org.freedesktop.appearance", "color-scheme", 2u);
    ASSERT_TRUE(scheme.wait(5000));
    EXPECT_EQ(preferences.desktopAppearance(), ScrylineAppearance::light);

    // A value of the wrong type changes nothing; the next good one is taken.
    portal.change("org.freedesktop.appearance", "color-scheme", QStringLiteral("dark"));
    // A refused value gives no signal to wait for, so the good one follows at once. Messages from
    // one connection arrive in order: the string has been delivered before this 1u, which turns
    // light (2) to dark.
    portal.change("org.freedesktop.appearance", "color-scheme", 1u);
    ASSERT_TRUE(scheme.wait(5000));
    EXPECT_EQ(preferences.desktopAppearance(), ScrylineAppearance::dark);
    EXPECT_EQ(reader.values().colorScheme, 1u);
}

TEST_F(PortalDesktopPreferencesTest, ReadsThePortalAndFollowsItsChanges)
{
    FakeSettingsPortal portal;
    portal.setValue("org.gnome.desktop.interface", "enable-animations", false);
    portal.setValue("org.freedesktop.appearance", "contrast", 0u);
    ASSERT_TRUE(portal.start());

    DesktopPreferences &preferences = DesktopPreferences::shared();
    QSignalSpy motion(&preferences, &DesktopPreferences::reduceMotionChanged);
    QSignalSpy transparency(&preferences, &DesktopPreferences::reduceTransparencyChanged);
    PortalDesktopPreferences reader(preferences);
    reader.start();
    ASSERT_TRUE(motion.wait(5000));
    EXPECT_TRUE(preferences.reduceMotion());
    EXPECT_FALSE(preferences.reduceTransparency());

    portal.change("org.freedesktop.appearance", "contrast", 1u);
    ASSERT_TRUE(transparency.wait(5000));
    EXPECT_TRUE(preferences.reduceTransparency());

    portal.change("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(motion.wait(5000));
    EXPECT_FALSE(preferences.reduceMotion());

    // A value of the wrong type changes nothing.
    portal.change("org.gnome.desktop.interface", "enable-animations", QStringLiteral("false"));
    // This second change serves as a marker: contrast goes from 1 to 0, and its signal shows that
    // the string sent before it has been delivered. Had the string been converted, "false" would
    // have become a false bool and turned reduced motion on.
    portal.change("org.freedesktop.appearance", "contrast", 0u);
    ASSERT_TRUE(transparency.wait(5000));
    EXPECT_FALSE(preferences.reduceMotion());
    EXPECT_EQ(reader.values().gnomeEnableAnimations, true);
}

TEST_F(PortalDesktopPreferencesTest, AnOverrideWinsOverThePortal)
{
    qputenv(DesktopPreferences::reduceMotionVariable, "0");
    DesktopPreferences::shared().reloadOverrides();
    FakeSettingsPortal portal;
    portal.setValue("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.0);
    portal.setValue("org.gnome.desktop.a11y.interface", "high-contrast", true);
    ASSERT_TRUE(portal.start());
    QSignalSpy transparency(&DesktopPreferences::shared(), &DesktopPreferences::reduceTransparencyChanged);
    PortalDesktopPreferences reader(DesktopPreferences::shared());
    reader.start();
    ASSERT_TRUE(transparency.wait(5000));
    // The factor 0 did arrive, and alone it would reduce motion; so it is the override that keeps
    // motion on, not a missing read.
    EXPECT_EQ(reader.values().kdeAnimationDurationFactor, 0.0);
    EXPECT_FALSE(DesktopPreferences::shared().reduceMotion());
    EXPECT_TRUE(DesktopPreferences::shared().reduceTransparency());
}

TEST_F(PortalDesktopPreferencesTest, WithoutAPortalBothStayOff)
{
    PortalDesktopPreferences reader(DesktopPreferences::shared());
    reader.start();
    // Nothing to wait for: with no portal on the bus every read fails.
    QSignalSpy motion(&DesktopPreferences::shared(), &DesktopPreferences::reduceMotionChanged);
    // With no signal the wait runs the event loop for the whole 300 ms, which leaves time for the
    // failed reads to come back, and then returns false.
    EXPECT_FALSE(motion.wait(300));
    EXPECT_FALSE(DesktopPreferences::shared().reduceMotion());
    EXPECT_FALSE(DesktopPreferences::shared().reduceTransparency());
}

} // namespace

#include "portal_desktop_preferences_dbus_test.moc"
