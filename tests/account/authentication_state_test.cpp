/*
 * Pins how the account state types behave for the code that shows them: which values each case
 * carries, which texts and flags it yields, and when two states are equal. States are built
 * through their factory functions and read back through accessors, mostly from tables with one row
 * per case. A recurring rule is that equality looks at both the case and its payload, so states
 * that show the same text or the same empty list can still differ. The last tests tie the error
 * cases to their messages by position, so the order of the cases is part of what is checked.
 */
#include "account/AuthenticationError.h"
#include "account/AuthenticationState.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace scryline;

namespace {

// Only the handle varies, so two users built here are equal exactly when their handles are.
UserSummary user(const char *handle)
{
    return UserSummary{QStringLiteral("Ada"), std::nullopt, {AuthProvider::google}, QString::fromLatin1(handle)};
}

// Uses a fixed UTC time instead of the clock, so two separate calls give equal contexts and can be
// compared directly.
DeviceTakeoverContext takeover()
{
    return DeviceTakeoverContext{QStringLiteral("ticket"),
                                 QDateTime(QDate(2026, 3, 1), QTime(12, 5), Qt::UTC),
                                 AuthProvider::github,
                                 TakeoverDevice{QStringLiteral("Desk"), DeviceKind::desktop, std::nullopt, std::nullopt}};
}

// Returns an optional so that table rows can tell an empty text from no text at all. The literal
// is read as UTF-8 because some messages contain a dash or an ellipsis outside Latin-1.
std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(AuthenticationState, DerivedMembersPerCase)
{
    // Each row also checks what a case must not carry: the user exists only when signed in, the
    // context only for a takeover, and a message only for the two failure cases. Note that
    // refreshing does not count as signed in and offers no user, so code that needs the user
    // during a refresh must keep it elsewhere.
    const struct {
        AuthenticationState state;
        bool signedIn;
        bool hasTakeover;
        std::optional<QString> failure;
    } cases[] = {
        {AuthenticationState::restoreFailed(QStringLiteral("m")), false, false, QStringLiteral("m")},
        {AuthenticationState::authorizing(AuthProvider::github), false, false, std::nullopt},
        {AuthenticationState::signedIn(user("ada")), true, false, std::nullopt},
        {AuthenticationState::deviceTakeover(takeover()), false, true, std::nullopt},
        {AuthenticationState::failed(QStringLiteral("f")), false, false, QStringLiteral("f")},
        {AuthenticationState::restoring(), false, false, std::nullopt},
        {AuthenticationState::signedOut(), false, false, std::nullopt},
        {AuthenticationState::signingOut(), false, false, std::nullopt},
        {AuthenticationState::refreshing(), false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        // Printed with each failure to show which row broke, since the state itself has no
        // readable text here.
        const int kind = int(c.state.kind());
        EXPECT_EQ(c.state.isSignedIn(), c.signedIn) << kind;
        EXPECT_EQ(c.state.user().has_value(), c.signedIn) << kind;
        EXPECT_EQ(c.state.takeoverContext().has_value(), c.hasTakeover) << kind;
        EXPECT_EQ(c.state.failureMessage(), c.failure) << kind;
    }
    EXPECT_EQ(AuthenticationState::signedIn(user("ada")).user(), user("ada"));
    EXPECT_EQ(AuthenticationState::deviceTakeover(takeover()).takeoverContext(), takeover());
    EXPECT_EQ(AuthenticationState::authorizing(AuthProvider::github).authorizingProvider(), AuthProvider::github);
    // A signed-in state doesn't report a provider as being authorized, although its user has one
    // linked.
    EXPECT_EQ(AuthenticationState::signedIn(user("ada")).authorizingProvider(), std::nullopt);
}

TEST(AuthenticationState, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(AuthenticationState::signedIn(user("ada")), AuthenticationState::signedIn(user("ada")));
    EXPECT_NE(AuthenticationState::signedIn(user("ada")), AuthenticationState::signedIn(user("ada2")));
    // The same text in two failure cases doesn't make them equal, so a failed restore can be told
    // from a failed login.
    EXPECT_NE(AuthenticationState::failed(QStringLiteral("x")), AuthenticationState::restoreFailed(QStringLiteral("x")));
    EXPECT_NE(AuthenticationState::authorizing(AuthProvider::google), AuthenticationState::authorizing(AuthProvider::github));
    EXPECT_EQ(AuthenticationState::refreshing(), AuthenticationState::refreshing());
    EXPECT_NE(AuthenticationState::refreshing(), AuthenticationState::restoring());
    DeviceTakeoverContext later = takeover();
    // One second is enough: a renewed expiry counts as a new state even if the ticket and device
    // are unchanged.
    later.expiresAt = later.expiresAt.addSecs(1);
    EXPECT_NE(AuthenticationState::deviceTakeover(takeover()), AuthenticationState::deviceTakeover(later));
}

TEST(ProviderAvailability, ProvidersAndEquality)
{
    const auto all = ProviderAvailability::available({AuthProvider::google, AuthProvider::facebook, AuthProvider::github});
    EXPECT_EQ(all.providers().size(), 3u);
    EXPECT_TRUE(ProviderAvailability::loading().providers().empty());
    EXPECT_TRUE(ProviderAvailability::unavailable().providers().empty());
    EXPECT_TRUE(ProviderAvailability::available({}).providers().empty());
    // Three different states give an empty provider list. To tell "none offered" from
    // "unavailable" or "loading", compare the states and not the lists.
    EXPECT_NE(ProviderAvailability::available({}), ProviderAvailability::unavailable());
    EXPECT_NE(ProviderAvailability::available({}), ProviderAvailability::loading());
    // The order of the providers counts, so the same two in reverse are another state.
    EXPECT_NE(ProviderAvailability::available({AuthProvider::google, AuthProvider::github}),
              ProviderAvailability::available({AuthProvider::github, AuthProvider::google}));
    EXPECT_EQ(ProviderAvailability::available({AuthProvider::github}), ProviderAvailability::available({AuthProvider::github}));
}

TEST(DeviceListState, HashableByCase)
{
    // Five entries with idle twice, so the set must end up with four. This needs equal cases to
    // have equal hashes.
    const QSet<DeviceListState> states{DeviceListState::idle, DeviceListState::loading, DeviceListState::loaded,
                                       DeviceListState::unavailable, DeviceListState::idle};
    EXPECT_EQ(states.size(), 4);
}

TEST(ProfileFieldState, TextsAndFlagsPerCase)
{
    const std::optional<QString> none;
    // Most rows announce exactly the text they show. Checking and saving are the exceptions: they
    // show a message but announce nothing, as they are only steps on the way to a result. Idle and
    // editing have neither.
    const struct {
        ProfileFieldState state;
        // Not unique: taken and conflicted are both spoken as "Taken", so only the message and the
        // flags tell them apart.
        const char *spoken;
        // No value means that there is nothing to show. The last row fails with an empty text and
        // still expects a message, empty but present.
        std::optional<QString> message;
        std::optional<QString> announcement;
        // True for the cases that end a save or replace what was typed: saved, reverted,
        // conflicted and failed. A taken, reserved or invalid handle leaves it false.
        bool restoresDraft;
        // Independent of restoresDraft: saved and reverted restore the draft without being errors,
        // and conflicted and failed are both.
        bool isError;
    } cases[] = {
        {ProfileFieldState::idle(), "Idle", none, none, false, false},
        {ProfileFieldState::editing(), "Editing", none, none, false, false},
        {ProfileFieldState::invalidFormat(), "Invalid", text("2\u201339 letters, digits, dot, hyphen or underscore"),
         text("2\u201339 letters, digits, dot, hyphen or underscore"), false, true},
        {ProfileFieldState::reserved(), "Reserved", text("That handle is reserved"), text("That handle is reserved"), false,
         true},
        {ProfileFieldState::checking(), "Checking", text("Checking\u2026"), none, false, false},
        {ProfileFieldState::available(), "Available", text("Available"), text("Available"), false, false},
        {ProfileFieldState::taken(), "Taken", text("Taken"), text("Taken"), false, true},
        {ProfileFieldState::saving(), "Saving", text("Saving\u2026"), none, false, false},
        {ProfileFieldState::saved(), "Saved", text("Saved"), text("Saved"), true, false},
        {ProfileFieldState::reverted(QStringLiteral("river_9")), "Reverted", text("Reverted to @river_9"),
         text("Reverted to @river_9"), true, false},
        {ProfileFieldState::conflicted(QStringLiteral("river_9")), "Taken", text("@river_9 was taken while you were typing"),
         text("@river_9 was taken while you were typing"), true, true},
        {ProfileFieldState::failed(QStringLiteral("Could not save.")), "Not saved", text("Could not save."),
         text("Could not save."), true, true},
        {ProfileFieldState::failed(QString()), "Not saved", text(""), text(""), true, true},
    };
    for (const auto &c : cases) {
        // Labels failures with the spoken text. "Taken" and "Not saved" each stand for two rows,
        // so look at the compared values as well to find the right one.
        SCOPED_TRACE(c.spoken);
        EXPECT_EQ(c.state.spokenValue(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(c.state.message(), c.message);
        EXPECT_EQ(c.state.announcement(), c.announcement);
        EXPECT_EQ(c.state.restoresDraft(), c.restoresDraft);
        EXPECT_EQ(c.state.isError(), c.isError);
    }
    // Single characters, not "..." or a hyphen.
    EXPECT_EQ(ProfileFieldState::checking().message()->size(), 9);
    EXPECT_EQ(ProfileFieldState::invalidFormat().message()->at(1), QChar(0x2013));
}

TEST(ProfileFieldState, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(ProfileFieldState::reverted(QStringLiteral("a")), ProfileFieldState::reverted(QStringLiteral("a")));
    EXPECT_NE(ProfileFieldState::reverted(QStringLiteral("a")), ProfileFieldState::reverted(QStringLiteral("b")));
    EXPECT_NE(ProfileFieldState::reverted(QStringLiteral("a")), ProfileFieldState::conflicted(QStringLiteral("a")));
    // Both are spoken as "Taken", but they are separate cases and stay unequal even when the
    // handle is empty.
    EXPECT_NE(ProfileFieldState::taken(), ProfileFieldState::conflicted(QString()));
    EXPECT_NE(ProfileFieldState::failed(QString()), ProfileFieldState::idle());
    EXPECT_EQ(ProfileFieldState::saving(), ProfileFieldState::saving());
}

TEST(AuthenticationError, MessagesInOrder)
{
    // Listed in the order of AuthenticationError::allCases. A new case needs its text at the same
    // position here, or all later rows are compared with the wrong message.
    const char *const messages[] = {
        "The login response could not be verified. Please try again.",
        "Your session has expired. Please log in again.",
        "Scryline received an invalid login response.",
        "Login is temporarily unavailable. Please try again.",
        "Login was cancelled.",
        "That is the only login on your account. Link another one first.",
        "This account is signed in on another computer. Sign out here and log in again to move it.",
        "You signed in on another computer. Scryline is signed in there now.",
        "Scryline could not identify this computer. Try logging in again.",
        "This window can only confirm moving your account to this computer.",
        "That handle is already taken.",
        "That handle is reserved.",
        ("That login already belongs to a different Scryline account. Sign in to that account and delete it, then link "
         "it here."),
        "This account already uses a different login from that provider. Unlink it first.",
        "That is a different account from the one you are signed in to.",
    };
    // Must stop the test on a mismatch, because the loop runs over allCases and would read past
    // the end of messages if a case had no text.
    ASSERT_EQ(std::size(messages), AuthenticationError::allCases.size());
    for (size_t i = 0; i < AuthenticationError::allCases.size(); ++i) {
        const AuthenticationError error(AuthenticationError::allCases[i]);
        // The enumerators must count up from 0 without gaps, in the order of allCases.
        EXPECT_EQ(int(error.errorCase()), int(i));
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(messages[i])) << i;
        // what() has to give the same text as errorDescription(), as UTF-8 bytes, so handlers that
        // know only std::exception get the full message.
        EXPECT_STREQ(error.what(), messages[i]) << i;
    }
    // Keeps the two wordings together: the field shows "That handle is reserved" and the error
    // adds only the full stop. Changing one text means changing the other.
    EXPECT_EQ(AuthenticationError(AuthenticationError::handleReserved).errorDescription(),
              *ProfileFieldState::reserved().message() + QLatin1Char('.'));
}

TEST(AuthenticationError, ThrownAndComparedByCase)
{
    try {
        throw AuthenticationError(AuthenticationError::unavailable);
    } catch (const std::exception &error) {
        // The error is caught through its base class and must still be recoverable as its own
        // type. The ASSERT after this keeps a failed cast from being dereferenced.
        const auto *account = dynamic_cast<const AuthenticationError *>(&error);
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(*account, AuthenticationError(AuthenticationError::unavailable));
        EXPECT_NE(*account, AuthenticationError(AuthenticationError::expiredSession));
    }
    QSet<AuthenticationError> set;
    for (auto errorCase : AuthenticationError::allCases)
        set.insert(AuthenticationError(errorCase));
    // Already inserted by the loop, so the set must stay at 15, one entry per case. Adding a case
    // changes this number too.
    set.insert(AuthenticationError(AuthenticationError::cancelled));
    EXPECT_EQ(set.size(), 15);
}
