#include "account/AuthenticationError.h"
#include "account/SignInCallback.h"

#include <gtest/gtest.h>

#include <variant>

using namespace scryline;

namespace {

const QString kTransaction = QStringLiteral("tx-42");
const QString kBase = QStringLiteral("com.vellmar.scryline.oauth://callback");

using Expected = std::variant<QString, AuthenticationError::Case>; // the code, or the error

struct CallbackCase {
    const char *name;
    QString text;
    Expected expected;
};

Expected check(const QString &text)
{
    try {
        return SignInCallback::handoffCode(text, kTransaction);
    } catch (const AuthenticationError &error) {
        return error.errorCase();
    }
}

const AuthenticationError::Case invalid = AuthenticationError::invalidCallback;

} // namespace

TEST(SignInCallback, AcceptsOnlyTheExactCallbackOfThisTransaction)
{
    const QString good = QStringLiteral("?transaction_id=tx-42&handoff_code=hc-1");
    const std::vector<CallbackCase> cases = {
        {"good", kBase + good, QStringLiteral("hc-1")},
        {"items in the other order", kBase + QStringLiteral("?handoff_code=hc-1&transaction_id=tx-42"),
            QStringLiteral("hc-1")},
        {"path slash", kBase + QStringLiteral("/") + good, QStringLiteral("hc-1")},
        {"percent-encoded code", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=a%2Fb%20c"),
            QStringLiteral("a/b c")},
        {"percent-encoded names", kBase + QStringLiteral("?transaction%5Fid=tx-42&handoff%5Fcode=hc-1"),
            QStringLiteral("hc-1")},
        {"code holding a second question mark", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=a?b"),
            QStringLiteral("a?b")},
        {"second question mark inside the transaction ID", kBase + QStringLiteral("?transaction_id=tx-42?x&handoff_code=c"),
            invalid},
        {"wrong scheme", QStringLiteral("com.vellmar.scryline.other://callback") + good, invalid},
        {"scheme in capitals", QStringLiteral("COM.VELLMAR.SCRYLINE.OAUTH://callback") + good, invalid},
        {"no scheme", QStringLiteral("//callback") + good, invalid},
        {"host in capitals", QStringLiteral("com.vellmar.scryline.oauth://CALLBACK") + good, invalid},
        {"host in mixed case", QStringLiteral("com.vellmar.scryline.oauth://CallBack") + good, invalid},
        {"host with a trailing dot", QStringLiteral("com.vellmar.scryline.oauth://callback.") + good, invalid},
        {"percent-encoded host", QStringLiteral("com.vellmar.scryline.oauth://callbac%6B") + good, invalid},
        {"no host", QStringLiteral("com.vellmar.scryline.oauth:callback") + good, invalid},
        {"other path", kBase + QStringLiteral("/x") + good, invalid},
        {"user", QStringLiteral("com.vellmar.scryline.oauth://eve@callback") + good, invalid},
        {"empty user", QStringLiteral("com.vellmar.scryline.oauth://@callback") + good, invalid},
        {"password", QStringLiteral("com.vellmar.scryline.oauth://eve:secret@callback") + good, invalid},
        {"port", QStringLiteral("com.vellmar.scryline.oauth://callback:8080") + good, invalid},
        {"empty port", QStringLiteral("com.vellmar.scryline.oauth://callback:") + good, invalid},
        {"fragment", kBase + good + QStringLiteral("#frag"), invalid},
        {"empty fragment", kBase + good + QStringLiteral("#"), invalid},
        {"no query", kBase, invalid},
        {"empty query", kBase + QStringLiteral("?"), invalid},
        {"one item", kBase + QStringLiteral("?transaction_id=tx-42"), invalid},
        {"three items", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=hc-1&error=access_denied"),
            invalid},
        {"transaction ID twice", kBase + QStringLiteral("?transaction_id=tx-42&transaction_id=tx-42"), invalid},
        {"handoff code twice", kBase + QStringLiteral("?handoff_code=a&handoff_code=b"), invalid},
        {"another transaction", kBase + QStringLiteral("?transaction_id=tx-41&handoff_code=hc-1"), invalid},
        {"transaction ID without a value", kBase + QStringLiteral("?transaction_id&handoff_code=hc-1"), invalid},
        {"transaction ID in another case", kBase + QStringLiteral("?transaction_id=TX-42&handoff_code=hc-1"),
            invalid},
        {"empty handoff code", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code="), invalid},
        {"handoff code without a value", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code"), invalid},
        {"other pair of names", kBase + QStringLiteral("?transaction_id=tx-42&code=hc-1"), invalid},
        {"error access_denied", kBase + QStringLiteral("?transaction_id=tx-42&error=access_denied"),
            AuthenticationError::cancelled},
        {"error cancelled", kBase + QStringLiteral("?error=cancelled&transaction_id=tx-42"),
            AuthenticationError::cancelled},
        {"error authorization_cancelled", kBase + QStringLiteral("?transaction_id=tx-42&error=authorization_cancelled"),
            AuthenticationError::cancelled},
        {"other error code", kBase + QStringLiteral("?transaction_id=tx-42&error=server_error"),
            AuthenticationError::unavailable},
        {"empty error code", kBase + QStringLiteral("?transaction_id=tx-42&error="), invalid},
        {"error without a value", kBase + QStringLiteral("?transaction_id=tx-42&error"), invalid},
        {"error of another transaction", kBase + QStringLiteral("?transaction_id=tx-1&error=access_denied"), invalid},
        {"white space", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=a b"), invalid},
        {"broken percent escape", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=%zz"), invalid},
        {"non-ASCII", kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=\u00e9"), invalid},
        {"empty text", QString(), invalid},
    };
    for (const CallbackCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.text), c.expected);
    }
}

TEST(SignInCallback, OverLongTextIsRefusedUnread)
{
    const QString prefix = kBase + QStringLiteral("?transaction_id=tx-42&handoff_code=");
    const QString longest = prefix + QString(SignInCallback::maximumLength - prefix.size(), QLatin1Char('a'));
    EXPECT_EQ(check(longest), Expected(longest.mid(prefix.size())));
    EXPECT_EQ(check(longest + QLatin1Char('a')), Expected(invalid));
}

// Schemes compare without regard to case in ASCII letters only: a character that
// Unicode case folding maps onto one of ours is another scheme.
TEST(SignInCallback, SchemeComparesAsciiCaseInsensitivelyOnly)
{
    const QString query = QStringLiteral("://callback?transaction_id=tx-42&handoff_code=hc-1");
    const struct {
        const char *name;
        QString scheme;
        bool ours;
    } cases[] = {
        {"as registered", QStringLiteral("com.vellmar.scryline.oauth"), true},
        {"capitals", QStringLiteral("COM.VELLMAR.SCRYLINE.OAUTH"), true},
        {"mixed case", QStringLiteral("Com.Vellmar.Scryline.OAuth"), true},
        {"long s (U+017F)", QStringLiteral("com.vellmar.\u017fcryline.oauth"), false},
        {"dotless i (U+0131)", QStringLiteral("com.vellmar.scryl\u0131ne.oauth"), false},
        {"fullwidth letter", QStringLiteral("com.vellmar.scryline.\uff4fauth"), false},
        {"one letter more", QStringLiteral("com.vellmar.scryline.oauthx"), false},
        {"one letter less", QStringLiteral("com.vellmar.scryline.oaut"), false},
        {"a prefix before it", QStringLiteral("x-com.vellmar.scryline.oauth"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignInCallback::hasScheme(c.scheme + query), c.ours);
        EXPECT_EQ(SignInCallback::namesTransaction(c.scheme + query, kTransaction), c.ours);
    }
    EXPECT_FALSE(SignInCallback::hasScheme(QStringLiteral("com.vellmar.scryline.oauth")));
}

TEST(RawUrlComponents, KeepsEmptyComponentsApartFromAbsentOnes)
{
    const auto full = RawUrlComponents::split(u"s://u:p@h:1/p?q#f");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, QStringLiteral("s"));
    EXPECT_EQ(full->user, QStringLiteral("u"));
    EXPECT_EQ(full->password, QStringLiteral("p"));
    EXPECT_EQ(full->host, QStringLiteral("h"));
    EXPECT_EQ(full->port, QStringLiteral("1"));
    EXPECT_EQ(full->path, QStringLiteral("/p"));
    EXPECT_EQ(full->query, QStringLiteral("q"));
    EXPECT_EQ(full->fragment, QStringLiteral("f"));

    const auto empties = RawUrlComponents::split(u"s://:@h:?#");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->user, QString());
    EXPECT_EQ(empties->password, QString());
    EXPECT_EQ(empties->port, QString());
    EXPECT_EQ(empties->query, QString());
    EXPECT_EQ(empties->fragment, QString());

    const auto bare = RawUrlComponents::split(u"s://h");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->user || bare->password || bare->port || bare->query || bare->fragment);

    const auto literal = RawUrlComponents::split(u"s://[::1]:80/");
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->host, QStringLiteral("[::1]"));
    EXPECT_EQ(literal->port, QStringLiteral("80"));

    EXPECT_FALSE(RawUrlComponents::split(u"s://a@b@h"));
    EXPECT_FALSE(RawUrlComponents::split(u"s://[::1"));
}
