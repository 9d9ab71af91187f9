/*
 * Exercises how the reduce-motion and reduce-transparency settings combine values reported by the
 * desktop with environment overrides, and when a change is signalled. The tests share one
 * DesktopPreferences::shared() object, so its state would carry over from test to test if the
 * fixture did not put it back. A test that changes a variable calls reloadOverrides() before it
 * reads the setting.
 */
#include "ui/kit/DesktopPreferences.h"

#include "support/ScopedEnv.h"

#include <gmock/gmock.h>

#include <QSignalSpy>

using namespace scryline;
using scryline::test::ScopedEnv;

namespace {

class DesktopPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // The variables go first so that the reload finds neither override. The desktop values are
    // then set to false, which gives the tests a known start whatever the environment held.
    static void reset()
    {
        qunsetenv(DesktopPreferences::reduceMotionVariable);
        qunsetenv(DesktopPreferences::reduceTransparencyVariable);
        DesktopPreferences::shared().reloadOverrides();
        DesktopPreferences::shared().setDesktopValues(false, false);
    }
};

TEST_F(DesktopPreferencesTest, FalseWhereNothingSaysOtherwise)
{
    EXPECT_FALSE(DesktopPreferences::shared().reduceMotion());
    EXPECT_FALSE(DesktopPreferences::shared().reduceTransparency());
}

TEST_F(DesktopPreferencesTest, DesktopChangesAreSignalledOncePerRealChange)
{
    DesktopPreferences &preferences = DesktopPreferences::shared();
    // The spies are created after SetUp has run, so signals from the reset are not counted.
    QSignalSpy motion(&preferences, &DesktopPreferences::reduceMotionChanged);
    QSignalSpy transparency(&preferences, &DesktopPreferences::reduceTransparencyChanged);

    preferences.setDesktopReduceMotion(true);
    preferences.setDesktopReduceMotion(true);
    EXPECT_TRUE(preferences.reduceMotion());
    ASSERT_EQ(motion.size(), 1);
    EXPECT_EQ(motion.at(0).at(0).toBool(), true);
    EXPECT_EQ(transparency.size(), 0);

    preferences.setDesktopReduceTransparency(true);
    EXPECT_TRUE(preferences.reduceTransparency());
    EXPECT_TRUE(preferences.reduceMotion()) << "one setting must not reset the other";
    EXPECT_EQ(transparency.size(), 1);
    EXPECT_EQ(motion.size(), 1);
}

TEST_F(DesktopPreferencesTest, AnEnvironmentOverridePinsTheValueOverTheDesktop)
{
    struct Case {
        const char *value;
        bool desktop;
        bool expected;
    };
    const Case cases[] = {
        {"1", false, true}, {"true", false, true}, {"0", true, false},
        {"false", true, false}, {"maybe", true, true}, {"", false, false},
    };
    // The desktop value is chosen against each pinning override: "1" with the desktop at false
    // must give true, "0" with the desktop at true must give false. "maybe" is no recognised
    // value, so the desktop's true stands.
    for (const Case &c : cases) {
        ScopedEnv env(DesktopPreferences::reduceMotionVariable, c.value);
        DesktopPreferences::shared().reloadOverrides();
        DesktopPreferences::shared().setDesktopReduceMotion(c.desktop);
        EXPECT_EQ(DesktopPreferences::shared().reduceMotion(), c.expected) << '"' << c.value << '"';
        DesktopPreferences::shared().setDesktopReduceMotion(!c.desktop);
        if (QByteArray(c.value) == "1" || QByteArray(c.value) == "0") {
            EXPECT_EQ(DesktopPreferences::shared().reduceMotion(), c.expected) << "the desktop moved a pinned value";
        }
    }
}

TEST_F(DesktopPreferencesTest, SettingOrClearingAnOverrideIsSignalled)
{
    DesktopPreferences &preferences = DesktopPreferences::shared();
    QSignalSpy transparency(&preferences, &DesktopPreferences::reduceTransparencyChanged);
    {
        ScopedEnv env(DesktopPreferences::reduceTransparencyVariable, "1");
        preferences.reloadOverrides();
        EXPECT_TRUE(preferences.reduceTransparency());
    }
    preferences.reloadOverrides();
    EXPECT_FALSE(preferences.reduceTransparency());
    // The desktop value stays false throughout, so the two signals are false to true under the
    // override and true to false at the reload after the inner scope.
    EXPECT_EQ(transparency.size(), 2);
}

} // namespace
