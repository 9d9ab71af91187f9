#include "platform/X11ScreenPermission.h"

#include "base/Log.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>

using namespace scryline;
using scryline::test::ScopedEnv;

namespace {

LogRecorder::Line lifecycleDefault(const char *message)
{
    return {QStringLiteral("lifecycle"), LogLevel::Default, QString::fromUtf8(message)};
}

// The session as the test sets it; nullopt leaves a variable unset.
struct Session {
    std::optional<QByteArray> waylandDisplay;
    std::optional<QByteArray> sessionType;
    std::optional<QByteArray> display; // nullopt keeps the test server's
};

class SessionEnvironment {
public:
    explicit SessionEnvironment(const Session &session)
        : m_wayland(make("WAYLAND_DISPLAY", session.waylandDisplay)), m_type(make("XDG_SESSION_TYPE", session.sessionType)),
          m_display(session.display ? ScopedEnv("DISPLAY", *session.display) : ScopedEnv("DISPLAY", qgetenv("DISPLAY")))
    {
    }

private:
    static ScopedEnv make(const char *name, const std::optional<QByteArray> &value)
    {
        return value ? ScopedEnv(name, *value) : ScopedEnv::unset(name);
    }

    ScopedEnv m_wayland;
    ScopedEnv m_type;
    ScopedEnv m_display;
};

} // namespace

TEST(DisplaySession, RecognisesWaylandSessions)
{
    struct Case {
        const char *waylandDisplay;
        const char *sessionType;
        const char *display;
        bool wayland;
    };
    const Case cases[] = {
        {"", "x11", ":0", false},
        {"", "", ":0", false},
        {"", "", "", false},
        {"wayland-0", "wayland", ":0", true}, // XWayland sees only X11 clients
        {"wayland-0", "", "", true},
        {"", "wayland", "", true},
        {"", "wayland", ":1", false}, // a stale session type next to a live X display
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.waylandDisplay << "|" << c.sessionType << "|" << c.display);
        EXPECT_EQ((DisplaySession{c.waylandDisplay, c.sessionType, c.display}.isWayland()), c.wayland);
    }
}

TEST(X11ScreenPermission, GrantedExactlyWhenTheRootCanBeRead)
{
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run through the test script's Xvfb";
    struct Case {
        const char *name;
        Session session;
        bool granted;
    };
    const Case cases[] = {
        {"x11 session", {std::nullopt, "x11", std::nullopt}, true},
        {"no session type", {std::nullopt, std::nullopt, std::nullopt}, true},
        {"wayland display", {"wayland-0", "wayland", std::nullopt}, false},
        {"no X server there", {std::nullopt, "x11", ":4095"}, false},
        {"no display at all", {std::nullopt, std::nullopt, ""}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionEnvironment environment(c.session);
        X11ScreenPermission permission(std::make_shared<X11ScreenGrabber>());
        EXPECT_EQ(permission.hasScreenRecording(), c.granted);

        LogRecorder log;
        EXPECT_EQ(permission.requestScreenRecording(), c.granted);
        EXPECT_EQ(log.lines(), (std::vector<LogRecorder::Line>{lifecycleDefault("Requesting Screen Recording permission"),
                                   lifecycleDefault(c.granted ? "Screen Recording permission request completed; granted=true"
                                                              : "Screen Recording permission request completed; granted=false")}));
    }
}

// The check reads on the grabber's connection and keeps a success: later checks
// (each capture, each entry into the hot corner) neither connect again nor read.
// A failure is not kept.
TEST(X11ScreenPermission, ASuccessIsKeptAndAFailureTriedAgain)
{
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "run through the test script's Xvfb";
    const QByteArray display = qgetenv("DISPLAY");
    auto grabber = std::make_shared<X11ScreenGrabber>();
    X11ScreenPermission permission(grabber);
    {
        // No server to reach yet: denied, and nothing kept.
        SessionEnvironment unreachable({std::nullopt, "x11", ":4095"});
        EXPECT_FALSE(permission.hasScreenRecording());
    }
    EXPECT_TRUE(permission.hasScreenRecording());
    {
        // A check that connected afresh would now find no server.
        SessionEnvironment unreachable({std::nullopt, "x11", ":4095"});
        EXPECT_TRUE(permission.hasScreenRecording());
        EXPECT_TRUE(X11ScreenPermission(grabber).hasScreenRecording()) << "the answer belongs to the grabber";
    }
    {
        // Wayland is still told at every check.
        SessionEnvironment wayland({"wayland-0", "wayland", display});
        EXPECT_FALSE(permission.hasScreenRecording());
    }
}

TEST(X11ScreenPermission, SettingsPageOpensNothingAndSaysSo)
{
    X11ScreenPermission permission;
    LogRecorder log;
    permission.openScreenRecordingSettings();
    EXPECT_EQ(log.lines(), std::vector<LogRecorder::Line>{lifecycleDefault("Screen Recording settings pane requested; opened=false")});
}
