/*
 * These tests fix how an error value becomes the text a user reads. Plain kinds map to fixed
 * sentences, while a server error keeps its raw text and offers a sanitised form as its message.
 * Sanitising first replaces key-like and bearer tokens with `[REDACTED]` and then cuts the result
 * to 300 graphemes. The cases cover both steps separately and then their order, because cutting
 * first would give a different result.
 */
#include "model/ScrylineError.h"

#include <gtest/gtest.h>

#include "base/Text.h"

using namespace scryline;

TEST(ScrylineError, MessagesOfEveryCase)
{
    using Kind = ScrylineError::Kind;
    const std::pair<Kind, QString> rows[] = {
        {Kind::serviceUnavailable, "The local Scryline service is unavailable. Start the service and try again."},
        {Kind::invalidResponse, "The Scryline service returned an invalid response."},
        {Kind::authenticationRequired, "Log in to Scryline to continue."},
        {Kind::screenRecordingDenied,
            "Scryline can capture the screen only in an X11 session. Log out, choose an X11 session at the login "
            "screen and try again."},
        {Kind::displayUnavailable, "The display under the pointer is unavailable."},
        {Kind::captureFailed, "Scryline could not capture the selected display."},
        {Kind::leetCodeTextUnavailable,
            "Scryline could not read any text on that screen. LeetCode needs the question itself as well as the "
            "screenshot \u2014 bring the full problem statement into view and try again."},
        {Kind::leetCodeMemoryUnavailable,
            "LeetCode is not available right now. The local service is running but reported that its practice "
            "memory is not loaded \u2014 restart the service, then try again."},
        {Kind::deviceEvicted, "You signed in on another computer. Scryline is signed in there now."},
    };
    for (const auto &[kind, message] : rows) {
        const ScrylineError error(kind);
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.message(), message);
        // `what()` must hold the same sentence in UTF-8, which matters for the rows with a dash
        // outside ASCII.
        EXPECT_STREQ(error.what(), message.toStdString().c_str());
    }
    EXPECT_EQ(ScrylineError::captureFailed(), ScrylineError(Kind::captureFailed));

    EXPECT_EQ(SettingsValidationError::missingCustomPrompt().message(), "Enter a custom prompt.");
    EXPECT_EQ(SettingsValidationError::invalidHotKey().message(), "Enter a shortcut such as Super+Alt+Ctrl+S.");
}

TEST(ScrylineError, ServerCarriesItsTextSanitised)
{
    // The raw text stays readable through `serverText()`, so a caller that displays an error has
    // to use `message()` to get the redacted form.
    const ScrylineError error = ScrylineError::server("Quota exceeded for sk-abc123");
    EXPECT_EQ(error.kind(), ScrylineError::Kind::server);
    EXPECT_EQ(error.serverText(), "Quota exceeded for sk-abc123");
    EXPECT_EQ(error.message(), "Quota exceeded for [REDACTED]");
    EXPECT_EQ(graphemeCount(ScrylineError::server(QString(400, 'x')).message()), 300);

    EXPECT_EQ(ScrylineError::server("a"), ScrylineError::server("a"));
    // Equality covers the server text as well as the kind, so two server errors with different
    // texts differ.
    EXPECT_NE(ScrylineError::server("a"), ScrylineError::server("b"));
    EXPECT_NE(ScrylineError::server("a"), ScrylineError::invalidResponse());
    EXPECT_NE(ScrylineError::invalidResponse(), ScrylineError::serviceUnavailable());
}

TEST(ScrylineError, SanitizeRedactsSecrets)
{
    // The `sk-` rule is case-sensitive, needs at least one token character after the dash and
    // ignores word boundaries, so `desk-lamp-1` loses everything from its `sk-` on. The bearer
    // rule ignores case, needs white space and then a token character, and keeps that white space
    // as it was. A `+` or `/` ends a bearer token, so `tok+en/rest=` loses just `tok`.
    const std::pair<QString, QString> rows[] = {
        {"", ""},
        {"Your key sk-proj_AB-12cd was rejected.", "Your key [REDACTED] was rejected."},
        {"SK-abc stays", "SK-abc stays"},
        {"sk- alone stays", "sk- alone stays"},
        {"a desk-lamp-1 here", "a de[REDACTED] here"},
        {"two sk-a and sk-b", "two [REDACTED] and [REDACTED]"},
        {"Authorization: Bearer abc.def-ghi failed", "Authorization: Bearer [REDACTED] failed"},
        {"BEARER   xyz", "BEARER   [REDACTED]"},
        {"bEaReR tok+en/rest=", "bEaReR [REDACTED]+en/rest="},
        {"bearer\u00A0tok", "bearer\u00A0[REDACTED]"},
        {"bearer\u2003\ttok~_.1", "bearer\u2003\t[REDACTED]"},
        {"bearer\u0085tok", "bearer\u0085[REDACTED]"}, // next line: Unicode white space too
        {"bearer\u200Btok", "bearer\u200Btok"},         // zero-width space: not white space
        {"bearer\u180Etok", "bearer\u180Etok"},         // Mongolian vowel separator: not white space
        {"bearer \u180E tok", "bearer \u180E tok"},
        {"bearer", "bearer"},
        {"bearer +abc", "bearer +abc"},
        {"Bearer sk-secret", "Bearer [REDACTED]"},
    };
    for (const auto &[input, expected] : rows) {
        const QString once = ScrylineError::sanitize(input);
        EXPECT_EQ(once, expected) << input.toStdString();
        // A second pass must change nothing: the replacement starts with a bracket, which the
        // bearer rule does not accept as the start of a token.
        EXPECT_EQ(ScrylineError::sanitize(once), once) << input.toStdString() << " (idempotent)";
    }
}

TEST(ScrylineError, SanitizeCutsAt300Graphemes)
{
    EXPECT_EQ(ScrylineError::sanitize(QString(500, 'a')), QString(300, 'a'));
    EXPECT_EQ(ScrylineError::sanitize(QString(300, 'a')), QString(300, 'a'));

    // Clusters of several code units are never split, and nothing marks the cut.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString eAcute = QStringLiteral("e\u0301");
    // The 299 letters leave room for one more grapheme. The family emoji is several code points
    // joined into one grapheme, so it fits whole and `tail` is dropped.
    const QString emojiAtCut = QString(299, 'a') + family + QStringLiteral("tail");
    EXPECT_EQ(ScrylineError::sanitize(emojiAtCut), QString(299, 'a') + family);
    const QString markAtCut = QString(299, 'a') + eAcute + eAcute;
    EXPECT_EQ(ScrylineError::sanitize(markAtCut), QString(299, 'a') + eAcute);

    // A letter before which the toolkit alone would split the emoji after it: the cut
    // keeps whole characters, never half of a surrogate pair.
    const QString pair = QStringLiteral("\u0915\U0001F440");
    const QString splitProne = QStringLiteral("a") + pair.repeated(200);
    // One `a` and 149 pairs make 1 + 2 * 149 = 299 graphemes, so the 300th is the letter of the
    // next pair and its emoji falls away.
    EXPECT_EQ(ScrylineError::sanitize(splitProne), QStringLiteral("a") + pair.repeated(149) + QStringLiteral("\u0915"));

    // A key across the cut is redacted before cutting.
    const QString keyAcrossCut = QString(295, 'a') + QStringLiteral(" sk-") + QString(20, 'Z') + QStringLiteral(" end");
    // Redacting first gives 295 letters plus ` [REDACTED] end`, of which five characters fit.
    // Cutting first would leave ` sk-Z`, and replacing that afterwards would push the text past
    // 300.
    EXPECT_EQ(ScrylineError::sanitize(keyAcrossCut), QString(295, 'a') + QStringLiteral(" [RED"));
}
